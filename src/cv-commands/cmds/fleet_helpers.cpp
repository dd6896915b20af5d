/*
 * Prints a finished action's confirmation: a small JSON object when JSON output is chosen, else
 * one text line.
 */
#include "cv-commands/cmds/fleet_helpers.hpp"

#include "cv-commands/output/writers.hpp"

namespace cv::commands {

core::Status print_action_result(CommandContext& ctx, std::string_view message) {
  if (ctx.json) return print_json(ctx, core::Json{{"ok", true}, {"message", std::string(message)}});
  return write_out_line(ctx, message);
}

}  // namespace cv::commands
