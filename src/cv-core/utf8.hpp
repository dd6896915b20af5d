// Counting, cutting, walking and trimming UTF-8 text by code points (never
// inside a sequence).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cv::core {

/// Code points in valid UTF-8 text (each byte that does not continue a
/// sequence starts one).
std::size_t utf8_length(std::string_view text);

/// The first n code points of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

/// Decodes the code point that starts at byte pos and moves pos past it. An
/// invalid or cut sequence gives U+FFFD and moves one byte.
char32_t utf8_next(std::string_view text, std::size_t& pos);

/// True when byte i of the text starts a code point (not a continuation byte).
bool utf8_is_boundary(std::string_view text, std::size_t i);

/// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
/// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

/// The text without White_Space characters at both ends / at the end.
std::string_view trim_whitespace(std::string_view text);
std::string_view trim_end_whitespace(std::string_view text);

/// Full Unicode upper-casing (language-neutral; "ß" gives "SS"). Invalid
/// UTF-8 is replaced by U+FFFD first.
std::string utf8_to_upper(std::string_view text);

}  // namespace cv::core
