// Base64 of RFC 4648 section 4: the standard alphabet with "=" padding.
#pragma once

#include <string>
#include <string_view>

namespace cv::core {

/// The standard base64 text of the bytes, padded, without line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace cv::core
