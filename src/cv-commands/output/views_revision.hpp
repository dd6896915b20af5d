// Result views of revisions (log, validate), change sets, rollouts, pins and
// releases (the releases table is in table_views.hpp). rollout_path and
// change_set_path are in cv-commands/api/object_paths.hpp.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/output/table.hpp"

namespace cv::commands {

/// log: REVISION, CREATED, AUTHOR, CHANGE SET, [CHANGE,] MESSAGE.
core::Status render_log(CommandContext& ctx, const Json& answer, const std::optional<std::string>& path);
Row revision_row(const Json& item, bool with_change);

/// validate: the diagnostics (hidden outside the --paths filters) and the
/// summary line; ok is whether the answer's "ok" is true.
core::Status render_validation_report(CommandContext& ctx, const Json& answer, const std::vector<std::string>& paths,
                                      bool ok);
std::string validation_report_text(const Json& answer, const std::vector<std::string>& paths, bool ok);

/// changeset list.
core::Status render_changeset_list(CommandContext& ctx, const Json& answer);
Row changeset_row(const Json& item);
/// changeset submit: diagnostics, "CS-{} {state}[, approved]\n{link}\n".
core::Status render_changeset_submitted(CommandContext& ctx, const Json& answer, std::string_view link);
/// changeset review: "{decision} CS-{} as {teams}\n".
core::Status render_changeset_reviewed(CommandContext& ctx, const Json& answer, const Json& change_set);
/// changeset merge: "merged CS-{} as r{}\n" and one line per rollout.
core::Status render_changeset_merged(CommandContext& ctx, const Json& answer, const Json& change_set);
/// changeset revert: "CS-{} draft reverting r{}: {} file(s)\n{link}\n".
core::Status render_changeset_reverted(CommandContext& ctx, const Json& answer, std::int64_t revision,
                                       std::string_view link);
/// changeset validate: the validation summary.
core::Status render_changeset_validation(CommandContext& ctx, const Json& answer, bool passed);
/// The diagnostics of "validation"."diagnostics", then
/// "CS-{}: validation passed|failed\n".
std::string render_validation_summary(const Json& change_set, bool passed);
/// changeset show: field block, validation, impact, requirements, reviews.
std::string render_changeset_show(const Json& change_set, const Json& reviews, std::string_view link);
/// "{server url without trailing /}/change-sets/{number}".
std::string change_set_link(const CommandContext& ctx, const Json& number);
std::string change_set_link_for(const std::optional<std::string>& server_url, const Json& number);

/// rollout list.
core::Status render_rollout_list(CommandContext& ctx, const Json& answer);
Row rollout_row(const Json& item);
/// rollout start: "started RO-{} ({}) r{} → r{}\n".
core::Status render_rollout_started(CommandContext& ctx, const Json& answer);
/// rollout actions: "RO-{}: {state}\n".
core::Status render_rollout_state(CommandContext& ctx, const Json& answer);
/// rollout show, end of rollout wait.
core::Status render_rollout_show(CommandContext& ctx, const Json& answer);
std::string render_rollout_detail(const Json& rollout);

/// pin list.
core::Status render_pin_list(CommandContext& ctx, const Json& answer);
Row pin_row(const Json& item);
/// pin create: "pin {} to r{}: {} agent(s)\n".
core::Status render_pin_created(CommandContext& ctx, const Json& answer);
/// A selector as the server sent it: its compact JSON, "(all hosts)" when
/// empty, the cell text when it does not read as a selector.
std::string selector_text(const Json& value);

}  // namespace cv::commands
