#include "cv-core/utf8.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace cv::core {
namespace {
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!is_continuation(c)) ++n;
  return n;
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

char32_t utf8_next(std::string_view text, std::size_t& pos) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  std::size_t n;
  char32_t cp;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + n > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(pos + k) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(pos + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += n;
  return cp;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_end_whitespace(std::string_view text) {
  // Fast path: an ASCII last byte that is not white space.
  if (text.empty()) return text;
  const unsigned char last = static_cast<unsigned char>(text.back());
  if (last < 0x80 && last != ' ' && !(last >= 0x09 && last <= 0x0D)) return text;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = utf8_next(text, pos);
    if (!is_unicode_white_space(c)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    if (!is_unicode_white_space(utf8_next(text, pos))) {
      pos = at;
      break;
    }
  }
  return trim_end_whitespace(text.substr(pos));
}

std::string utf8_to_upper(std::string_view text) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> src(static_cast<std::size_t>(len16) + 1);
  u_strFromUTF8WithSub(src.data(), len16 + 1, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  std::vector<UChar> up(static_cast<std::size_t>(len16) * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t up_len = u_strToUpper(up.data(), static_cast<int32_t>(up.size()), src.data(), len16, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    up.resize(static_cast<std::size_t>(up_len) + 1);
    status = U_ZERO_ERROR;
    up_len = u_strToUpper(up.data(), static_cast<int32_t>(up.size()), src.data(), len16, "", &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  int32_t len8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &len8, up.data(), up_len, &status);
  std::string out(static_cast<std::size_t>(len8), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len8, &len8, up.data(), up_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace cv::core
