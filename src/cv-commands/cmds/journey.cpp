/*
 * Runs each `journey` subcommand against the REST API and shows its answer as a table, a report or
 * JSON. `run_journey_command` picks the branch from the command variant; each branch builds its
 * path with `api_path`, whose failure ends the command before anything is sent. `run` and `try`
 * turn the journey result into the exit code, while `runs` and `show` only display. `run show
 * --evidence` and `try --out` write their files before anything is printed, so the printed answer
 * can list the paths written.
 */
#include "cv-commands/cmds/journey.hpp"

#include <fmt/format.h>

#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/closures.hpp"
#include "cv-commands/cmds/journey_import.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/views_secret_journey.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// The body is an empty object unless a runner is given. The predicate handed to `run_call` is true
// when any result in "items" did not pass, which makes that run a failure.
Exit journey_run(const journey_cmd::Run& a, CommandContext& ctx) {
  core::Json body = core::Json::object();
  if (a.runner) body["runner"] = *a.runner;
  auto path = CV_TRY(api_path("/api/v1/journeys/{}/runs", {a.name}));
  return run_call(ctx, Call::post(path, std::move(body)), table(table_views::journey_results),
                  [](const core::Json& answer) { return !all_results_passed(member(answer, "items")); });
}

// Without --all, an object answer keeps only what `collect_result_items` returns from its "items".
// When "items" is not an array it becomes an empty array, and an answer that is not an object is
// shown as received.
Exit journey_runs(const journey_cmd::Runs& a, CommandContext& ctx) {
  auto path = CV_TRY(api_path("/api/v1/journeys/{}/runs", {a.name}));
  core::Json runs = CV_TRY(send_call(ctx, Call::get_all(path)));
  if (!a.all && runs.is_object()) {
    const core::Json& items = member(runs, "items");
    std::vector<core::Json> kept;
    if (items.is_array()) kept = collect_result_items(items.get<std::vector<core::Json>>());
    runs["items"] = std::move(kept);
  }
  return finish(ctx, runs, table(table_views::journey_runs));
}

// The paths in the order they were written; an empty array when nothing was written.
core::Json path_texts(const std::vector<fs::path>& paths) {
  core::Json texts = core::Json::array();
  for (const auto& p : paths) texts.push_back(p.string());
  return texts;
}

// One "wrote <path>" line per file, with the path passed through `shown_text`; the first failed
// write ends the loop with its error.
core::Status write_wrote_lines(CommandContext& ctx, const std::vector<fs::path>& paths) {
  for (const auto& p : paths) CV_TRY(write_out_line(ctx, fmt::format("wrote {}", core::shown_text(p.string()))));
  return {};
}

Exit journey_run_show(const journey_cmd::RunShow& a, CommandContext& ctx) {
  auto path = CV_TRY(api_path("/api/v1/journey-runs/{}", {a.run}));
  core::Json answer = CV_TRY(send_call(ctx, Call::get(path)));
  std::vector<fs::path> written;
  if (a.evidence) {
    // Checked before anything is downloaded: the file list must fit in it.
    if (ctx.json) answer = CV_TRY(answer_object(std::move(answer)));
    // Downloads into the --evidence directory resolved against the working directory; `written`
    // holds the files it created.
    written = CV_TRY(download_run_evidence(ctx, a.run, answer, resolve_cwd_path(ctx, *a.evidence)));
  }
  // JSON output gains "evidence_files" only under --evidence, so a plain `run show` prints the
  // answer unchanged.
  if (ctx.json) {
    if (a.evidence) answer["evidence_files"] = path_texts(written);
    CV_TRY(print_json(ctx, answer));
    return 0;
  }
  CV_TRY(write_out_fmt(ctx, format_journey_run(answer)));
  CV_TRY(write_wrote_lines(ctx, written));
  return 0;
}

