// The one dispatcher: runs a parsed top-level command to its end.
#pragma once

#include <cstdint>

#include "cv-commands/context.hpp"
#include "cv-commands/grammar/root.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The command's own exit code (0, or 3 where its rules say so), or its error.
using DispatchResult = core::Result<std::uint8_t>;

DispatchResult dispatch_command(Commands command, CommandContext& ctx);

}  // namespace cv::commands
