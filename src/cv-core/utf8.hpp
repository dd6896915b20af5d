// Counting and cutting UTF-8 text by code points (never inside a sequence).
#pragma once

#include <cstddef>
#include <string_view>

namespace cv::core {

/// Code points in valid UTF-8 text (each byte that does not continue a
/// sequence starts one).
std::size_t utf8_length(std::string_view text);

/// The first n code points of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

}  // namespace cv::core
