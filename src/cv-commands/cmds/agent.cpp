/*
 * Turns each parsed `agent` subcommand into REST calls on one agent instance of a host and hands
 * the answers to renderers or tables. Every branch except enroll first resolves the host's agent
 * record through find_target. find_target derives the instance's base path from the record's id,
 * so the host lookup always comes before any agent request, and a record that fails there sends
 * nothing more. Most branches are a single run_call. Tap starts a tap and then polls its pages
 * with an advancing cursor until the server reports it done. Diagnostics requests, lists or
 * downloads Elastic Agent bundles, and a downloaded bundle never replaces a file whose name the
 * server chose.
 */
#include "cv-commands/cmds/agent.hpp"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/closures.hpp"
#include "cv-commands/cmds/enroll.hpp"
#include "cv-commands/cmds/fleet_helpers.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_fleet.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

namespace {

/// The agent instance a subcommand acts on: its record, base path and the
/// kind word of confirmations.
struct Target {
  core::Json record;
  // Path of the instance, already encoded, to which each subcommand appends its own suffix such as
  // "/restart" or "/taps".
  std::string base;
  // Text of the record's "kind" cell; it is used only inside confirmation lines such as "approved
  // vector agent on web1".
  std::string kind;
};

// Resolves the record of ref.host, with ref.kind choosing among its agents, and then the base
// path. CV_TRY returns at the first failure, so a record with no usable id stops the command
// before any request on the agent.
core::Result<Target> find_target(CommandContext& ctx, const AgentRef& ref) {
  core::Json record = CV_TRY(resolve_host_agent(ctx, ref.host, ref.kind));
  std::string base = CV_TRY(agent_base_path(record));
  std::string kind = cell_at(record, "kind");
  return Target{std::move(record), std::move(base), std::move(kind)};
}

// An empty map gives {} here, which is what the approve and action tests expect in the body when
// no pairs are given.
core::Json key_value_object(const std::map<std::string, std::string>& pairs) {
  return core::spec_string_map_to_json(pairs);
}

// Exact, case-sensitive comparison: a missing state, null, "pending" or "Done" are all not done,
// and the live test expects exit 3 for each of them.
bool state_is_done(const core::Json& answer) { return core::text_member(answer, "state") == "done"; }

// An elastic agent has no log resource here: its components table is read instead and --level is
// ignored. Every other kind reads "/logs".
Exit run_logs(CommandContext& ctx, const agent_cmd::Logs& a) {
  Target t = CV_TRY(find_target(ctx, a.agent));
  if (core::text_member(t.record, "kind") == "elastic-agent")
    return run_call(ctx, Call::get(t.base + "/components"), table(table_views::agent_units));
  // The level is upper-cased into the query, so "warn" becomes "?level=WARN". With no level the
  // tests show a bare "/logs" path with no query at all.
  auto path = path_with_query(t.base + "/logs", {{"level", optional_text_to_upper(a.level)}});
  return run_call(ctx, Call::get(path), table(table_views::agent_logs));
}

// ---- tap ----------------------------------------------------------------------

core::Json tap_request(const agent_cmd::Tap& a) {
  // Body of the tap start. max_events becomes JSON null when it is not given. With no options the
  // tap test sees interval_ms 500, limit 5 and seconds 10.
  return core::Json{{"inputs", core::strings_to_json_array(a.inputs)},
                    {"interval_ms", a.interval_ms},
                    {"limit", a.limit},
                    {"max_events", a.max_events ? core::Json(*a.max_events) : core::Json(nullptr)},
                    {"outputs", core::strings_to_json_array(a.outputs)},
                    {"seconds", a.seconds}};
}

/// Prints a page's events and says how many there were; standard output is
/// flushed so that events show as they come.
core::Result<std::size_t> print_tap_page(CommandContext& ctx, const core::Json& page) {
  // A page without an events array prints nothing and returns 0, and run_tap's done branch reads 0
  // as the end.
  const core::Json& events = member(page, "events");
  if (!events.is_array()) return 0;
  for (const core::Json& element : events) {
    // An element without an "event" member yields null: the test's {"other":1} element prints
    // "null".
    const core::Json& event = member(element, "event");
    // JSON output prints the whole event member, meta included. Text output prints only its inner
    // "event", compacted to one line and escaped for display.
    if (ctx.json) CV_TRY(print_json_line(ctx, event));
    else CV_TRY(write_out_line(ctx, core::shown_text(core::json_compact(member(event, "event")))));
  }
  CV_TRY(flush_out(ctx));
  // Counts every element of the array, even those without an event, so a page of only such
  // elements still counts as having printed something.
  return events.size();
}

// Starts a tap with one POST, then polls GET "?after=cursor" on the tap's own path. Each page is
// printed before its state is judged, so the events of a failed page still reach the output.
Exit run_tap(CommandContext& ctx, const agent_cmd::Tap& a) {
  Target t = CV_TRY(find_target(ctx, a.agent));
  const std::string taps = t.base + "/taps";
  core::Json started = CV_TRY(send_call(ctx, Call::post(taps, tap_request(a))));
  auto id = core::text_member(started, "id");
  // An empty or missing id leaves nothing to poll. The start POST has already been sent at this
  // point.
  if (!id || id->empty()) return core::fail("the tap was started without an id; nothing to poll");
  // answer_id refuses ids that cannot stand in a path, such as "." or "..". The checked id is then
  // encoded as one segment, so "t/1" polls "taps/t%2F1".
  const std::string checked_id = CV_TRY(answer_id(*id));
  const std::string tap_path = taps + "/" + CV_TRY(api_path("{}", {checked_id}));
  std::int64_t cursor = 0;
  while (true) {
    // The cursor as sent with this page's request, kept to tell whether the page moved it.
    const std::int64_t sent = cursor;
    core::Json page = CV_TRY(send_call(ctx, Call::get(fmt::format("{}?after={}", tap_path, sent))));
    std::size_t printed = CV_TRY(print_tap_page(ctx, page));
    const core::Json& next = member(page, "next");
    // Only an integral "next" moves the cursor. An unsigned value above INT64_MAX, a missing
    // "next" or a non-number leaves it at the value just sent.
    if (next.is_number_unsigned()) {
      if (next.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) cursor = next.get<std::int64_t>();
    } else if (next.is_number_integer()) {
      cursor = next.get<std::int64_t>();
    }
    auto state = core::text_member(page, "state");
    // In the tap test, a done page with next 19 after cursor 17 is polled again at once with
    // after=19, and the empty done page that follows ends the tap with exit 0.
    if (state == "done") {
      // A full page is followed at once by the next one; a page whose cursor
      // did not move would only come back again, so it ends the tap too.
      if (printed == 0 || cursor == sent) return 0;
      continue;
    }
    // Waiting states pause one second through the transport's sleeper, and the tests read the
    // pauses recorded there.
    if (state == "queued" || state == "running") {
      ctx.transport->sleeper().sleep(std::chrono::seconds(1));
      continue;
    }
    // Any other state, or none, fails with exit 1. The state and error are escaped for display,
    // and "?" and "the tap did not run" are used when they are absent.
    return core::failf("tap {}: {}", core::shown_text(state.value_or("?")),
                       core::shown_text(core::text_member(page, "error").value_or("the tap did not run")));
  }
}

// ---- diagnostics -----------------------------------------------------------------

/// The bundle's file name: `--out`, else the last element of the server's
/// "file_name" when it is a plain name (one that would make a hidden or
/// deceptive file is refused), else the fixed default.
core::Result<std::filesystem::path> bundle_file_name(const std::optional<std::filesystem::path>& out,
                                                     const core::Json& entry) {
  // A path given with --out is taken as it is, with no check on the name.
  if (out) return *out;
  if (auto name = core::text_member(entry, "file_name")) {
    // answer_file_name yields an error for a refused name: the tests show hidden names, names
    // holding a NUL and names with characters that do not show as they are. An empty value falls
    // through to the default name.
    auto last = answer_file_name(*name);
    // The refusal stops the command before the bundle request is made.
    if (!last) return core::failf("{} (choose the file with --out)", last.error().message());
    if (*last) return std::filesystem::path(std::move(**last));
  }
  return std::filesystem::path("elastic-agent-diagnostics.zip");
}

/// The bundle's path as messages show it: the name may be the server's.
std::string shown_bundle_path(const std::filesystem::path& file) {
  // utf8_lossy makes a path that is not valid UTF-8 printable, and shown_text then escapes its
  // control characters.
  return core::shown_text(core::utf8_lossy(file.string()));
}

/// A name the user did not choose never replaces a file: the server could
/// otherwise name any file of the working directory (".bashrc").
core::Status refuse_existing_file(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as existing. If the
  // status cannot be read, the error code makes it count as absent.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  return core::failf("{} already exists; it is not replaced (choose the file with --out)", shown_bundle_path(file));
}

// Each branch resolves the host's elastic-agent record, so a host without one fails in the lookup
// with no further request.
Exit run_diagnostics(CommandContext& ctx, const AgentDiagnosticsCommand& command) {
  return std::visit(
      Overloaded{
          [&](const agent_diagnostics_cmd::Request& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, AgentRef{a.host, AgentKind::ElasticAgent}));
            core::Json data = core::Json::object();
            // --cpu adds additional_metrics ["CPU"]; without it, data stays the empty object {}.
            if (a.cpu) data["additional_metrics"] = core::Json::array({"CPU"});
            core::Json body{{"data", data}, {"type", "REQUEST_DIAGNOSTICS"}};
            return run_call(ctx, Call::post(t.base + "/actions", body),
                            [&a](CommandContext& c, const core::Json& answer) {
                              return render_diagnostics_requested(c, answer, a.host);
                            });
          },
          [&](const agent_diagnostics_cmd::List& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, AgentRef{a.host, AgentKind::ElasticAgent}));
            return run_call(ctx, Call::get(t.base + "/diagnostics"), table(table_views::diagnostics_list));
          },
          [&](const agent_diagnostics_cmd::Download& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, AgentRef{a.host, AgentKind::ElasticAgent}));
            // The listing is read first, to find the entry for the action and the file name the
            // server gives it.
            core::Json list = CV_TRY(send_call(ctx, Call::get(t.base + "/diagnostics")));
            const core::Json* entry = nullptr;
            const core::Json& items = member(list, "items");
            if (items.is_array())
              for (const core::Json& item : items)
                if (match_action_id(item, a.action)) {
                  entry = &item;
                  break;
                }
            if (!entry)
              return core::fail(usage_error_from_text(fmt::format("no diagnostics request {} on {}", a.action, a.host)));
            // A relative name is resolved against the context's working directory, which the tests
            // show as {dir}/b.zip.
            std::filesystem::path file = resolve_cwd_path(ctx, CV_TRY(bundle_file_name(a.out, *entry)));
            // Before the download, which the server records as a delivery.
            if (!a.out) CV_TRY(refuse_existing_file(file));
            // The action id is query-encoded into the path, so "x 1" becomes "x%201".
            std::string bytes = CV_TRY(api_request_bytes(
                ctx.transport, fmt::format("{}/diagnostics/{}/bundle", t.base, encode_query_value(a.action))));
            // The bundle carries the host's secrets: owner-only, and never a
            // half-written file. Its directory must exist: only the file is
            // the command's to make.
            // A server-named file made meanwhile is kept as well: the rename
            // itself refuses to replace.
            auto written = core::replace_file_flushed(
                file, bytes, core::ReplaceOptions{.mode = 0600, .create_parents = false, .keep_existing = !a.out});
            // If the write fails without --out and a file now stands at the name, the same
            // "already exists" refusal is reported as before the download.
            if (!written && !a.out) CV_TRY(refuse_existing_file(file));
            // Any other failure names the escaped path together with the system's error, for
            // example a missing directory for --out.
            if (!written) return core::fail(writing_file_error(shown_bundle_path(file), written.error()));
            // Reports the absolute path and the byte count; text output shows them as "wrote PATH
            // (N bytes)".
            core::Json result{{"file", core::utf8_lossy(file.string())}, {"size", bytes.size()}};
            return finish(ctx, result, render_diagnostics_downloaded);
          },
      },
      command);
}

}  // namespace

