// Bodies of `trust-anchor` and `zone`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/connection.hpp"

namespace cv::commands {

Exit run_trust_anchor_command(TrustAnchorCommand command, CommandContext& ctx);
Exit run_zone_command(ZoneCommand command, CommandContext& ctx);

}  // namespace cv::commands
