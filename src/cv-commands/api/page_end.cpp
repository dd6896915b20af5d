/*
 * Finds the next_cursor value of a JSON page by scanning the object backwards from its closing
 * brace, one member at a time, without parsing the whole body. Helpers step back over white space,
 * strings (respecting backslash escapes), nested objects and arrays, and bare scalars. Only the
 * key and, when it matches, the string value are decoded with JsonReader. Any shape the scan
 * cannot follow yields no cursor.
 */
#include "cv-commands/api/page_end.hpp"

#include <cstddef>

#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

inline bool json_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::size_t skip_space_back(std::string_view s, std::size_t end) {
  while (end > 0 && json_space(s[end - 1])) --end;
  return end;
}

// Whether the quote at q delimits a string: an even run of backslashes
// before it escapes only themselves.
bool is_delimiting_quote(std::string_view s, std::size_t q) {
  // A quote preceded by two backslashes still delimits a string, while one preceded by a single
  // backslash is escaped.
  std::size_t run = 0;
  while (q > run && s[q - 1 - run] == '\\') ++run;
  return run % 2 == 0;
}

// The opening quote of the string whose closing quote is at `close`.
std::optional<std::size_t> string_start_back(std::string_view s, std::size_t close) {
  // The count-down loop checks positions from just before close back to 0.
  for (std::size_t q = close; q-- > 0;)
    if (s[q] == '"' && is_delimiting_quote(s, q)) return q;
  return std::nullopt;
}

// The start of the value that ends just before `end`.
std::optional<std::size_t> value_start_back(std::string_view s, std::size_t end) {
  if (end == 0) return std::nullopt;
  char last = s[end - 1];
  if (last == '"') return string_start_back(s, end - 1);
  if (last == '}' || last == ']') {
    // Depth counts the closers seen, and strings are skipped whole so that brackets inside them
    // are not counted.
    std::size_t depth = 0;
    for (std::size_t j = end; j-- > 0;) {
      char c = s[j];
      if (c == '"') {
        auto open = string_start_back(s, j);
        if (!open) return std::nullopt;
        // After the jump to the opening quote, the loop's decrement moves before it.
        j = *open;
      } else if (c == '}' || c == ']') {
        ++depth;
      } else if ((c == '{' || c == '[') && --depth == 0) {
        return j;
      }
    }
    return std::nullopt;
  }
  // A bare scalar (number, true, false or null) is taken as the run of letters, digits, "-", "+"
  // and "." before end.
  std::size_t j = end;
  while (j > 0 && (core::is_ascii_alnum(s[j - 1]) || s[j - 1] == '-' || s[j - 1] == '+' ||
                   s[j - 1] == '.'))
    --j;
  return j < end ? std::optional<std::size_t>(j) : std::nullopt;
}

// The text of a JSON string literal.
std::optional<std::string> string_literal(std::string_view literal) {
  core::JsonReader reader(literal);
  std::string out;
  if (reader.peek() != '"' || !reader.string(out) || !reader.finish()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> cursor_from_page_end(std::string_view s) {
  // The body's last non-space character must be the object's "}".
  std::size_t end = skip_space_back(s, s.size());
  if (end == 0 || s[end - 1] != '}') return std::nullopt;
  end = skip_space_back(s, end - 1);
  // Each pass handles one member, last first: value, colon, key, then the "," or "{" before it.
  while (end > 0) {
    auto value = value_start_back(s, end);
    if (!value) return std::nullopt;
    std::size_t colon = skip_space_back(s, *value);
    if (colon == 0 || s[colon - 1] != ':') return std::nullopt;
    std::size_t key_end = skip_space_back(s, colon - 1);
    if (key_end == 0 || s[key_end - 1] != '"') return std::nullopt;
    auto key_start = string_start_back(s, key_end - 1);
    if (!key_start) return std::nullopt;
    std::string_view key = s.substr(*key_start, key_end - *key_start);
    bool is_cursor = key == "\"next_cursor\"";
    // A key written with escapes is decoded, so that any spelling of next_cursor matches.
    if (!is_cursor && key.find('\\') != std::string_view::npos) is_cursor = string_literal(key) == "next_cursor";
    std::size_t before = skip_space_back(s, *key_start);
    // Each member must follow a "," or the object's "{"; anything else means the scan has lost its
    // place.
    if (before == 0 || (s[before - 1] != ',' && s[before - 1] != '{')) return std::nullopt;
    if (is_cursor) {
      if (s[end - 1] != '"') return std::nullopt;  // not a text: no further page
      // The whole literal, quotes included, is decoded into the cursor text.
      return string_literal(s.substr(*value, end - *value));
    }
    if (s[before - 1] == '{') return std::nullopt;  // the first member
    end = skip_space_back(s, before - 1);
  }
  return std::nullopt;
}

}  // namespace cv::commands
