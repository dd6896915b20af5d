// The working-copy paths a command names and the view of the spec tree a
// command compares.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"

namespace cv::commands {

/// Each argument made relative to the working copy, in command-line order;
/// the first failure is the error. The set is sorted and has no duplicates.
using RelativePath = std::function<core::Result<std::string>(std::string_view argument)>;
core::Result<std::set<std::string>> collect_or_first_error(const std::vector<std::string>& arguments,
                                                           const RelativePath& relative);

/// The entries whose path passes the filter, each present text replaced by
/// its canonical text (kept as it is when it has none).
using SpecTreeView = std::map<std::string, std::optional<std::string>>;
using Canonicalize = std::function<std::optional<std::string>(std::string_view path, std::string_view text)>;
using PathFilter = std::function<bool(std::string_view path)>;
SpecTreeView canonical_tree_view(const SpecTreeView& tree, const PathFilter& keep, const Canonicalize& canonical);

}  // namespace cv::commands
