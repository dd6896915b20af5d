// How a command body opens the working copy around its directory: under the
// working copy's lock, with an interrupted update settled first (see
// workcopy/update.hpp). Commands that write working files or base.json ask
// for LockMode::exclusive, the others for LockMode::shared, and keep the
// returned value alive while they use the working copy.
#pragma once

#include <optional>

#include "cv-commands/context.hpp"
#include "cv-commands/workcopy/update.hpp"

namespace cv::commands {

/// The command's lock wait: what it waits for goes to standard error, the
/// pauses through the transport's sleeper (a real one when there is none).
LockWait lock_wait(CommandContext& ctx);

/// The working copy around the command's directory, held in `mode`; "not in
/// a working copy (run `corvctl spec pull` first)" when there is none.
core::Result<HeldWorkingCopy> hold_working_copy(CommandContext& ctx, LockMode mode);
/// The same, or nothing when there is no working copy.
core::Result<std::optional<HeldWorkingCopy>> hold_working_copy_if_any(CommandContext& ctx, LockMode mode);
/// The error of a command that needs a working copy and finds none.
core::Error not_in_working_copy();

}  // namespace cv::commands
