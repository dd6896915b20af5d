// The JSON items the working-copy and change-set commands print for files.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// {"path", "content"} per entry in path order; an absent text (a deleted
/// file) gives "content": null.
std::vector<core::Json> file_content_items(const std::map<std::string, std::optional<std::string>>& files);
/// {"path", "change"} per entry in path order, the change already named
/// ("added", "deleted", "modified").
std::vector<core::Json> file_change_items(const std::map<std::string, std::string>& changes);
/// {"path", "change", "unified"} per change in path order. A change is its
/// kind name and the working text (absent for a deleted file); unified is
/// the diff maker's text for the path, the base text (empty when the base
/// lacks the path) and the working text (empty when deleted).
using FileDiffMaker = std::function<std::string(std::string_view path, std::string_view old_text,
                                                std::string_view new_text)>;
std::vector<core::Json> file_diff_items(
    const std::map<std::string, std::pair<std::string, std::optional<std::string>>>& changes,
    const std::map<std::string, std::string>& base, const FileDiffMaker& unified_diff);

}  // namespace cv::commands
