// The change set a command means when none, or one, is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The change set a command means: the reference given on the command line
/// as it is, else the number (decimal) of the change set the working copy
/// around the command's directory recorded (read under its shared lock, so
/// an update in progress is never seen half made). Neither: the error "no change set given
/// and the working copy has none"; a broken base.json: its error.
core::Result<std::string> resolve_change_set_ref(CommandContext& ctx, const std::optional<std::string>& reference);

}  // namespace cv::commands
