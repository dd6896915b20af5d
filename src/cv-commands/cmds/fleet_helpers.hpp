// Helpers of the fleet commands that other command families use too.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The confirmation of an action: {"ok": true, "message": text} with JSON
/// output, else the text and "\n".
core::Status print_action_result(CommandContext& ctx, std::string_view message);

}  // namespace cv::commands
