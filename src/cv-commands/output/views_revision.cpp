/*
 * Text views of revisions, change sets, rollouts and pins. Row builders turn one item into a table
 * row, and rows_of_items maps a builder over the answer's "items"; each render_* function passes
 * its text to render_view. Numbers get their r, CS- or RO- prefixes through compact_at. Validation
 * texts share format_diagnostic_line, and change set links are built from the transport's server
 * URL.
 */
#include "cv-commands/output/views_revision.hpp"

#include <fmt/format.h>

#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/output/agent_texts.hpp"
#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-commands/output/views_preview.hpp"
#include "cv-commands/workcopy/path_filters.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"

namespace cv::commands {
namespace {

// Each entry is a header and the member that column reads. Only the reviews section of change set
// show uses this list, through render_json_table.
constexpr TableColumn review_columns[] = {{"REVIEWER", "reviewer"}, {"DECISION", "decision"},
                                          {"CURRENT", "current"},   {"AS", "acting_teams"},
                                          {"AT", "created_at"},     {"COMMENT", "comment"}};

std::string revisions_text(const Json& item) {
  // For example, from_revision 3 and to_revision 5 give "r3 → r5".
  return fmt::format("r{} \u2192 r{}", compact_at(item, "from_revision"), compact_at(item, "to_revision"));
}

template <class RowOf>
std::vector<Row> rows_of_items(const Json& answer, RowOf row_of) {
  std::vector<Row> rows;
  const Json& items = member(answer, "items");
  if (items.is_array())
    for (const auto& item : items) rows.push_back(row_of(item));
  return rows;
}

std::string diagnostic_lines(const std::vector<spec::Diagnostic>& diagnostics) {
  std::string out;
  for (const auto& d : diagnostics) {
    out += format_diagnostic_line(d);
    out += '\n';
  }
  return out;
}

}  // namespace

Row revision_row(const Json& item, bool with_change) {
  // The change set is shown as "CS-n" only when as_int64 gets an integer from it; otherwise the
  // cell is "-".
  auto change_set = as_int64(member(item, "change_set"));
  Row row{fmt::format("r{}", compact_at(item, "revision")), cell_time(item, "created_at"), cell_at(item, "created_by"),
          change_set ? fmt::format("CS-{}", *change_set) : std::string("-")};
  // The CHANGE cell must appear exactly when render_log adds the CHANGE header, or every later
  // column shifts.
  if (with_change) row.push_back(cell_at(item, "change"));
  row.push_back(cell_at(item, "message"));
  return row;
}

core::Status render_log(CommandContext& ctx, const Json& answer, const std::optional<std::string>& path) {
  return render_view(ctx, answer, [&] {
    // Only the presence of the path selects the extra column; its value is not read here.
    const bool with_change = path.has_value();
    std::vector<std::string> headers{"REVISION", "CREATED", "AUTHOR", "CHANGE SET"};
    if (with_change) headers.emplace_back("CHANGE");
    headers.emplace_back("MESSAGE");
    return format_table(headers, rows_of_items(answer, [&](const Json& i) { return revision_row(i, with_change); }));
  });
}

std::string validation_report_text(const Json& answer, const std::vector<std::string>& paths, bool ok) {
  std::string out;
  std::int64_t hidden_errors = 0;
  // A diagnostic without a file is always shown. A filtered-out diagnostic is dropped, but if it
  // is an error it is counted for the summary's note about other files.
  for (const auto& d : diagnostics_from_json(member(answer, "diagnostics"))) {
    // The --paths filters name spec files, so a finding is placed by its file.
    if (!paths.empty() && d.file && !path_matches_filters(*d.file, paths)) {
      if (d.severity == spec::Severity::error) ++hidden_errors;
      continue;
    }
    out += format_diagnostic_line(d);
    out += '\n';
  }
  const Json& checked = member(answer, "checked");
  std::vector<std::string> versions = core::collect_json_texts(member(checked, "agent_versions"));
  // Example: ok, files 2, artifacts 3, versions a and b, one hidden error give "ok: 2 file(s)
  // changed, 3 artifact(s) rendered for a, b; 1 error(s) in other files". Missing counts print as
  // 0.
  out += fmt::format("{}: {} file(s) changed, {} artifact(s) rendered{}{}\n", ok ? "ok" : "failed",
                     int64_or_zero(member(checked, "files")), int64_or_zero(member(checked, "artifacts")),
                     versions.empty() ? std::string() : " for " + core::shown_text(core::join_strings(versions, ", ")),
                     hidden_errors ? fmt::format("; {} error(s) in other files", hidden_errors) : std::string());
  return out;
}

core::Status render_validation_report(CommandContext& ctx, const Json& answer, const std::vector<std::string>& paths,
                                      bool ok) {
  return render_view(ctx, answer, [&] { return validation_report_text(answer, paths, ok); });
}

Row changeset_row(const Json& item) {
  return {fmt::format("CS-{}", compact_at(item, "number")), cell_at(item, "state"), cell_at(item, "approved"),
          cell_at(item, "validated"), cell_at(item, "author"), fmt::format("r{}", compact_at(item, "base_revision")),
          cell_at(item, "title")};
}

core::Status render_changeset_list(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return format_table({"CHANGE SET", "STATE", "APPROVED", "VALIDATED", "AUTHOR", "BASE", "TITLE"},
                        rows_of_items(answer, changeset_row));
  });
}

