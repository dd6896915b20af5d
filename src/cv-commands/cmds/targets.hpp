// Bodies of `targets` and `releases`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_targets_command(TargetsCommand command, CommandContext& ctx);
Exit run_releases_command(CommandContext& ctx);

}  // namespace cv::commands
