// The path filters of validation output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv::commands {

/// True when the path passes the path filters of validation output: no
/// filters, an empty filter, a filter equal to the path, or a filter that
/// (without its trailing "/") names a directory above the path.
bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters);

}  // namespace cv::commands
