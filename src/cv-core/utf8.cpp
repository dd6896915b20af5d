#include "cv-core/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "cv-core/icu_api.hpp"
#include "cv-core/text.hpp"

namespace cv::core {
namespace {
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_length(std::string_view text) {
  // Every byte but continuation bytes (10xxxxxx), eight bytes at a time.
  std::size_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // One bit per continuation byte, summed by a multiplication.
    const std::uint64_t marks = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
    continuations += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
  }
  for (; i < text.size(); ++i)
    if (is_continuation(text[i])) ++continuations;
  return text.size() - continuations;
}

std::string_view utf8_prefix(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation(text[i])) {
      if (seen == n) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

bool utf8_is_boundary(std::string_view text, std::size_t i) {
  return i >= text.size() || !is_continuation(text[i]);
}

std::string_view trim_end_white_space(std::string_view text) {
  // Fast path: an ASCII last byte that is not white space.
  if (text.empty()) return text;
  const unsigned char last = static_cast<unsigned char>(text.back());
  if (last < 0x80 && last != ' ' && !(last >= 0x09 && last <= 0x0D)) return text;
  // ASCII white space at the end goes without decoding what comes before:
  // padded table lines end in long runs of spaces.
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    if (c >= 0x80) break;
    if (c != ' ' && !(c >= 0x09 && c <= 0x0D)) return text;
    text.remove_suffix(1);
  }
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size())
    if (!is_white_space(next_code_point(text, pos))) end = pos;
  return text.substr(0, end);
}

namespace {

// Full case mapping through ICU, language-neutral; invalid bytes become
// U+FFFD first. ICU's mapping can grow the text (the "fi" ligature upper-
// cases to two letters), hence the retry with the size it asks for. ASCII
// text maps within ASCII, without loading ICU.
template <typename MapFn>
std::string utf8_case_map(std::string_view text, char ascii_from, MapFn map) {
  if (text.empty()) return {};
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= ascii_from && c <= ascii_from + 25) c = static_cast<char>(c ^ 0x20);
    return out;
  }
  const IcuApi& icu = core::icu();
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  icu.str_from_utf8_with_sub(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                             nullptr, &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> src(static_cast<std::size_t>(len16) + 1);
  icu.str_from_utf8_with_sub(src.data(), len16 + 1, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                             nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  std::vector<UChar> mapped(static_cast<std::size_t>(len16) * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t mapped_len = map(icu, mapped.data(), static_cast<int32_t>(mapped.size()), src.data(), len16, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    mapped.resize(static_cast<std::size_t>(mapped_len) + 1);
    status = U_ZERO_ERROR;
    mapped_len = map(icu, mapped.data(), static_cast<int32_t>(mapped.size()), src.data(), len16, &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  int32_t len8 = 0;
  status = U_ZERO_ERROR;
  icu.str_to_utf8(nullptr, 0, &len8, mapped.data(), mapped_len, &status);
  std::string out(static_cast<std::size_t>(len8), '\0');
  status = U_ZERO_ERROR;
  icu.str_to_utf8(out.data(), len8, &len8, mapped.data(), mapped_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

bool is_unicode_numeric(char32_t c) {
  switch (icu().char_type(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string utf8_to_upper(std::string_view text) {
  return utf8_case_map(text, 'a', [](const IcuApi& icu, UChar* dest, int32_t cap, const UChar* src, int32_t len,
                                     UErrorCode* status) { return icu.str_to_upper(dest, cap, src, len, "", status); });
}

std::string utf8_to_lower(std::string_view text) {
  return utf8_case_map(text, 'A', [](const IcuApi& icu, UChar* dest, int32_t cap, const UChar* src, int32_t len,
                                     UErrorCode* status) { return icu.str_to_lower(dest, cap, src, len, "", status); });
}


std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, sixteen bytes at a time: most texts are mostly ASCII.
    while (i + 16 <= bytes.size()) {
      std::uint64_t words[2];
      std::memcpy(words, bytes.data() + i, sizeof words);
      if ((words[0] | words[1]) & 0x8080808080808080ull) break;
      i += 16;
    }
    if (i == bytes.size()) break;
    std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

}  // namespace cv::core
