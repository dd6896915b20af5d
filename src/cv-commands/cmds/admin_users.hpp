// Bodies of `user`, `team` (with `team member`) and `role-binding`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/admin_users.hpp"

namespace cv::commands {

Exit run_user_command(UserCommand command, CommandContext& ctx);
Exit run_team_command(TeamCommand command, CommandContext& ctx);
Exit run_role_binding_command(RoleBindingCommand command, CommandContext& ctx);

}  // namespace cv::commands
