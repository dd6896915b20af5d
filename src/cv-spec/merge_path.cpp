/*
 * Reads and writes the dotted key paths of merge tables. parse_merge_path splits text on '.', and
 * a segment that opens with '"' runs to its closing quote, with read_escape decoding backslash
 * escapes; only '.' or the end may follow that quote. merge_path_text joins segments back, writing
 * TOML bare keys as they are and quoting the rest, so parsing its output gives the segments again.
 * take_identifier cuts a leading ASCII identifier off a text.
 */
#include "cv-spec/merge_path.hpp"

#include "cv-core/text.hpp"
#include "cv-core/toml.hpp"

namespace cv::spec {

using cv::core::fail;
using cv::core::failf;
using cv::core::quote_text;

namespace {

// The character after a backslash in a quoted segment: the escapes that
// merge_path_text writes (\t \n \r \0 \u{x}) and any other character as itself.
cv::core::Result<char32_t> read_escape(std::string_view text, std::size_t& i) {
  const char32_t c = cv::core::next_code_point(text, i);
  switch (c) {
    case 't': return U'\t';
    case 'n': return U'\n';
    case 'r': return U'\r';
    case '0': return U'\0';
    case 'u': break;
    default: return c;
  }
  const std::size_t close = text.find('}', i);
  if (i >= text.size() || text[i] != '{' || close == std::string_view::npos || close == i + 1 || close - i > 7)
    return fail("invalid \\u escape in " + quote_text(text));
  char32_t value = 0;
  for (std::size_t k = i + 1; k < close; ++k) {
    const char h = text[k];
    const int digit = cv::core::hex_digit_value(h);
    if (digit < 0) return fail("invalid \\u escape in " + quote_text(text));
    value = value * 16 + static_cast<char32_t>(digit);
  }
  // Values past U+10FFFF and surrogates are refused because they are not code points.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return fail("invalid \\u escape in " + quote_text(text));
  i = close + 1;
  return value;
}

}  // namespace

cv::core::Result<std::vector<std::string>> parse_merge_path(std::string_view text) {
  std::vector<std::string> out;
  std::string segment;
  // This is set after a closing quote: only '.' or the end may follow, and it lets an empty quoted
  // segment count as a segment.
  bool was_quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = cv::core::next_code_point(text, i);
    if (was_quoted && c != '.') return failf("unexpected {} after quoted segment in {}", cv::core::quote_char(c), quote_text(text));
    if (c == '.') {
      if (segment.empty() && !was_quoted) return fail("empty segment in " + quote_text(text));
      out.push_back(std::move(segment));
      segment.clear();
      was_quoted = false;
    } else if (c == '"' && segment.empty()) {
      bool closed = false;
      while (i < text.size()) {
        const char32_t q = cv::core::next_code_point(text, i);
        if (q == '\\') {
          if (i >= text.size()) return fail("dangling escape");
          cv::core::append_code_point(segment, CV_TRY(read_escape(text, i)));
        } else if (q == '"') {
          closed = true;
          break;
        } else {
          cv::core::append_code_point(segment, q);
        }
      }
      if (!closed) return fail("unterminated quote in " + quote_text(text));
      was_quoted = true;
    } else {
      // The bytes of the code point just read are copied, so UTF-8 text stays as it was.
      segment.append(text.substr(at, i - at));
    }
  }
  if (segment.empty() && !was_quoted) return fail("empty segment in " + quote_text(text));
  out.push_back(std::move(segment));
  return out;
}

std::string merge_path_text(const std::vector<std::string>& segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '.';
    const std::string& s = segments[i];
    if (cv::core::toml::is_bare_key(s)) out += s;
    else cv::core::append_quoted_text(out, s);
  }
  return out;
}

std::string_view take_identifier(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    const char c = text[n];
    if (!(cv::core::is_ascii_alnum(c) || c == '_')) break;
    ++n;
  }
  return text.substr(0, n);
}

}  // namespace cv::spec
