#include "cv-core/text.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "cv-core/icu_api.hpp"
#include "cv-core/utf8.hpp"

namespace cv::core {

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const std::size_t n = utf8_sequence_length(s, pos);
  if (n == 0) {
    ++pos;
    return 0xFFFD;
  }
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = b(pos) & lead_mask[n];
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(pos + k) & 0x3F);
  pos += n;
  return cp;
}


namespace {

// The characters the one rule for outside texts escapes: what is invisible
// or changes the display around it. Control characters (C0, DEL, C1),
// format characters (bidi controls, zero-width characters), surrogates,
// private-use and unassigned code points, line and paragraph separators,
// and every Default_Ignorable_Code_Point (the Hangul fillers and the
// variation selectors among them). Letters, marks and spaces stay.
bool needs_shown_escape(char32_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x7F) return false;
  const auto u = static_cast<UChar32>(c);
  switch (icu().char_type(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return icu().has_binary_property(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
  }
}

// The quoted form of messages escapes those and also every space but U+0020
// and every combining mark, so that a quoted text reads back unambiguously.
bool needs_unicode_escape(char32_t c) {
  if (needs_shown_escape(c)) return true;
  if (c < 0x7F) return false;
  const auto u = static_cast<UChar32>(c);
  return icu().char_type(u) == U_SPACE_SEPARATOR || icu().has_binary_property(u, UCHAR_GRAPHEME_EXTEND) != 0;
}

enum class Escapes : std::uint8_t { quoted, shown };

// Which of the layout characters the rule would escape stay as they are:
// the line feed that ends a line, the tab.
struct Kept {
  bool line_feeds = false;
  bool tabs = false;
  bool keeps(unsigned char b) const { return (b == '\n' && line_feeds) || (b == '\t' && tabs); }
};

void append_escaped(std::string& out, char32_t c, char quote, Escapes escapes) {
  switch (c) {
    case 0: out += "\\0"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (escapes == Escapes::quoted ? needs_unicode_escape(c) : needs_shown_escape(c)) {
    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  } else {
    append_code_point(out, c);
  }
}

// The escapes of quote_text (or of the shown form), without the quotes
// around them.
void append_escaped_text(std::string& out, std::string_view text, Escapes escapes, Kept kept = {}) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x20 && b < 0x7F && b != '"' && b != '\\') || kept.keeps(b)) {
      out += static_cast<char>(b);
      ++i;
    } else {
      append_escaped(out, next_code_point(text, i), '"', escapes);
    }
  }
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of the word that equals `byte`.
constexpr std::uint64_t bytes_equal(std::uint64_t x, unsigned char byte) {
  const std::uint64_t y = x ^ (byte * kOnes);
  return (y - kOnes) & ~y & kHighs;
}

// The high bit of each byte below 0x20: adding 0x60 to the low seven bits
// sets the high bit of a byte whose low bits are 0x20 or more; a byte with
// neither that nor its own high bit set is below 0x20.
constexpr std::uint64_t bytes_below_space(std::uint64_t x) {
  return ~(((x & ~kHighs) + (0x60 * kOnes)) & kHighs) & ~x & kHighs;
}

// The offset of the first byte for which `stop` holds, or the text's
// length: eight bytes at a time while `word_may_stop` is false, for texts
// that mostly hold no such byte.
template <class WordTest, class ByteTest>
std::size_t first_byte_where(std::string_view text, WordTest word_may_stop, ByteTest stop) {
  std::size_t first = 0;
  for (; first + 8 <= text.size(); first += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + first, sizeof x);
    if (word_may_stop(x)) break;
  }
  while (first < text.size() && !stop(static_cast<unsigned char>(text[first]))) ++first;
  return first;
}

// The offset of the first byte outside printable ASCII (0x20-0x7E).
std::size_t first_unprintable_ascii(std::string_view text) {
  return first_byte_where(
      text, [](std::uint64_t x) { return (x & kHighs) || bytes_below_space(x) || bytes_equal(x, 0x7F); },
      [](unsigned char c) { return c < 0x20 || c >= 0x7F; });
}

// The offset of the first character the one rule escapes (bytes that are
// not UTF-8 included), or the text's length.
std::size_t first_shown_escape(std::string_view text, Kept kept) {
  for (std::size_t i = first_unprintable_ascii(text); i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x20 && b < 0x7F) || kept.keeps(b)) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    if (utf8_sequence_length(text, i) == 0 || needs_shown_escape(next_code_point(text, i))) return at;
  }
  return text.size();
}

