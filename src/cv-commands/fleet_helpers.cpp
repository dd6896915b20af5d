/*
 * Prints the outcome of fleet actions, as JSON or as text depending on ctx.json. It drives rollout
 * actions by POSTing a reason and then rendering the rollout state the server answers with.
 */
#include "cv-commands/fleet_helpers.hpp"

#include "cv-commands/api/rest.hpp"
#include "cv-commands/helpers.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::commands {

core::Status print_action_result(CommandContext& ctx, std::string_view message) {
  if (ctx.json) return print_json(ctx, core::Json{{"ok", true}, {"message", std::string(message)}});
  return write_out_line(ctx, message);
}

core::Status print_rollout(std::string_view rollout, const std::optional<std::string>& reason, std::string_view action,
                           CommandContext& ctx) {
  // For rollout "r1" and action "pause", the path becomes rollout_path("r1") followed by "/pause";
  // an absent reason is sent as JSON null.
  std::string path = CV_TRY(rollout_path(rollout));
  path += "/";
  path += action;
  core::Json body{{"reason", reason ? core::Json(*reason) : core::Json(nullptr)}};
  core::Json answer = CV_TRY(api_post(ctx.transport, path, std::move(body)));
  return render_rollout_state(ctx, answer);
}

}  // namespace cv::commands
