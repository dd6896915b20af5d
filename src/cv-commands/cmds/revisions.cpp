/*
 * Fetches the server's spec revisions: the number of the latest revision from a JSON answer, and
 * the archive of a revision as raw bytes.
 */
#include "cv-commands/cmds/revisions.hpp"

#include "cv-commands/api/rest.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

core::Result<std::int64_t> get_latest_revision(CommandContext& ctx) {
  core::Json answer = CV_TRY(api_get(ctx.transport, "/api/v1/spec/revisions/latest"));
  // as_int64 refuses a non-integer such as 1.5, so that answer fails with its compact text in the
  // message.
  if (auto revision = as_int64(member(answer, "revision"))) return *revision;
  return core::failf("no revision in {}", core::shown_text(core::json_compact(answer)));
}

core::Result<std::string> fetch_revision_archive(CommandContext& ctx, std::int64_t revision) {
  return api_request_bytes(ctx.transport, fmt::format("/api/v1/spec/revisions/{}/archive", revision));
}

}  // namespace cv::commands
