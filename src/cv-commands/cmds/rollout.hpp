// Bodies of `rollout` and `pin`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_rollout_command(RolloutCommand command, CommandContext& ctx);
Exit run_pin_command(PinCommand command, CommandContext& ctx);

/// POST {"reason": ...} to "/api/v1/rollouts/{ro}/{action}" and print the
/// rollout's new state.
Exit post_rollout_action(CommandContext& ctx, std::string_view rollout, const std::optional<std::string>& reason,
                         std::string_view action);

/// Polls the rollout every poll interval until it is "completed" (0),
/// "halted" or "aborted" (3), writing a progress line to the error stream
/// whenever it changes; then prints the rollout.
Exit wait_for_rollout(CommandContext& ctx, std::string_view rollout);

/// "RO-{n} {state}: stage {name} {state} {applied}/{total}", or
/// "RO-{n} {state}" without a running stage.
std::string rollout_progress_line(const core::Json& rollout);

}  // namespace cv::commands
