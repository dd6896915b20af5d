/*
 * Carries out the `connector` subcommands. list and workloads are single GETs rendered as tables.
 * show and forget first turn the argument into an id with resolve_connector_id, which per the
 * tests may page through GET /api/v1/connectors?limit=1000 to find an exact name. They then build
 * the path with api_path.
 */
#include "cv-commands/cmds/connector.hpp"

#include <fmt/format.h>

#include "cv-commands/cmds/lookups.hpp"
#include "cv-commands/output/views_admin.hpp"

namespace cv::commands {

Exit run_connector_command(ConnectorCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const connector_cmd::List&) {
            // A single request: the table ignores next_cursor, so only the first page is listed.
            return run_call(ctx, Call::get("/api/v1/connectors"), table(table_views::connector_list));
          },
          [&](const connector_cmd::Show& a) -> Exit {
            // Per the tests, a name must match exactly, letter case included; no match is a usage
            // error with exit 2.
            std::string id = CV_TRY(resolve_connector_id(ctx, a.connector));
            // The id is encoded as one segment ("c/1" becomes c%2F1). An empty argument is
            // rejected as an invalid name before anything is sent.
            auto path = CV_TRY(api_path("/api/v1/connectors/{}", {id}));
            return run_call(ctx, Call::get(path), render_connector_show);
          },
          [&](const connector_cmd::Forget& a) -> Exit {
            std::string id = CV_TRY(resolve_connector_id(ctx, a.connector));
            auto path = CV_TRY(api_path("/api/v1/connectors/{}", {id}));
            // The message uses the argument as typed, not the resolved id.
            return run_call(ctx, Call::del(path),
                            fixed_json_line(core::Json{{"ok", true}}, fmt::format("forgot {}", a.connector)));
          },
          [&](const connector_cmd::Workloads&) {
            return run_call(ctx, Call::get("/api/v1/workloads"), render_connector_workloads);
          },
      },
      command);
}

}  // namespace cv::commands
