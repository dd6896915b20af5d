/*
 * Decides whether a path passes the path filters: an empty list or an empty filter passes every
 * path, and a filter passes its own path and, with its trailing "/" stripped, any path below it.
 */
#include "cv-commands/workcopy/path_filters.hpp"

namespace cv::commands {

bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  for (const auto& filter : filters) {
    if (filter.empty() || filter == path) return true;
    std::string_view dir = filter;
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') return true;
  }
  return false;
}


}  // namespace cv::commands
