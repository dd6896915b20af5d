#include "cv-commands/dispatch.hpp"

#include "cv-commands/catalogue.hpp"

namespace cv::commands {

DispatchResult dispatch_command(Commands command, CommandContext& ctx) {
  if (std::holds_alternative<LoginArgs>(command) || std::holds_alternative<ContextCommand>(command))
    return std::unexpected(core::usage_error("login and context are commands of corvctl itself"));
  // Sends nothing and reads no file: runs without a context.
  if (const auto* args = std::get_if<CommandsArgs>(&command)) {
    CV_TRY(run_commands_command(*args, ctx));
    return 0;
  }
  return core::failf("{} is not available yet", command_name(command));
}

}  // namespace cv::commands
