// Helpers of the fleet commands that other command families use too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The confirmation of an action: {"ok": true, "message": text} with JSON
/// output, else the text and "\n".
core::Status print_action_result(CommandContext& ctx, std::string_view message);

/// POSTs {"reason": ...} to the rollout's action ("pause", "resume",
/// "advance", "abort", "approve", "start-stage") and prints the new state.
core::Status print_rollout(std::string_view rollout, const std::optional<std::string>& reason, std::string_view action,
                           CommandContext& ctx);

}  // namespace cv::commands
