// Counting, cutting, trimming and upper-casing UTF-8 text by code points
// (never inside a sequence).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cv::core {

/// Length of the valid UTF-8 sequence (a Unicode scalar value) starting at
/// byte i, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

/// True when the bytes are valid UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

/// The offset of the first byte that does not begin a valid UTF-8
/// sequence; nothing when the bytes are valid throughout.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

/// Appends the UTF-8 form of a code point.
void append_code_point(std::string& out, char32_t c);

/// Code points in valid UTF-8 text (each byte that does not continue a
/// sequence starts one).
std::size_t utf8_length(std::string_view text);

/// The first n code points of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

/// True when byte i of the text starts a code point (not a continuation byte).
bool utf8_is_boundary(std::string_view text, std::size_t i);

/// The text without White_Space characters at its end (is_white_space of
/// text.hpp; trim_white_space there trims both ends).
std::string_view trim_end_white_space(std::string_view text);

/// Full Unicode upper-casing (language-neutral; "ß" gives "SS"). Invalid
/// UTF-8 is replaced by U+FFFD first.
std::string utf8_to_upper(std::string_view text);

/// Full Unicode lower-casing (language-neutral; "İ" gives "i" with a
/// combining dot, a final sigma stays "σ"). Invalid UTF-8 is replaced by
/// U+FFFD first.
std::string utf8_to_lower(std::string_view text);

/// True for a numeral: general category Nd, Nl or No (ICU's table).
bool is_unicode_numeric(char32_t c);

}  // namespace cv::core
