/*
 * Carries out each `connection` subcommand by turning its parsed arguments into HTTP calls on the
 * connections API and rendering the answer. run_connection_command visits the command variant.
 * Most branches build a path with connection_path or encode_path_segment, then pass a Call and a
 * renderer to run_call. Request bodies come from a JSON file resolved through the context, or from
 * standard input when cloud discovery is given "-". Only run makes several calls: it starts a run,
 * waits for the operation, then fetches and prints the newest run and derives the exit code from
 * both states.
 */
#include "cv-commands/cmds/connection.hpp"

#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_connection.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_values.hpp"

namespace cv::commands {

namespace {

// The path is resolved through the context before it is read, and a read or parse failure is
// returned as the Result's error.
core::Result<core::Json> read_input_file(CommandContext& ctx, const std::filesystem::path& file) {
  return read_json_file(resolve_cwd_path(ctx, file));
}

core::Result<core::Json> read_discovery_input(CommandContext& ctx, const std::string& file) {
  // Only the exact text "-" means standard input; "./-" is read as the file named "-", as the
  // tests check.
  if (file != "-") return read_input_file(ctx, file);
  auto text = ctx.stdin_reader->read_to_end();
  // A failed read and text that does not parse as one JSON value both give the same discovery
  // error; the tests show empty input and "{} {}" each ending with exit 1 and nothing sent.
  if (!text) return core::fail(cloud_discovery_input_error());
  auto value = core::read_json(*text);
  if (!value) return core::fail(cloud_discovery_input_error());
  return std::move(*value);
}

// The verb is captured as a pointer, so it must outlive the renderer; both callers pass string
// literals. cell_at prints "-" when the answer has no "name".
Render created_line(const char* verb) {
  return [verb](CommandContext& ctx, const core::Json& answer) {
    return render_done(ctx, answer, fmt::format("{} connection {}", verb, cell_at(answer, "name")));
  };
}

Exit run_connection(CommandContext& ctx, const std::string& base) {
  core::Json started = CV_TRY(send_call(ctx, Call::post(base + "/run", core::Json::object())));
  // With --no-wait only the started operation's id is printed (test: "op1"), and no further call
  // is made.
  if (ctx.no_wait) return finish(ctx, started, render_id_line);
  core::Json operation = CV_TRY(wait_for_operation(ctx, started));
  // Only the first item of this list is used, and it is treated as the newest run.
  core::Json runs = CV_TRY(send_call(ctx, Call::get(base + "/runs?limit=1")));
  // Stays null when the answer is not an object or "items" is missing, not an array or empty; JSON
  // mode then prints "null".
  core::Json newest;
  if (runs.is_object())
    if (auto it = runs.find("items"); it != runs.end() && it->is_array() && !it->empty()) newest = it->front();
  CV_TRY(render_connection_run(ctx, newest));
  // The newest run is printed before the exit code is chosen. Operation succeeded and run held
  // gives 3; operation failed and run applied gives 3; anything else gives 0.
  bool failed = core::text_member(operation, "state") == "failed";
  bool held = core::text_member(newest, "state") == "held";
  return static_cast<std::uint8_t>(failed || held ? 3 : 0);
}

Exit cloud_export(CommandContext& ctx, const std::string& base, const connection_cmd::CloudExport& a) {
  // A label without "=" fails here, so nothing is sent (exit 2 in the tests).
  auto labels = CV_TRY(parse_label_options(a.labels));
  // A missing change set is sent as JSON null, and empty label, input and measurement lists as {}
  // and [].
  core::Json body{{"layer_path", a.layer_path},
                  {"signal", a.signal},
                  {"change_set_id", a.change_set ? core::Json(*a.change_set) : core::Json(nullptr)},
                  {"measurements", core::strings_to_json_array(a.measurements)},
                  {"inputs", core::strings_to_json_array(a.inputs)},
                  {"labels", core::spec_string_map_to_json(labels)},
                  {"min_assurance", a.min_assurance}};
  return run_call(ctx, Call::post(base + "/grafana-cloud/export", body),
                  [](CommandContext& c, const core::Json& answer) {
                    // The comparison is case-sensitive: only "writer" names the Secret. "Writer"
                    // or a missing step names the Route, and missing fields print "-".
                    std::string drafted = core::text_member(answer, "step") == "writer"
                                              ? fmt::format("writer Secret {}", cell_at(answer, "secret"))
                                              : fmt::format("Route {}", cell_at(answer, "route"));
                    return render_done(c, answer,
                                       fmt::format("drafted the {} in change set {}; merge it, then run cloud-export "
                                                   "again for the next step",
                                                   drafted, cell_at(answer, "change_set_id")));
                  });
}

}  // namespace

// Splits each label at its first "="; a later key replaces an earlier one, and std::map keeps keys
// sorted. Examples: "a=b=c" gives a:"b=c", "k=" gives k:"", "=v" gives "":"v", and x=1 then x=2
// keeps x:"2".
core::Result<std::map<std::string, std::string>> parse_label_options(const std::vector<std::string>& labels) {
  std::map<std::string, std::string> out;
  for (const auto& label : labels) {
    auto eq = label.find('=');
    // The first label without "=" aborts the whole parse, and labels already split are dropped.
    if (eq == std::string::npos) return core::fail(label_option_error(label));
    out[label.substr(0, eq)] = label.substr(eq + 1);
  }
  return out;
}

// Inside each lambda, CV_TRY returns the error at once, so a bad name or file stops the command
// before any request is sent.
Exit run_connection_command(ConnectionCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const connection_cmd::List&) -> Exit {
            return run_call(ctx, Call::get("/api/v1/connections"), render_connection_list);
          },
          [&](const connection_cmd::Show& a) -> Exit {
            // connection_path encodes the name as one segment, so "team/a b" becomes team%2Fa%20b.
            return run_call(ctx, Call::get(CV_TRY(connection_path(a.connection))), render_connection_show);
          },
          [&](const connection_cmd::Create& a) -> Exit {
            // The file is read and parsed before any call; an invalid file exits 1 with nothing
            // sent.
            core::Json body = CV_TRY(read_input_file(ctx, a.file));
            return run_call(ctx, Call::post("/api/v1/connections", std::move(body)), created_line("created"));
          },
          [&](const connection_cmd::Update& a) -> Exit {
            // The path is checked before the file is read, so a bad connection name fails without
            // opening the file.
            auto path = CV_TRY(connection_path(a.connection));
            core::Json body = CV_TRY(read_input_file(ctx, a.file));
            return run_call(ctx, Call::patch(path, std::move(body)), created_line("updated"));
          },
          [&](const connection_cmd::Delete& a) -> Exit {
            // JSON mode prints a fixed {"ok":true} whatever the server answers, and the text line
            // uses the name as typed, not the encoded form.
            return run_call(ctx, Call::del(CV_TRY(connection_path(a.connection))),
                            fixed_json_line(core::Json{{"ok", true}}, "deleted connection " + a.connection));
          },
          [&](const connection_cmd::Runs& a) -> Exit {
            return run_call(ctx, Call::get(CV_TRY(connection_path(a.connection)) + "/runs"), render_connection_runs);
          },
          [&](const connection_cmd::Run& a) -> Exit { return run_connection(ctx, CV_TRY(connection_path(a.connection))); },
          [&](const connection_cmd::Apply& a) -> Exit {
            auto base = CV_TRY(connection_path(a.connection));
            // The run id is also encoded as one segment, so "r/1" becomes r%2F1.
            auto run = CV_TRY(encode_path_segment(a.run));
            return run_call(ctx, Call::post(fmt::format("{}/runs/{}/apply", base, run), core::Json::object()),
                            render_connection_run);
          },
          [&](const connection_cmd::Discard& a) -> Exit {
            auto base = CV_TRY(connection_path(a.connection));
            auto run = CV_TRY(encode_path_segment(a.run));
            return run_call(ctx, Call::post(fmt::format("{}/runs/{}/discard", base, run), core::Json::object()),
                            done_line("discarded run " + a.run));
          },
          [&](const connection_cmd::CloudSetup& a) -> Exit {
            return run_call(ctx, Call::get(CV_TRY(connection_path(a.connection)) + "/grafana-cloud"),
                            render_pretty_document);
          },
          [&](const connection_cmd::CloudDiscover& a) -> Exit {
            core::Json body = CV_TRY(read_discovery_input(ctx, a.file));
            // Discovery is not tied to one connection: it posts to the collection-level path.
            return run_call(ctx, Call::post("/api/v1/connections/grafana-cloud/discover", std::move(body)),
                            render_pretty_document);
          },
          [&](const connection_cmd::CloudManage& a) -> Exit {
            // done_line prints "<action>: done", and, per the tests, {"ok":true} in JSON mode even
            // when the answer body is empty.
            return run_call(ctx,
                            Call::post(CV_TRY(connection_path(a.connection)) + "/grafana-cloud/manage",
                                       {{"action", a.action}}),
                            done_line(a.action + ": done"));
          },
          [&](const connection_cmd::CloudExport& a) -> Exit {
            return cloud_export(ctx, CV_TRY(connection_path(a.connection)), a);
          },
      },
      command);
}

}  // namespace cv::commands