core::Status render_changeset_submitted(CommandContext& ctx, const Json& answer, std::string_view link) {
  return render_view(ctx, answer, [&] {
    // The diagnostics come first, then the CS line, then the link on its own line. ", approved" is
    // added only when approved is true.
    return diagnostic_lines(diagnostics_from_json(member(member(answer, "validation"), "diagnostics"))) +
           fmt::format("CS-{} {}{}\n{}\n", compact_at(answer, "number"), shown_at(answer, "state"),
                       core::member_is_true(answer, "approved") ? ", approved" : "", link);
  });
}

core::Status render_changeset_reviewed(CommandContext& ctx, const Json& answer, const Json& change_set) {
  return render_view(ctx, answer, [&] {
    // The number comes from the change_set argument, not from the review answer.
    return fmt::format("{} CS-{} as {}\n", shown_at(answer, "decision"), compact_at(change_set, "number"),
                       cell_at(answer, "acting_teams"));
  });
}

core::Status render_changeset_merged(CommandContext& ctx, const Json& answer, const Json& change_set) {
  return render_view(ctx, answer, [&] {
    // The revision comes from the merge answer and the number from the change set. Each element of
    // an array "rollouts" adds one line.
    std::string out =
        fmt::format("merged CS-{} as r{}\n", compact_at(change_set, "number"), compact_at(answer, "revision"));
    const Json& rollouts = member(answer, "rollouts");
    if (rollouts.is_array())
      for (const auto& r : rollouts)
        out += fmt::format("rollout RO-{} ({}) {}\n", compact_at(r, "number"), shown_at(r, "agent_kind"),
                           shown_at(r, "state"));
    return out;
  });
}

core::Status render_changeset_reverted(CommandContext& ctx, const Json& answer, std::int64_t revision,
                                       std::string_view link) {
  return render_view(ctx, answer, [&] {
    // The reverted revision is the caller's integer, not a member of the answer.
    return fmt::format("CS-{} draft reverting r{}: {} file(s)\n{}\n", compact_at(answer, "number"), revision,
                       compact_at(answer, "files_changed"), link);
  });
}

std::string render_validation_summary(const Json& change_set, bool passed) {
  // This uses the same diagnostic prefix as the submitted view, followed by a passed or failed
  // line.
  return diagnostic_lines(diagnostics_from_json(member(member(change_set, "validation"), "diagnostics"))) +
         fmt::format("CS-{}: validation {}\n", compact_at(change_set, "number"), passed ? "passed" : "failed");
}

