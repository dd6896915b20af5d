/*
 * Waits for a server operation to reach a final state, and picks one agent from a host.
 * wait_for_operation loops: it returns once the state is "succeeded" or "failed". Otherwise it
 * prints a progress line to stderr when that line changes, sleeps the poll interval through the
 * transport's sleeper, and GETs the operation again. resolve_host_agent reads the host through
 * read_host_agents, filters its agents with agent_kinds_from_json, and accepts exactly one.
 */
#include "cv-commands/cmds/operations.hpp"

#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/cmds/body.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

using core::Json;

// The server's kind and state are shown by the one rule (core::shown_text):
// the line goes to the terminal.
std::string progress_line(const Json& op) {
  // A missing kind shows as "operation". Kind "backup", state "running" and progress 0.5 give
  // "backup running: 50%", and a non-numeric progress is left out.
  std::string kind = core::shown_text(core::text_member(op, "kind").value_or("operation"));
  std::string state = core::shown_text(core::text_member(op, "state").value_or(""));
  if (op.is_object())
    if (auto it = op.find("progress"); it != op.end() && it->is_number())
      return fmt::format("{} {}: {:.0f}%", kind, state, it->get<double>() * 100.0);
  return fmt::format("{} {}", kind, state);
}

}  // namespace

core::Result<Json> wait_for_operation(CommandContext& ctx, const Json& started) {
  std::optional<std::string> id = core::text_member(started, "id");
  // A start answer without a string id fails at once, showing the answer as compact JSON.
  if (!id) return core::failf("no operation id in {}", core::shown_text(core::json_compact(started)));
  Json current = started;
  std::string last_line;
  std::string path;  // made when the first poll is due
  for (;;) {
    std::optional<std::string> state = core::text_member(current, "state");
    // A final state in the start answer returns it with no request. Any other or missing state
    // keeps polling, with no limit on rounds.
    if (state == "succeeded" || state == "failed") return current;
    // The path is built once, at the first poll, and reused for every later GET.
    if (path.empty()) {
      // An id of "", "." or ".." would poll the collection, which never
      // reaches a final state.
      const std::string op = CV_TRY(answer_id(std::move(*id)));
      path = CV_TRY(api_path("/api/v1/operations/{}", {op}));
    }
    std::string line = progress_line(current);
    // An unchanged line is not repeated, so a stalled operation prints only once.
    if (line != last_line) {
      write_err_line(ctx, line);
      last_line = std::move(line);
    }
    // The sleep comes before each GET, the first one included.
    ctx.transport->sleeper().sleep(ctx.poll_interval);
    current = CV_TRY(api_get(ctx.transport, path));
  }
}

core::Result<HostAgents> read_host_agents(CommandContext& ctx, std::string_view host) {
  std::string path = CV_TRY(api_path("/api/v1/hosts/{}", {host}));
  // Agents are copied only from an "agents" array in an object answer; otherwise the list stays
  // empty and the host is still returned.
  HostAgents read{CV_TRY(api_get(ctx.transport, path)), {}};
  if (read.host.is_object())
    if (auto it = read.host.find("agents"); it != read.host.end() && it->is_array())
      read.agents.assign(it->begin(), it->end());
  return read;
}

core::Result<Json> resolve_host_agent(CommandContext& ctx, std::string_view host, std::optional<AgentKind> agent_kind) {
  std::optional<std::string_view> kind;
  if (agent_kind) kind = value_name(*agent_kind);
  HostAgents read = CV_TRY(read_host_agents(ctx, host));
  std::vector<Json> matches = agent_kinds_from_json(std::move(read.agents), agent_kind);
  // Exactly one match is the only success.
  if (matches.size() == 1) return std::move(matches.front());
  if (matches.empty()) {
    if (kind) return core::failf("host {} has no {} agent", host, *kind);
    return core::failf("host {} has no agents", host);
  }
  // Several matches of a named kind is a plain failure, while several without a kind is a usage
  // error that points to --kind.
  if (kind) return core::failf("host {} has several {} agents", host, *kind);
  return core::fail(usage_error_from_text(fmt::format("host {} has several agents; give --kind", host)));
}

}  // namespace cv::commands
