// Bodies of `audit` (events and sinks) and `assistant` (LLM providers).
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/admin.hpp"

namespace cv::commands {

Exit run_audit_command(AuditCommand command, CommandContext& ctx);
Exit run_assistant_command(AssistantCommand command, CommandContext& ctx);

}  // namespace cv::commands
