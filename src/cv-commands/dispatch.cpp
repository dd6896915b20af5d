#include "cv-commands/dispatch.hpp"

namespace cv::commands {

DispatchResult dispatch_command(Commands command, CommandContext&) {
  if (std::holds_alternative<LoginArgs>(command) || std::holds_alternative<ContextCommand>(command))
    return std::unexpected(core::usage_error("login and context are commands of corvctl itself"));
  return core::failf("{} is not available yet", command_name(command));
}

}  // namespace cv::commands
