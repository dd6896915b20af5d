// Result views of connections, their runs and push effects, and target sets.
// The plain target-set tables are in table_views.hpp; the path builders
// connection_path and targets_path are in cv-commands/api/object_paths.hpp.
#pragma once

#include <string>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/output/table.hpp"

namespace cv::commands {

/// connection list: LAST RUN from "last_run"."state", HELD from "held_run".
core::Status render_connection_list(CommandContext& ctx, const Json& answer);
/// connection runs: HOSTS and AGENTS from the run's effect.
core::Status render_connection_runs(CommandContext& ctx, const Json& answer);
/// connection show: field block, the held run, the last run (unless it is
/// the held run).
core::Status render_connection_show(CommandContext& ctx, const Json& answer);
/// inventory push, targets push: the detail of the started run.
core::Status render_connection_run(CommandContext& ctx, const Json& run);
/// push --dry-run: the effect, then the hold line when held.
core::Status render_would_be_held(CommandContext& ctx, const Json& answer, bool held);
/// targets show; with_version when --version was given.
core::Status render_targets_show(CommandContext& ctx, const Json& answer, bool with_version);
/// targets diff.
core::Status render_targets_diff(CommandContext& ctx, const Json& answer);

/// The text of one run: its field block, then its effect.
std::string render_connection_run_detail(const Json& run);
/// The text of one push effect (target-set form or inventory form).
std::string render_push_effect(const Json& effect);

/// The targets table: KEY, ADDRESS, NAME and one upper-cased column per
/// attribute key.
std::string targets_table(const Json& targets);
std::vector<std::string> target_attr_keys(const Json& targets);
std::vector<std::string> target_attr_cells(const Json& target, const std::vector<std::string>& keys);
Row target_row(const Json& target, const std::vector<std::string>& keys);
std::vector<Row> target_rows(const Json& targets, const std::vector<std::string>& keys);

}  // namespace cv::commands
