// Request descriptions built by the command bodies that talk to the
// transport directly.
#pragma once

#include <string>
#include <string_view>

#include "cv-commands/api/transport.hpp"

namespace cv::commands {

/// A request to the server: the path copied, no headers, no body.
ApiRequest request_new(ApiMethod method, std::string_view path);
/// Appends a header (names are given in lower case); never replaces one.
ApiRequest request_param(ApiRequest request, std::string_view name, std::string value);
ApiRequest request_param_str(ApiRequest request, std::string_view name, std::string_view value);

}  // namespace cv::commands
