// The change set a command means when none, or one, is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cv-core/error.hpp"

namespace cv::commands {

/// The change set a command means: the reference given on the command line
/// as it is, else the number (decimal) of the change set the working copy
/// around `start` recorded. Neither: the error "no change set given
/// and the working copy has none"; a broken base.json: its error.
core::Result<std::string> resolve_change_set_ref(const std::filesystem::path& start,
                                                 const std::optional<std::string>& reference);

}  // namespace cv::commands
