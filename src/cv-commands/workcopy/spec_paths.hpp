// Path arithmetic of spec paths: relative, "/"-joined, resolved lexically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// "." and ".." resolved lexically; the file system is not consulted.
std::filesystem::path normalize_relative_path(const std::filesystem::path& path);
/// The user's path relative to the working copy's root, "/"-joined, or
/// "{} is outside the working copy {}" (the path as typed, then the root).
core::Result<std::string> relative_path_in_working_copy(const WorkingCopy& wc, const std::filesystem::path& cwd,
                                                        std::string_view user_path);

}  // namespace cv::commands
