// Bodies of `service-account`, `token`, `mcp-grant` and `enrollment-token`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/access.hpp"

namespace cv::commands {

// Each entry takes one parsed subcommand by value together with the shared context and returns the
// command's exit result.
Exit run_service_account_command(ServiceAccountCommand command, CommandContext& ctx);
Exit run_token_command(TokenCommand command, CommandContext& ctx);
Exit run_mcp_grant_command(McpGrantCommand command, CommandContext& ctx);
Exit run_enrollment_token_command(EnrollmentTokenCommand command, CommandContext& ctx);

}  // namespace cv::commands
