// Small path helpers shared by the command families.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cv::core {

/// The base joined with the relative path (an absolute one replaces the
/// base), made absolute against the process's current directory; the joined
/// path itself when that fails. Absent when no relative path is given.
std::optional<std::string> absolute_path_text(const std::filesystem::path& base,
                                              const std::optional<std::string>& relative);

}  // namespace cv::core
