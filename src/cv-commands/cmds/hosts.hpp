// Bodies of `hosts`, `host`, `agents` and `placements`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_hosts_command(HostsArgs args, CommandContext& ctx);
Exit run_host_command(HostCommand command, CommandContext& ctx);
Exit run_agents_command(AgentsArgs args, CommandContext& ctx);
Exit run_placements_command(CommandContext& ctx);

/// The manual-label object of `host label`: KEY=VALUE sets (split at the
/// first "="), KEY- removes (null); the last edit of a key wins.
core::Result<core::Json> manual_label_edits(const std::vector<std::string>& items);

}  // namespace cv::commands