core::Status render_changeset_validation(CommandContext& ctx, const Json& answer, bool passed) {
  return render_view(ctx, answer, [&] { return render_validation_summary(answer, passed); });
}

std::string change_set_link_for(const std::optional<std::string>& server_url, const Json& number) {
  // With no server URL the base is empty, so the link starts at "/change-sets/". The trailing '/'
  // is trimmed so that joining does not produce a doubled slash.
  std::string_view base = server_url ? std::string_view(*server_url) : std::string_view();
  return fmt::format("{}/change-sets/{}", core::shown_url(core::trim_end_char(base, '/')), compact_text(number));
}

std::string change_set_link(const CommandContext& ctx, const Json& number) {
  // A context without a transport is treated like one without a server URL.
  return change_set_link_for(ctx.transport ? ctx.transport->server_url() : std::nullopt, number);
}

std::string render_changeset_show(const Json& cs, const Json& reviews, std::string_view link) {
  const FieldEntry block[] = {
      {"change set", fmt::format("CS-{} {}", compact_at(cs, "number"), text_at(cs, "title"))},
      {"state", cell_at(cs, "state")},
      {"external ref", cell_at(cs, "external_ref")},
      {"author", cell_at(cs, "author")},
      {"base", fmt::format("r{}", compact_at(cs, "base_revision"))},
      {"files", cell_at(cs, "files_changed")},
      {"validated", cell_at(cs, "validated")},
      {"approved", cell_at(cs, "approved")},
      {"link", std::string(link)}};
  // Width 12 is the length of "external ref", the longest label, so all values line up.
  std::string out = join_field_lines(block, 12);

  auto diagnostics = diagnostics_from_json(member(member(cs, "validation"), "diagnostics"));
  if (!diagnostics.empty()) {
    out += "\nvalidation:\n";
    for (const auto& d : diagnostics) out += fmt::format("  {}\n", format_diagnostic_line(d));
  }
  const Json& impact = member(cs, "impact");
  if (impact.is_object()) {
    out += "\nimpact:\n";
    // The embedded impact report gets no --by keys, so its group columns come from the first
    // group's key. append_indented indents it under the heading.
    append_indented(out, render_preview_impact(impact, {}));
  }
  const Json& requirements = member(cs, "requirements");
  if (requirements.is_array() && !requirements.empty()) {
    out += "\nrequirements:\n";
    for (const auto& r : requirements) {
      const Json& team = member(r, "team");
      const Json& pattern = member(r, "pattern");
      // A string team takes precedence over a string pattern. If neither is a string, no owner
      // suffix is added.
      std::string owner = team.is_string()      ? fmt::format(" ({})", team.get_ref<const std::string&>())
                          : pattern.is_string() ? fmt::format(" ({})", pattern.get_ref<const std::string&>())
                                                : std::string();
      std::string approvers = core::join_strings(core::collect_json_texts(member(r, "satisfied_by")), ", ");
      // The whole line passes through shown_text once, which covers rule, owner, reason and
      // approvers alike. Example: "  [x] rule (team): reason — approved by a, b".
      out += core::shown_text(
          fmt::format("  [{}] {}{}: {}{}", core::member_is_true(r, "satisfied") ? "x" : " ", text_at(r, "rule"), owner,
                      text_at(r, "reason"), approvers.empty() ? std::string() : " \u2014 approved by " + approvers));
      out += '\n';
    }
  }
  const Json& review_items = member(reviews, "items");
  if (review_items.is_array() && !review_items.empty()) {
    out += "\nreviews:\n";
    append_indented(out, render_json_table(review_items, review_columns));
  }
  return out;
}

