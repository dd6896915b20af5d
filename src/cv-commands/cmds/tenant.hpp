// Bodies of `tenant` and `platform`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_tenant_command(TenantCommand command, CommandContext& ctx);
Exit run_platform_command(PlatformCommand command, CommandContext& ctx);

}  // namespace cv::commands
