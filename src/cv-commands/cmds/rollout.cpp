/*
 * Runs the rollout and pin subcommands. run_rollout_command and run_pin_command dispatch each
 * command variant with std::visit to REST calls under /api/v1/rollouts or /api/v1/pins, and
 * run_call prints each answer with a matching renderer. Starting a rollout without --to first asks
 * for the latest spec revision. Creating a pin merges a target into the request body, chosen
 * either from a selector with kinds or from a host's agent. Waiting polls one rollout at the poll
 * interval and writes a progress line to the error stream whenever it changes, until the rollout
 * reaches a terminal state.
 */
#include "cv-commands/cmds/rollout.hpp"

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/cmds/revisions.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/kinds.hpp"

namespace cv::commands {

namespace {

// The result is compared exactly below, so "Halted" or "complete" do not end a wait.
std::string state_text(const core::Json& rollout) { return text_at(rollout, "state"); }

Exit rollout_start(const rollout_cmd::Start& a, CommandContext& ctx) {
  // --to wins. Without it, one GET of the latest revision comes first, and if that fails the
  // command returns before anything is posted.
  std::int64_t to = a.to ? *a.to : CV_TRY(get_latest_revision(ctx));
  // policy is always present in the body, as null when --policy is absent.
  core::Json body{{"agent_kind", core::agent_kind_text(a.kind)},
                  {"to_revision", to},
                  {"policy", a.policy ? core::Json(*a.policy) : core::Json(nullptr)}};
  return run_call(ctx, Call::post("/api/v1/rollouts", std::move(body)), render_rollout_started);
}

// A pin of agents chosen by selector and kinds, or of the one agent of a host.
core::Result<core::Json> pin_target(const pin_cmd::Create& a, CommandContext& ctx) {
  // --kind is checked before the selector is parsed, so a selector pin without a kind reports the
  // missing kind even when the selector is also invalid.
  if (a.selector && !a.agent) {
    if (a.kind.empty()) return core::fail(usage_error_from_text("a selector pin needs --kind"));
    core::Selector selector = CV_TRY(parse_selector_arg(*a.selector));
    core::Json kinds = core::Json::array();
    for (const auto& name : core::agent_kind_names(a.kind)) kinds.push_back(name);
    return core::Json{{"selector", core::selector_to_json(selector)}, {"agent_kinds", std::move(kinds)}};
  }
  if (a.agent && !a.selector) {
    // An agent pin hands at most one kind to resolve_host_agent, and only the "id" of the agent it
    // returns goes into the body.
    if (a.kind.size() > 1) return core::fail(usage_error_from_text("an agent pin takes one --kind"));
    std::optional<AgentKind> kind;
    if (!a.kind.empty()) kind = a.kind.front();
    core::Json agent = CV_TRY(resolve_host_agent(ctx, *a.agent, kind));
    return core::Json{{"agent_id", member(agent, "id")}};
  }
  // Both --selector and --agent, or neither, end up here.
  return core::fail(usage_error_from_text("give --selector with --kind, or --agent HOST"));
}

Exit pin_create(const pin_cmd::Create& a, CommandContext& ctx) {
  // --from and --until are passed on as the text given, or as null when absent.
  core::Json body{{"revision", a.revision},
                  {"reason", a.reason},
                  {"starts_at", a.from ? core::Json(*a.from) : core::Json(nullptr)},
                  {"expires_at", a.until ? core::Json(*a.until) : core::Json(nullptr)}};
  // The target keys are added only once pin_target has succeeded, so a usage error or a failed
  // host lookup posts nothing.
  body.update(CV_TRY(pin_target(a, ctx)));
  return run_call(ctx, Call::post("/api/v1/pins", std::move(body)), render_pin_created);
}

}  // namespace

std::string rollout_progress_line(const core::Json& rollout) {
  const std::string number = compact_at(rollout, "number");
  const std::string state = shown_at(rollout, "state");
  const core::Json& stages = member(rollout, "stages");
  const auto current = as_int64(member(rollout, "current_stage"));
  // The stage part needs an integer index in [0, size) of a stages array. The >= 0 test comes
  // before the unsigned cast, so -1 cannot wrap to a large index. For example, current_stage 1
  // with one stage fails the bound and gives "RO-7 running".
  if (current && *current >= 0 && stages.is_array() && static_cast<std::uint64_t>(*current) < stages.size()) {
    const core::Json& stage = stages[static_cast<std::size_t>(*current)];
    return fmt::format("RO-{} {}: stage {} {} {}/{}", number, state, cell_at(stage, "name"), cell_at(stage, "state"),
                       int64_or_zero(member(stage, "agents_applied")), int64_or_zero(member(stage, "agents_total")));
  }
  return fmt::format("RO-{} {}", number, state);
}

Exit wait_for_rollout(CommandContext& ctx, std::string_view rollout) {
  // The id is checked before the first request, so an empty one sends nothing.
  const std::string path = CV_TRY(rollout_path(rollout));
  // last_line starts empty, so the first progress line is always written.
  std::string last_line;
  while (true) {
    // A failed request ends the wait with that error through CV_TRY.
    core::Json answer = CV_TRY(send_call(ctx, Call::get(path)));
    std::string line = rollout_progress_line(answer);
    if (line != last_line) {
      write_err_line(ctx, line);
      last_line = std::move(line);
    }
    const std::string state = state_text(answer);
    if (state == "completed") return finish(ctx, answer, render_rollout_show);
    // halted and aborted print the rollout and then exit 3. If printing fails, that error is
    // returned instead.
    if (state == "halted" || state == "aborted") {
      CV_TRY(render_rollout_show(ctx, answer));
      return 3;
    }
    // The sleep comes only after a non-terminal answer, so n polls give n - 1 sleeps.
    ctx.transport->sleeper().sleep(ctx.poll_interval);
  }
}

Exit post_rollout_action(CommandContext& ctx, std::string_view rollout, const std::optional<std::string>& reason,
                         std::string_view action) {
  // The action becomes the last path segment after the checked rollout path, as in
  // /api/v1/rollouts/4/pause.
  const std::string path = CV_TRY(rollout_path(rollout)) + "/" + std::string(action);
  return run_call(ctx, Call::post(path, {{"reason", reason ? core::Json(*reason) : core::Json(nullptr)}}),
                  render_rollout_state);
}

Exit run_rollout_command(RolloutCommand command, CommandContext& ctx) {
  auto act = [&](const RolloutAct& a, std::string_view action) { return post_rollout_action(ctx, a.ro, a.reason, action); };
  return std::visit(
      Overloaded{
          [&](const rollout_cmd::List& a) {
            // get_all reads every page. A state of none leaves the state query out.
            return run_call(ctx, Call::get_all(path_with_query("/api/v1/rollouts", {{"state", a.state}})),
                            render_rollout_list);
          },
          [&](const rollout_cmd::Show& a) -> Exit {
            // CV_TRY inside this lambda returns from the lambda itself, which is why the return
            // type is Exit.
            return run_call(ctx, Call::get(CV_TRY(rollout_path(a.ro))), render_rollout_show);
          },
          [&](const rollout_cmd::Start& a) { return rollout_start(a, ctx); },
          [&](const rollout_cmd::Pause& a) { return act(a.act, "pause"); },
          [&](const rollout_cmd::Resume& a) { return act(a.act, "resume"); },
          [&](const rollout_cmd::Advance& a) { return act(a.act, "advance"); },
          [&](const rollout_cmd::Abort& a) { return act(a.act, "abort"); },
          [&](const rollout_cmd::Approve& a) { return act(a.act, "approve"); },
          [&](const rollout_cmd::StartStage& a) { return act(a.act, "start-stage"); },
          [&](const rollout_cmd::Wait& a) { return wait_for_rollout(ctx, a.ro); },
      },
      command);
}

Exit run_pin_command(PinCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const pin_cmd::List&) { return run_call(ctx, Call::get("/api/v1/pins"), render_pin_list); },
          [&](const pin_cmd::Create& a) { return pin_create(a, ctx); },
          [&](const pin_cmd::Delete& a) -> Exit {
            // The id is encoded into the path ("p/1" gives p%2F1), and an empty id is refused
            // before any request.
            auto path = CV_TRY(api_path("/api/v1/pins/{}", {a.id}));
            // The printed result is built from the id alone: the text "deleted pin {id}", or
            // {"deleted": id} in JSON, whatever the server answers.
            return run_call(ctx, Call::del(path), fixed_json_line({{"deleted", a.id}}, fmt::format("deleted pin {}", a.id)));
          },
      },
      command);
}

}  // namespace cv::commands