// Columns of one code point on a terminal (terminal_columns).
std::size_t code_point_columns(char32_t c) {
  // Below the combining diacritics: one column but for the controls and
  // the soft hyphen (a format character), without asking ICU.
  if (c < 0x300) return is_control_code_point(c) || c == 0xAD ? 0 : 1;
  const auto u = static_cast<UChar32>(c);
  switch (icu().char_type(u)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  switch (icu().int_property_value(u, UCHAR_HANGUL_SYLLABLE_TYPE)) {
    case U_HST_VOWEL_JAMO:
    case U_HST_TRAILING_JAMO:
      return 0;
    default:
      break;
  }
  switch (icu().int_property_value(u, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  append_escaped_text(out, text, Escapes::quoted);
  out += '"';
}

std::string quote_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted_text(out, text);
  return out;
}

bool is_shown_as_escape(char32_t c) { return needs_shown_escape(c); }

std::string_view shown_text(std::string_view text, std::string& scratch, Tabs tabs) {
  const Kept kept{.tabs = tabs == Tabs::kept};
  if (first_shown_escape(text, kept) == text.size()) return text;
  scratch.clear();
  scratch.reserve(text.size() + 8);
  append_escaped_text(scratch, text, Escapes::shown, kept);
  return scratch;
}

std::string shown_text(std::string_view text) {
  std::string scratch;
  return std::string(shown_text(text, scratch));
}

std::string shown_bytes(std::string_view bytes) {
  std::string out;
  std::string scratch;
  std::size_t run = 0;  // where the UTF-8 run being read began
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, at);
    if (n != 0) {
      at += n;
      continue;
    }
    out += shown_text(bytes.substr(run, at - run), scratch);
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(bytes[at]));
    run = ++at;
  }
  out += shown_text(bytes.substr(run), scratch);
  return out;
}

std::string_view terminal_text(std::string_view text, std::string& scratch, Tabs tabs) {
  const Kept kept{.line_feeds = true, .tabs = tabs == Tabs::kept};
  std::size_t at = first_shown_escape(text, kept);
  if (at == text.size()) return text;
  scratch.assign(text.substr(0, at));
  while (at < text.size()) {
    append_escaped(scratch, next_code_point(text, at), '\0', Escapes::shown);
    const std::size_t next = first_shown_escape(text.substr(at), kept);
    scratch.append(text.substr(at, next));
    at += next;
  }
  return scratch;
}

std::size_t terminal_columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      columns += !is_control_code_point(b);
      ++i;
    } else if (utf8_sequence_length(text, i) == 0) {
      ++columns;
      ++i;
    } else {
      columns += code_point_columns(next_code_point(text, i));
    }
  }
  return columns;
}

std::size_t first_control_candidate(std::string_view text) {
  return first_byte_where(
      text, [](std::uint64_t x) { return bytes_below_space(x) || bytes_equal(x, 0x7F) || bytes_equal(x, 0xC2); },
      [](unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xC2; });
}

std::string quote_char(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, '\'', Escapes::quoted);
  out += '\'';
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size() - trim_start_white_space(text).size();
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t probe = start;
    const char32_t c = next_code_point(text, probe);
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string_view> str_strip_suffix_char(std::string_view text, char c) {
  if (text.empty() || text.back() != c) return std::nullopt;
  text.remove_suffix(1);
  return text;
}

std::string_view trim_end_char(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string_view trim_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

namespace {

template <class Texts>
std::string join_texts(const Texts& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

}  // namespace

std::vector<std::string_view> collect_split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool has_control_code_point(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII needs no decoding; this runs over every label and path.
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (is_control_code_point(byte)) return true;
      ++pos;
      continue;
    }
    if (is_control_code_point(next_code_point(text, pos))) return true;
  }
  return false;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string join_strings(const std::vector<std::string>& texts, std::string_view separator) {
  return join_texts(texts, separator);
}

std::string join_strs(const std::vector<std::string_view>& texts, std::string_view separator) {
  return join_texts(texts, separator);
}

std::string repeat_str(std::string_view text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

void indented_lines(const std::vector<std::string>& texts, std::string& out) {
  for (const auto& t : texts) {
    out += "  ";
    out += t;
    out += '\n';
  }
}

std::optional<std::pair<std::string, std::string>> zip_opt_texts(const std::optional<std::string>& a,
                                                                const std::optional<std::string>& b) {
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

TextPosition position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition p;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  for (std::size_t i = line_start; i < offset; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++p.column;
  return p;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

}  // namespace cv::core
