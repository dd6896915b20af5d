// Small path and file-list helpers shared by the command families.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::core {

/// The base joined with the relative path (an absolute one replaces the
/// base), made absolute against the process's current directory; the joined
/// path itself when that fails. Absent when no relative path is given.
std::optional<std::string> absolute_path_text(const std::filesystem::path& base,
                                              const std::optional<std::string>& relative);

/// One {"path", "content"} object per entry, in key order.
std::vector<Json> collect_map_entries(const std::map<std::string, std::string>& files);

/// The components of a path with "/" or "\" separators: a drive prefix as
/// written, the root as "\", "." (only at the start), "..", and names;
/// repeated separators collapse.
std::vector<std::string> collect_path_parts(std::string_view path);

}  // namespace cv::core