// answer_id refuses ids such as "." before api_path encodes the id, so the id "a 1" gives
// "/api/v1/agents/a%201".
core::Result<std::string> agent_base_path(const core::Json& record) {
  auto id = core::text_member(record, "id");
  if (!id || id->empty()) return core::fail("the agent record has no id; nothing was sent");
  const std::string checked_id = CV_TRY(answer_id(*id));
  return api_path("/api/v1/agents/{}", {checked_id});
}

// Visits the parsed subcommand variant. Each lambda returns the Exit code of its one request, or
// the failure of the lookup.
Exit run_agent_command(AgentCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const agent_cmd::Show& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            return run_call(ctx, Call::get(t.base), render_agent_show);
          },
          [&](const agent_cmd::Config& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // --served takes precedence over --applied; with neither flag, the desired
            // configuration is asked for.
            const char* which = a.served ? "served" : a.applied ? "applied" : "desired";
            return run_call(ctx, Call::get(fmt::format("{}/config?which={}", t.base, which)), render_agent_config);
          },
          [&](const agent_cmd::Pipeline& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // The parameters are sent in this order; the tests' defaults give
            // which=applied&measure=received&minutes=15.
            auto path = path_with_query(t.base + "/pipeline", {{"which", a.which},
                                                               {"measure", a.measure},
                                                               {"minutes", std::to_string(a.minutes)}});
            return run_call(ctx, Call::get(path), render_agent_pipeline);
          },
          [&](const agent_cmd::Live& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // The predicate flags an answer that is not done. The live test shows such an answer
            // is still printed and ends with exit 3.
            return run_call(ctx, Call::get(t.base + "/live"), render_agent_live,
                            [](const core::Json& answer) { return !state_is_done(answer); });
          },
          [&](const agent_cmd::Tap& a) { return run_tap(ctx, a); },
          [&](const agent_cmd::Restart& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            return run_call(ctx, Call::post(t.base + "/restart", core::Json::object()), render_restart_requested);
          },
          [&](const agent_cmd::Logs& a) { return run_logs(ctx, a); },
          [&](const agent_cmd::Events& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            return run_call(ctx, Call::get(t.base + "/events"), table(table_views::agent_events));
          },
          [&](const agent_cmd::Approve& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // A malformed label fails after the host lookup and before the POST, which the tests
            // show as exit 2.
            auto labels = CV_TRY(parse_key_value_pairs(a.labels));
            return run_call(ctx, Call::post(t.base + "/approve", {{"labels", key_value_object(labels)}}),
                            action_line(fmt::format("approved {} agent on {}", t.kind, a.agent.host)));
          },
          [&](const agent_cmd::Quarantine& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            return run_call(ctx, Call::post(t.base + "/quarantine", {{"reason", a.reason}}),
                            action_line(fmt::format("quarantined {} agent on {}", t.kind, a.agent.host)));
          },
          [&](const agent_cmd::Release& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // Release is a DELETE on the quarantine subresource, not on the agent itself.
            return run_call(ctx, Call::del(t.base + "/quarantine"),
                            action_line(fmt::format("released {} agent on {}", t.kind, a.agent.host)));
          },
          [&](const agent_cmd::Action& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            auto data = CV_TRY(parse_key_value_pairs(a.data));
            // The action type is upper-cased, so "settings" is sent as "SETTINGS".
            core::Json body{{"data", key_value_object(data)}, {"type", core::utf8_to_upper(a.action)}};
            return run_call(ctx, Call::post(t.base + "/actions", body), render_action_queued);
          },
          [&](const agent_cmd::Diagnostics& a) { return run_diagnostics(ctx, a.command); },
          [&](const agent_cmd::RevokeCredential& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            return run_call(
                ctx, Call::post(t.base + "/revoke-credential", core::Json::object()),
                action_line(fmt::format("revoked the credential of the {} agent on {}", t.kind, a.agent.host)));
          },
          [&](const agent_cmd::Forget& a) -> Exit {
            Target t = CV_TRY(find_target(ctx, a.agent));
            // A DELETE on the agent resource itself. The id check in agent_base_path keeps this
            // request off the bare collection path.
            return run_call(ctx, Call::del(t.base),
                            action_line(fmt::format("forgot the {} agent on {}", t.kind, a.agent.host)));
          },
          [&](const agent_cmd::Enroll& a) -> Exit {
            // Enrollment makes no host lookup, and its success exits 0.
            CV_TRY(enroll_agent(ctx, a.args));
            return 0;
          },
      },
      command);
}

}  // namespace cv::commands
