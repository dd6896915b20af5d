// Text conventions shared by every message: the quoted form of a text and
// trimming by the Unicode White_Space property.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cv-core/utf8.hpp"

namespace cv::core {

/// The next code point of UTF-8 text at pos, advancing pos; an invalid
/// sequence reads as U+FFFD and advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

/// The quoted form of a text in messages: between double quotes; `"` and
/// `\` preceded by a backslash; NUL, tab, line feed and carriage return as
/// \0 \t \n \r; every other control character, unprintable character
/// (general categories Cc Cf Cs Co Cn Zl Zp Zs, the space excepted) and
/// combining mark (Grapheme_Extend) as \u{x}; everything else unchanged.
std::string quote_text(std::string_view text);
void append_quoted_text(std::string& out, std::string_view text);

/// A text from a file as messages show it unquoted: unchanged when
/// `quote_text` would escape nothing but `"` and `\`, otherwise with every
/// escape of `quote_text` but without the surrounding quotes, so control
/// characters never reach a terminal.
std::string shown_text(std::string_view text);

/// The quoted form of one character: between single quotes, with `'` and
/// `\` escaped and the other escapes of `quote_text`; `"` stays as it is.
std::string quote_char(char32_t c);

/// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

/// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

}  // namespace cv::core
