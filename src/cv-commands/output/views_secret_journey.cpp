/*
 * Formats server answers about secrets, journeys, journey runs and explore sessions as terminal
 * text. The render_* functions pass a lambda to render_view, which builds field blocks from
 * FieldSpec arrays and tables from TableColumn arrays. format_journey_run and
 * format_explore_answer return plain strings instead. Many strings read straight from the answer
 * pass through core::shown_text or append_shown_lines before output. Optional sections such as
 * steps, evidence, runner states and output appear only when their member is present and
 * non-empty.
 */
#include "cv-commands/output/views_secret_journey.hpp"

#include <fmt/format.h>

#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"

namespace cv::commands {
namespace {

// Each entry pairs a table header with the member read from every version item.
constexpr TableColumn version_columns[] = {{"VERSION", "version"},
                                           {"STATE", "state"},
                                           {"BY", "created_by"},
                                           {"AT", "created_at"},
                                           {"COMMENT", "comment"}};
constexpr TableColumn runner_state_columns[] = {{"RUNNER", "runner"},
                                                {"RESULT", "result"},
                                                {"STALE", "stale"},
                                                {"LAST RUN", "started_at"},
                                                {"MESSAGE", "message"}};

constexpr TableColumn run_evidence_columns[] = {
    {"IDX", "idx"}, {"STEP", "step"}, {"KIND", "kind"}, {"TYPE", "media_type"}, {"SIZE", "size"}};

// The last two entries are paths into referenced_by rather than plain member names.
constexpr FieldSpec secret_fields[] = {{"name", cell_at, "name"},
                                       {"owner", cell_at, "owner"},
                                       {"description", cell_at, "description"},
                                       {"min assurance", cell_at, "min_assurance"},
                                       {"grant", cell_at, "grant"},
                                       {"current version", cell_at, "current_version"},
                                       {"referenced by", cell_at, "/referenced_by/spec_objects"},
                                       {"agents", cell_at, "/referenced_by/agents"}};
// Only "last run" is read with cell_time; every other row uses cell_at.
constexpr FieldSpec journey_fields[] = {{"name", cell_at, "name"},         {"owner", cell_at, "owner"},
                                        {"path", cell_at, "path"},         {"interval", cell_at, "interval"},
                                        {"timeout", cell_at, "timeout"},   {"selector", cell_at, "selector"},
                                        {"runners", cell_at, "runners"},   {"last run", cell_time, "last_run_at"}};

// The first of the two members that is a string, or nullptr.
const std::string* first_string(const Json& item, std::string_view key, std::string_view fallback_key) {
  // The fallback is used whenever the first member is not a string, so
  // {"result":1,"outcome":"pass"} gives "pass".
  const std::string* text = string_at(item, key);
  return text ? text : string_at(item, fallback_key);
}

// Writes "  {status} {name}{ (N ms)}{: detail}" and then a newline, which is appended outside
// shown_text. A missing status prints "-" and a missing name prints nothing, so result "pass",
// name "login" and duration_ms 120 give "  pass login (120 ms)".
void append_run_step(std::string& out, const Json& step) {
  const std::string* status = first_string(step, "result", "outcome");
  const std::string* name = string_at(step, "name");
  std::string time;
  // The duration appears only when duration_ms reads as a 64-bit integer.
  if (auto ms = as_int64(member(step, "duration_ms"))) time = fmt::format(" ({} ms)", *ms);
  const std::string* detail = first_string(step, "error", "message");
  out += core::shown_text(fmt::format("  {} {}{}{}{}", status ? *status : "-", name ? *name : "", time,
                                                     detail ? ": " : "", detail ? *detail : ""));
  out += '\n';
}

}  // namespace

// The field block and the versions table are separated by one blank line.
core::Status render_secret_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return render_field_block(answer, secret_fields) + "\n" +
           render_json_table(member(answer, "versions"), version_columns);
  });
}

// name and change_set come from the caller, not from the answer, and are printed as given.
core::Status render_secret_staged(CommandContext& ctx, const Json& answer, std::string_view name,
                                  std::string_view change_set) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("{}: value staged in {}; its merge writes it\n", name, change_set); });
}

core::Status render_secret_written(CommandContext& ctx, const Json& answer, std::string_view name) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("{}: version {} written\n", name, cell_at(answer, "version")); });
}