Row rollout_row(const Json& item) {
  std::string stage = "-";
  const Json& stages = member(item, "stages");
  // current_stage is used only when it is an integer from 0 to one less than the stages size. For
  // example, stage 2 with two stages stays "-", and so does -1.
  if (auto current = as_int64(member(item, "current_stage"));
      current && *current >= 0 && stages.is_array() && static_cast<std::uint64_t>(*current) < stages.size())
    stage = cell_at(stages[static_cast<std::size_t>(*current)], "name");
  return {"RO-" + compact_at(item, "number"), cell_at(item, "agent_kind"), cell_at(item, "state"),
          revisions_text(item), stage, cell_time(item, "created_at")};
}

core::Status render_rollout_list(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return format_table({"ROLLOUT", "AGENT KIND", "STATE", "REVISIONS", "STAGE", "CREATED"},
                        rows_of_items(answer, rollout_row));
  });
}

core::Status render_rollout_started(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return fmt::format("started RO-{} ({}) {}\n", compact_at(answer, "number"), cell_at(answer, "agent_kind"),
                       revisions_text(answer));
  });
}

core::Status render_rollout_state(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("RO-{}: {}\n", compact_at(answer, "number"), cell_at(answer, "state")); });
}

std::string render_rollout_detail(const Json& r) {
  std::string state = cell_at(r, "state");
  // A string halt_reason is added as "state: reason"; any other type leaves the state as it is.
  if (const Json& halt = member(r, "halt_reason"); halt.is_string()) state += ": " + halt.get<std::string>();
  std::vector<std::string> sets = change_set_labels(member(r, "change_sets"));
  const FieldEntry block[] = {
      {"rollout", fmt::format("RO-{} {}", compact_at(r, "number"), cell_at(r, "agent_kind"))},
      {"state", std::move(state)},
      {"revisions", revisions_text(r)},
      {"change sets", sets.empty() ? std::string("-") : core::join_strings(sets, ", ")},
      {"policy", cell_at(r, "policy")},
      {"created", fmt::format("{} by {}", cell_time(r, "created_at"), cell_at(r, "created_by"))}};
  std::string out = format_field_block(block);
  // The stage table and the blank line before it appear only when rollout_stage_rows returns rows.
  std::vector<Row> rows = rollout_stage_rows(member(r, "stages"));
  if (!rows.empty()) {
    out += '\n';
    out += format_table({"#", "STAGE", "STATE", "APPLIED", "BAKE", "GUARDRAILS"}, rows);
  }
  return out;
}

core::Status render_rollout_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] { return render_rollout_detail(answer); });
}

std::string selector_text(const Json& value) {
  // A value that is not a readable selector table falls back to cell_text. An empty selector reads
  // "(all hosts)", and any other selector is printed as compact JSON.
  auto selector = core::read_selector_table(value);
  if (!selector) return cell_text(value);
  if (selector->empty()) return "(all hosts)";
  return compact_text(value);
}

Row pin_row(const Json& item) {
  const Json& agent = member(item, "agent_id");
  // A string agent_id targets one agent. Otherwise the target is the agent kinds followed by the
  // selector text.
  std::string target = agent.is_string()
                           ? fmt::format("agent {}", agent.get_ref<const std::string&>())
                           : fmt::format("{} {}", cell_at(item, "agent_kinds"), selector_text(member(item, "selector")));
  return {cell_at(item, "id"),          fmt::format("r{}", compact_at(item, "revision")), std::move(target),
          cell_at(item, "agents"),      cell_at(item, "active_now"),        cell_time(item, "starts_at"),
          cell_time(item, "expires_at"), cell_at(item, "reason")};
}

core::Status render_pin_list(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return format_table({"ID", "REVISION", "TARGET", "AGENTS", "ACTIVE", "FROM", "UNTIL", "REASON"},
                        rows_of_items(answer, pin_row));
  });
}

core::Status render_pin_created(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    // The created pin's id, its revision with an r prefix, and its agents count.
    return fmt::format("pin {} to r{}: {} agent(s)\n", cell_at(answer, "id"), compact_at(answer, "revision"),
                       cell_at(answer, "agents"));
  });
}

}  // namespace cv::commands
