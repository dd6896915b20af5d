// Text conventions shared by every message: the quoted form of a text,
// trimming by the Unicode White_Space property, and the small joining and
// trimming helpers every layer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/utf8.hpp"

namespace cv::core {

/// The next code point of UTF-8 text at pos, advancing pos; an invalid
/// sequence reads as U+FFFD and advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

/// The quoted form of a text in messages: between double quotes; `"` and
/// `\` preceded by a backslash; NUL, tab, line feed and carriage return as
/// \0 \t \n \r; every other character `shown_text` escapes, every space
/// but U+0020 (general category Zs) and every combining mark
/// (Grapheme_Extend) as \u{x}; everything else unchanged.
std::string quote_text(std::string_view text);
void append_quoted_text(std::string& out, std::string_view text);

/// The one rule for a text the program did not write itself (from a
/// server, a module, a recording, a file, a path) in text and table output,
/// error and progress lines. It escapes exactly what is invisible or changes
/// the display around it: control characters (C0, DEL, C1), format
/// characters (bidi controls, zero-width characters), every
/// Default_Ignorable_Code_Point (fillers, variation selectors), line and
/// paragraph separators, private-use, surrogate and unassigned code points,
/// and bytes that are not UTF-8 (as U+FFFD). Letters, marks and spaces are
/// never escaped. A text without such a character is shown unchanged;
/// otherwise with those escapes (\0 \t \n \r, else \u{x}) and `"` and `\`
/// preceded by a backslash, without quotes around it. So no line break
/// splits a line or a row, no escape sequence reaches the terminal, nothing
/// reorders or hides what is shown, and the text still reads back
/// unambiguously. The view is `text` itself or the escaped text in `scratch`.
std::string shown_text(std::string_view text);
/// shown_text of bytes that need not be UTF-8 (a module's standard error):
/// each byte that is not part of a UTF-8 character is written \xNN (two
/// lower-case hexadecimal digits) instead of U+FFFD, so that what was
/// written reads back.
std::string shown_bytes(std::string_view bytes);
/// With `Tabs::kept` a tab stays a tab: it moves to the next column stop
/// and hides nothing, and in the lines of a file it is the file's own
/// layout (a diff shows it as `diff -u` does). Table cells keep it escaped,
/// so that it cannot break their alignment.
enum class Tabs : std::uint8_t { escaped, kept };
std::string_view shown_text(std::string_view text, std::string& scratch, Tabs tabs = Tabs::escaped);

/// Whether the one rule shows the code point as an escape (`shown_text`).
bool is_shown_as_escape(char32_t c);

/// What the writers let reach the terminal: the text with every character
/// that `shown_text` escapes, the line feed excepted (and the tab with
/// `Tabs::kept`), written as its escape, and every other byte as it is (a
/// backslash is not doubled, so a text whose outside parts were already
/// shown passes unchanged). The view is `text` itself or the escaped text in
/// `scratch`.
std::string_view terminal_text(std::string_view text, std::string& scratch, Tabs tabs = Tabs::escaped);

/// The columns a text takes on a terminal: 2 for each East Asian wide or
/// fullwidth character (CJK, most emoji), 0 for each combining or enclosing
/// mark, format character and Hangul medial vowel or final consonant (they
/// join the character before them), 0 for a control character, and 1 for
/// every other character and for each byte that is not UTF-8. Meant for
/// shown texts (`shown_text`), whose escapes are ASCII.
std::size_t terminal_columns(std::string_view text);

/// The offset of the first byte that may start a control character (a byte
/// below 0x20, 0x7F, or 0xC2, the lead byte of U+0080-U+009F), or the
/// text's length: eight bytes at a time, for texts that mostly hold none.
std::size_t first_control_candidate(std::string_view text);

/// The quoted form of one character: between single quotes, with `'` and
/// `\` escaped and the other escapes of `quote_text`; `"` stays as it is.
std::string quote_char(char32_t c);

/// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

/// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);
/// The text without leading White_Space characters.
std::string_view trim_start_white_space(std::string_view text);

/// 1-based line and column of a byte offset of a text (clamped to its
/// length): lines end at LF (a CR is an ordinary character), columns count
/// the characters (UTF-8 lead bytes) before the offset on its line.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
TextPosition position_of(std::string_view text, std::size_t offset);

/// The lines of a text: each ends at "\n", which is not part of it, nor a
/// "\r" just before it; a last piece without "\n" is a line too. An empty
/// text has no lines and a final "\n" starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

/// The text without one trailing copy of the character, or nothing when it
/// does not end with it.
std::optional<std::string_view> str_strip_suffix_char(std::string_view text, char c);
/// The text without every trailing repetition of the character.
std::string_view trim_end_char(std::string_view text, char c);
/// The text without one trailing "\r\n" or "\n".
std::string_view trim_line_end(std::string_view text);

/// The pieces between the occurrences of the separator, in order, empty
/// pieces included: "a..b." gives "a", "", "b", ""; "" gives one empty piece.
std::vector<std::string_view> collect_split(std::string_view text, char separator);

/// A C0 or C1 control character or DEL: U+0000 to U+001F, U+007F to U+009F.
constexpr bool is_control_code_point(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
/// Whether any code point of the text is a control character (judged on
/// code points: U+0085 is one, "\u0100" with its second byte 0x80 is not).
bool has_control_code_point(std::string_view text);

/// ASCII character classes: a byte (or code point) outside ASCII is in
/// none of them, whatever the locale.
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_lower(c) || is_ascii_upper(c); }
constexpr bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
/// a-z or 0-9: what starts and ends a DNS-style name or label key.
constexpr bool is_ascii_lower_or_digit(char32_t c) { return is_ascii_lower(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
/// The value of a hexadecimal digit, or -1 for any other character.
constexpr int hex_digit_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
/// Whether the character is a digit of the base (2 to 16).
constexpr bool is_digit_of_base(char32_t c, int base) {
  const int d = hex_digit_value(c);
  return d >= 0 && d < base;
}

/// ASCII lower-casing: A-Z become a-z, every other byte stays as it is
/// (no locale, no Unicode case mapping).
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view text);
/// Whether two texts are equal once ASCII-lower-cased.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
/// Whether the text starts with the prefix once both are ASCII-lower-cased.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

/// The texts with the separator between each two.
std::string join_strings(const std::vector<std::string>& texts, std::string_view separator);
std::string join_strs(const std::vector<std::string_view>& texts, std::string_view separator);
/// The text repeated count times (the empty text for 0).
std::string repeat_str(std::string_view text, std::size_t count);
/// Appends each text as two spaces, the text and "\n".
void indented_lines(const std::vector<std::string>& texts, std::string& out);

/// Both texts as a pair when both are present.
std::optional<std::pair<std::string, std::string>> zip_opt_texts(const std::optional<std::string>& a,
                                                                const std::optional<std::string>& b);

}  // namespace cv::core