// "unplaced:" appears only when the reason is a string, and the runner table only when
// runner_states is a non-empty array.
core::Status render_journey_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    std::string out = render_field_block(answer, journey_fields);
    if (const Json& reason = member(answer, "unplaced_reason"); reason.is_string())
      out += fmt::format("unplaced: {}\n", core::shown_text(reason.get_ref<const std::string&>()));
    const Json& states = member(answer, "runner_states");
    if (states.is_array() && !states.empty()) out += fmt::format("\n{}", render_json_table(states, runner_state_columns));
    return out;
  });
}

// expires_at and command are both read from the answer.
core::Status render_explore_pairing(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return fmt::format(
        "Run on the computer to lend (until {}; the code works once):\n\n  {}\n\nIt serves your exploration sessions "
        "until stopped with Ctrl-C.\n",
        cell_at(answer, "expires_at"), cell_at(answer, "command"));
  });
}

// The message is added to the result, so result "fail" with message "timeout" gives "fail:
// timeout"; the duration is "-" unless duration_ms is an integer.
std::string format_journey_run(const Json& run) {
  std::string result = cell_at(run, "result");
  if (const std::string* message = string_at(run, "message")) result += ": " + *message;
  auto duration = as_int64(member(run, "duration_ms"));
  const FieldEntry entries[] = {{"run", cell_at(run, "id")},
                                {"journey", cell_at(run, "journey")},
                                {"runner", cell_at(run, "runner")},
                                {"result", std::move(result)},
                                {"revision", cell_at(run, "revision")},
                                {"started", cell_time(run, "started_at")},
                                {"duration", duration ? fmt::format("{} ms", *duration) : "-"}};
  std::string out = format_field_block(entries);
  if (const Json& steps = member(run, "steps"); steps.is_array() && !steps.empty()) {
    out += "\nsteps:\n";
    for (const Json& step : steps) append_run_step(out, step);
  }
  // The evidence table is indented under its heading by append_indented.
  if (const Json& evidence = member(run, "evidence"); evidence.is_array() && !evidence.empty()) {
    out += "\nevidence:\n";
    append_indented(out, render_json_table(evidence, run_evidence_columns));
  }
  return out;
}

// The session line appears only when session.id is a string; the runner name is read from
// session.runner.
std::string format_explore_answer(const Json& answer) {
  std::string out;
  const Json& session = member(answer, "session");
  if (const std::string* id = string_at(session, "id"))
    out += fmt::format("session {} on {} (until {})\n", core::shown_text(*id),
                       cell_at(member(session, "runner"), "name"), cell_time(session, "expires_at"));
  const std::string* result_text = string_at(answer, "result");
  std::string result = result_text ? core::shown_text(*result_text) : "-";
  // The line of a failure only means something beside its message.
  if (const std::string* message = string_at(answer, "message")) {
    auto line = as_int64(member(answer, "line"));
    out += fmt::format("{}{}: {}\n", result, line ? fmt::format(" (line {})", *line) : "",
                       core::shown_text(*message));
  } else {
    out += result + "\n";
  }
  // Quoted as JSON, which escapes no bidi or invisible character.
  std::string quoted;
  // A title that is missing or not a string is quoted in the same way as an empty one.
  const std::string* title_text = string_at(answer, "title");
  core::append_json_string(quoted, title_text ? *title_text : "");
  const std::string title = core::shown_text(quoted);
  // An app takes precedence over a page; the url first goes through shown_url and then through
  // shown_text.
  if (const std::string* app = string_at(answer, "app")) {
    out += fmt::format("app: {}, window {}\n", core::shown_text(*app), title);
  } else {
    const std::string* url = string_at(answer, "url");
    out += fmt::format("page: {} {}\n", url ? core::shown_text(core::shown_url(*url)) : "", title);
  }
  // What the target shows keeps its lines; nothing else of it reaches the
  // terminal raw.
  if (const std::string* output = string_at(answer, "output"); output && !output->empty()) {
    out += "--- output\n";
    append_shown_lines(out, *output);
    // Ends the output section with a newline so the snapshot marker starts on its own line.
    if (!output->ends_with('\n')) out += '\n';
  }
  // The marker is written even when the answer has no snapshot string.
  out += explore_snapshot_marker;
  if (const std::string* snapshot = string_at(answer, "snapshot")) append_shown_lines(out, *snapshot);
  return out;
}

}  // namespace cv::commands
