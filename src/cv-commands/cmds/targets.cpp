/*
 * Runs the `targets` and `releases` command bodies. `run_targets_command` visits the parsed
 * subcommand, builds its path under the set path that `targets_path` returns, and issues a GET
 * that is shown as a table or through a renderer. `push` instead hands the set path and file to
 * `push_file`. `releases` is a single GET shown as a table.
 */
#include "cv-commands/cmds/targets.hpp"

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/cmds/inventory.hpp"
#include "cv-commands/output/views_connection.hpp"

namespace cv::commands {

Exit run_targets_command(TargetsCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const targets_cmd::List&) { return run_call(ctx, Call::get("/api/v1/targets"), table(table_views::targets_list)); },
          [&](const targets_cmd::Show& a) -> Exit {
            // The set name is encoded as one segment ("edge/routers" becomes edge%2Frouters), and
            // a name like "." is refused with exit 2 before any request.
            auto set = CV_TRY(targets_path(a.name));
            // A kept version is read whole; --q narrows the current set only.
            auto path = a.version ? fmt::format("{}/versions/{}", set, *a.version)
                                  : set + (a.q ? "?q=" + encode_query_value(*a.q) : std::string());
            // The flag is copied into the renderer so that it knows whether it shows a kept
            // version or the current set.
            const bool with_version = a.version.has_value();
            return run_call(ctx, Call::get(path), [with_version](CommandContext& c, const core::Json& answer) {
              return render_targets_show(c, answer, with_version);
            });
          },
          [&](const targets_cmd::Versions& a) -> Exit {
            auto set = CV_TRY(targets_path(a.name));
            return run_call(ctx, Call::get(set + "/versions"), table(table_views::targets_versions));
          },
          [&](const targets_cmd::Diff& a) -> Exit {
            auto set = CV_TRY(targets_path(a.name));
            // The query is added only when --against is given; without it the path ends at /diff.
            auto against = a.against ? fmt::format("?against={}", *a.against) : std::string();
            return run_call(ctx, Call::get(fmt::format("{}/versions/{}/diff{}", set, a.version, against)),
                            render_targets_diff);
          },
          [&](const targets_cmd::Runs& a) -> Exit {
            auto set = CV_TRY(targets_path(a.name));
            return run_call(ctx, Call::get(set + "/runs"), table(table_views::targets_runs));
          },
          [&](const targets_cmd::Push& a) -> Exit {
            auto set = CV_TRY(targets_path(a.name));
            // Per the tests, the file's text is sent as the body with a content type taken from
            // its extension, and --dry-run adds ?dry_run=true.
            return push_file(ctx, set, a.file, a.dry_run);
          },
      },
      command);
}

Exit run_releases_command(CommandContext& ctx) {
  return run_call(ctx, Call::get("/api/v1/releases"), table(table_views::releases));
}

}  // namespace cv::commands
