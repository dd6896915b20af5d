/*
 * Runs the `secret` and `usage` command bodies. Each `run_*` function visits the parsed subcommand
 * and hands it to a handler that builds an encoded API path, sends one or more requests, and
 * renders the answer. `secret set` gets its value from `read_secret_value`, refuses an empty one,
 * and then either posts a new version or stages the value in a change set. `usage show` chains two
 * requests, first the agent and then its configuration, and merges them into one record.
 * `any_usage_error` lets `usage list` print first and still end with a failure code.
 */
#include "cv-commands/cmds/secret.hpp"

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_fleet.hpp"
#include "cv-commands/output/views_secret_journey.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/terminal.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

Exit secret_set(const secret_cmd::Set& a, CommandContext& ctx) {
  // The value is read before anything is sent, so an unreadable file or non-UTF-8 input ends the
  // command with no request.
  std::string value = CV_TRY(read_secret_value(ctx, a.name, a.from_file));
  // Emptiness is tested after trimming, so standard input of a lone "\n" is refused here as a
  // usage error (exit 2).
  if (value.empty()) return core::fail(usage_error_from_text("empty secret value"));
  // The comment is JSON null when -m is absent rather than omitted, so the body always carries
  // both keys, e.g. {"comment":null,"value":"s3cret"}.
  core::Json body{{"value", std::move(value)}, {"comment", a.message ? core::Json(*a.message) : core::Json(nullptr)}};
  if (a.change_set) {
    // Both segments are encoded, so a change set named "cs 7" becomes cs%207.
    auto path = CV_TRY(api_path("/api/v1/change-sets/{}/secrets/{}", {*a.change_set, a.name}));
    return run_call(ctx, Call::put(path, std::move(body)), [&](CommandContext& c, const core::Json& answer) {
      return render_secret_staged(c, answer, a.name, *a.change_set);
    });
  }
  // Without a change set, a new version is created in the versions collection; a name like
  // "db/pass" is encoded as db%2Fpass.
  auto path = CV_TRY(api_path("/api/v1/secrets/{}/versions", {a.name}));
  return run_call(ctx, Call::post(path, std::move(body)), [&](CommandContext& c, const core::Json& answer) {
    return render_secret_written(c, answer, a.name);
  });
}

Exit usage_show(const usage_cmd::Show& a, CommandContext& ctx) {
  auto agent_path = CV_TRY(api_path("/api/v1/agents/{}", {a.host}));
  core::Json agent = CV_TRY(send_call(ctx, Call::get(agent_path)));
  // The id comes from the server: it is encoded like any other segment, and
  // an agent without one is an error rather than a request elsewhere.
  const std::string agent_id = CV_TRY(answer_id(text_at(agent, "id")));
  // The second request uses the server's id, not the host name typed by the user.
  auto config_path = CV_TRY(api_path("/api/v1/agents/{}/config", {agent_id}));
  core::Json config = CV_TRY(send_call(ctx, Call::get(config_path)));
  core::Json collects = nullptr;
  // The configuration holds its document as a string that is parsed separately; non-string content
  // or text that does not parse leaves `collects` null instead of failing.
  if (const core::Json& content = member(config, "content"); content.is_string()) {
    auto document = core::read_json(content.get_ref<const std::string&>());
    // Only an object with a "usage" key counts, so {"other":1} collects nothing.
    if (document && document->is_object() && document->contains("usage")) collects = (*document)["usage"];
  }
  const core::Json& runner = member(agent, "runner");
  // Missing keys yield null here, so an agent without a host name or runner still gives a record,
  // with null fields.
  core::Json record{{"host", member(agent, "host_name")}, {"health", member(runner, "usage")}, {"collects", collects}};
  return finish(ctx, record, render_usage_show);
}

// An agent has an error only when runner.usage.error is present and not null; a missing level or
// an explicit null counts as none, and a non-array answer as no error.
bool any_usage_error(const core::Json& agents) {
  if (!agents.is_array()) return false;
  for (const auto& agent : agents)
    if (!member(member(member(agent, "runner"), "usage"), "error").is_null()) return true;
  return false;
}

}  // namespace

core::Result<std::string> read_secret_value(CommandContext& ctx, std::string_view name,
                                            const std::optional<std::filesystem::path>& from_file) {
  // The file's text is returned unchanged, with no trimming and no UTF-8 test; `cwd / path` leaves
  // an absolute path as it is.
  if (from_file) return read_text_file(ctx.cwd / *from_file);
  std::string text;
  if (ctx.stdin_is_terminal) {
    // The prompt goes to the error stream so that standard output carries only the result.
    write_err_line(ctx, fmt::format("value of {} (end with Ctrl-D):", name));
    // The guard lives until the end of this branch, so echo is suppressed for the whole read.
    core::EchoOff quiet;
    text = CV_TRY(ctx.stdin_reader->read_to_end());
  } else {
    text = CV_TRY(ctx.stdin_reader->read_to_end());
  }
  // Invalid bytes change under lossy conversion, so any difference rejects the input, e.g.
  // "\xff\n".
  if (core::utf8_lossy(text) != text) return core::fail("stream did not contain valid UTF-8");
  // At most one final line end is removed: "x y\r\n" gives "x y", and "v\n\n" gives "v\n".
  return std::string(core::trim_line_end(text));
}

Exit run_secret_command(SecretCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const secret_cmd::List& a) {
            std::optional<std::string> unset;
            // An unset flag leaves the value empty, and the parameter is then left out of the
            // query.
            if (a.unset) unset = "true";
            return run_call(ctx, Call::get(path_with_query("/api/v1/secrets", {{"owner", a.owner}, {"unset", unset}})),
                            table(table_views::secret_list));
          },
          [&](const secret_cmd::Show& a) -> Exit {
            return run_call(ctx, Call::get(CV_TRY(api_path("/api/v1/secrets/{}", {a.name}))), render_secret_show);
          },
          [&](const secret_cmd::Set& a) { return secret_set(a, ctx); },
          [&](const secret_cmd::Disable& a) -> Exit {
            auto path = CV_TRY(api_path("/api/v1/secrets/{}/versions/{}/disable", {a.name, std::to_string(a.version)}));
            // The line is built before the call and captured by value, so the renderer does not
            // depend on `a`.
            std::string line = fmt::format("{}: version {} disabled", a.name, a.version);
            return run_call(ctx, Call::post(path, core::Json::object()), [line](CommandContext& c, const core::Json& answer) {
              // JSON output shows the server's answer; otherwise the fixed line is printed
              // whatever the answer holds.
              return c.json ? print_json(c, answer) : write_out_line(c, line);
            });
          },
          [&](const secret_cmd::Deliveries& a) -> Exit {
            auto path = CV_TRY(api_path("/api/v1/secrets/{}/deliveries", {a.name}));
            // `get_all` follows next_cursor page by page until it is null and merges the items.
            return run_call(ctx, Call::get_all(path), table(table_views::secret_deliveries));
          },
      },
      command);
}

Exit run_usage_command(UsageCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const usage_cmd::List&) -> Exit {
            core::Json answer = CV_TRY(send_call(ctx, Call::get(path_with_query("/api/v1/agents", {{"kind", "corvane-agent"}}))));
            // `any_usage_error` is given after the renderer, so the list is printed first and a
            // reported error then ends the command with exit 3.
            return finish(ctx, select_usage_agents(answer), render_usage_list, any_usage_error);
          },
          [&](const usage_cmd::Show& a) { return usage_show(a, ctx); },
      },
      command);
}

}  // namespace cv::commands
