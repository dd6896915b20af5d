// Dotted key paths of instance `merge` tables ("a.b", "a.\"x.y\"") and the
// parameter names of "$param." markers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"

namespace cv::spec {

/// The segments of a key path. Messages: "empty segment in {}", "unterminated
/// quote in {}", "dangling escape", "unexpected {} after quoted segment in {}",
/// "invalid \\u escape in {}". Reads back every key merge_path_text writes.
cv::core::Result<std::vector<std::string>> parse_merge_path(std::string_view text);
/// The key text of a path: segments of [A-Za-z0-9_-]+ bare, others quoted.
std::string merge_path_text(const std::vector<std::string>& segments);
/// The leading run of ASCII letters, digits and "_".
std::string_view take_identifier(std::string_view text);

}  // namespace cv::spec