// The header reads like "checkout: passed in 1200 ms on r1". A missing duration shows 0, and a
// missing result or runner name shows whatever `cell_at` gives.
std::string try_report(const core::Json& answer) {
  std::string out = fmt::format("{}: {} in {} ms on {}\n", cell_at(answer, "journey"), cell_at(answer, "result"),
                                int64_or_zero(member(answer, "duration_ms")), cell_at(member(answer, "runner"), "name"));
  if (const core::Json& steps = member(answer, "steps"); steps.is_array()) {
    std::size_t number = 0;
    for (const core::Json& step : steps) {
      const std::string* result = string_at(step, "result");
      const std::string* name = string_at(step, "name");
      const std::string* error = string_at(step, "error");
      auto line = as_int64(member(step, "line"));
      out += core::shown_text(fmt::format("  {:02} {} {}{}{}{}", ++number, result ? *result : "-",
                                                         name ? *name : "", line ? fmt::format(" (line {})", *line) : "",
                                                         error ? ": " : "", error ? *error : ""));
      out += '\n';
    }
  }
  // The runner's texts reach the terminal by the one rule
  // (core::shown_text); its output keeps its lines.
  if (const std::string* message = string_at(answer, "message"))
    out += core::shown_text(*message) + "\n";
  // The output section appears only for a non-empty "output"; its trailing white space is trimmed
  // and its lines are kept.
  if (const std::string* output = string_at(answer, "output"); output && !output->empty()) {
    out += "--- output\n";
    append_shown_lines(out, core::trim_end_white_space(*output));
    out += '\n';
  }
  return out;
}

// The journey file's path and content are posted to the try endpoint together with the optional
// runner.
Exit journey_try(const journey_cmd::Try& a, CommandContext& ctx) {
  JourneyFile file = CV_TRY(load_journey_file(ctx, a.file));
  core::Json body{{"path", std::move(file.path)}, {"content", std::move(file.content)}};
  if (a.runner) body["runner"] = *a.runner;
  core::Json answer = CV_TRY(api_post(ctx.transport, "/api/v1/tools/journeys/try", std::move(body)));
  std::vector<fs::path> written;
  // Evidence is written under --out before anything is printed, so both outputs can list the
  // files.
  if (a.out) written = CV_TRY(write_try_evidence(resolve_cwd_path(ctx, *a.out), answer, decode_evidence_base64));
  if (ctx.json) {
    core::Json shown = CV_TRY(answer_object(answer));
    core::Json& evidence = shown["evidence"];  // added as null when missing
    if (evidence.is_array())
      for (core::Json& part : evidence)
        if (part.is_object()) {
          // Each evidence part loses its "data" and "text" in JSON output, leaving only what
          // describes it; the files written are listed under "files", an empty array without
          // --out.
          part.erase("data");
          part.erase("text");
        }
    shown["files"] = path_texts(written);
    CV_TRY(print_json(ctx, shown));
  } else {
    CV_TRY(write_out_fmt(ctx, try_report(answer)));
    CV_TRY(write_wrote_lines(ctx, written));
  }
  // The exit code comes from the journey's result in both output modes.
  return journey_result_exit_code(answer);
}

}  // namespace

// Explore and ImportChrome take their alternative by non-const reference so its contents can be
// moved into the called command.
Exit run_journey_command(JourneyCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const journey_cmd::List& a) {
            // The listing asks for every page of journeys, filtered by the status query parameter.
            return run_call(ctx, Call::get_all(path_with_query("/api/v1/journeys", {{"status", a.status}})),
                            table(table_views::journey_list));
          },
          [&](const journey_cmd::Show& a) -> Exit {
            return run_call(ctx, Call::get(CV_TRY(api_path("/api/v1/journeys/{}", {a.name}))), render_journey_show);
          },
          [&](const journey_cmd::Run& a) { return journey_run(a, ctx); },
          [&](const journey_cmd::Runs& a) { return journey_runs(a, ctx); },
          [&](const journey_cmd::RunShow& a) { return journey_run_show(a, ctx); },
          [&](const journey_cmd::Try& a) { return journey_try(a, ctx); },
          [&](journey_cmd::Explore& a) { return run_explore_command(std::move(a.command), ctx); },
          [&](journey_cmd::ImportChrome& a) { return run_journey_import_chrome(std::move(a), ctx); },
      },
      command);
}

}  // namespace cv::commands
