/*
 * Builds the `rollout` and `pin` subcommand tables, each a function-local static built on first
 * use. Each entry pairs a subcommand name and help line with one of three things: its own record,
 * a record stored into a member of the alternative, or no arguments at all. It maps that entry to
 * one alternative of RolloutCommand or PinCommand. The same table both declares the subcommands on
 * a command and reads the chosen one back.
 */
#include "cv-commands/grammar/rollout.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// One record serves the six steering actions: the `ro` positional is required and --reason is
// optional. Pause, resume, advance, abort, approve and start-stage each store it in their act
// member.
const cli::Record<RolloutAct>& rollout_act() {
  static const cli::Record<RolloutAct> r("RolloutAct", {
                                                           bind(&RolloutAct::ro, Arg::positional("ro")),
                                                           bind(&RolloutAct::reason, Arg::option("reason")),
                                                       });
  return r;
}

// Entries are listed in the order of the RolloutCommand alternatives. For `rollout pause RO-7`,
// the pause entry reads RolloutAct{"RO-7", no reason} and stores it as Pause::act.
const cli::Subcommands<RolloutCommand>& rollout_subcommands() {
  using namespace rollout_cmd;
  using E = RolloutCommand;
  static const cli::Record<List> list("List", {bind(&List::state, Arg::option("state"))});
  static const cli::Record<Show> show("Show", {bind(&Show::ro, Arg::positional("ro"))});
  // kind is a required positional; --to reads as a signed 64-bit number and --policy as text.
  static const cli::Record<Start> start("Start", {
                                                     bind(&Start::kind, Arg::positional("kind")),
                                                     bind(&Start::to, Arg::option("to")),
                                                     bind(&Start::policy, Arg::option("policy")),
                                                 });
  static const cli::Record<Wait> wait("Wait", {bind(&Wait::ro, Arg::positional("ro"))});
  static const cli::Subcommands<RolloutCommand> s({
      cli::record_variant<E>("list", "Rollouts", list),
      cli::record_variant<E>("show", "Stages with agents and guardrail values", show),
      cli::record_variant<E>("start", "Start a rollout (default: to the latest revision)", start),
      cli::wrapping<E, Pause>("pause", "Pause a rollout", &Pause::act, rollout_act()),
      cli::wrapping<E, Resume>("resume", "Resume a paused or halted rollout", &Resume::act, rollout_act()),
      cli::wrapping<E, Advance>("advance", "Advance to the next stage", &Advance::act, rollout_act()),
      cli::wrapping<E, Abort>("abort", "Abort a rollout", &Abort::act, rollout_act()),
      cli::wrapping<E, Approve>("approve", "Approve the next stage of a rollout whose policy asks for an approval",
                                &Approve::act, rollout_act()),
      cli::wrapping<E, StartStage>("start-stage", "Start the next stage now, outside its windows (--reason required)",
                                   &StartStage::act, rollout_act()),
      cli::record_variant<E>("wait", "Wait until the rollout completes (exit 0), halts or is aborted (exit 3)", wait),
  });
  return s;
}

const cli::Subcommands<PinCommand>& pin_subcommands() {
  using namespace pin_cmd;
  // --selector and --agent exclude each other, in either order. --kind repeats without comma
  // splitting, and --revision and --reason must be given.
  static const cli::Record<Create> create(
      "Create", {
                    bind(&Create::revision, Arg::option("revision")),
                    bind(&Create::selector, Arg::option("selector").conflicts_with("agent")),
                    bind(&Create::kind, Arg::option("kind")),
                    bind(&Create::agent, Arg::option("agent").help("Pin one agent (host name)")),
                    bind(&Create::reason, Arg::option("reason")),
                    bind(&Create::from, Arg::option("from").help("Start time (RFC 3339)")),
                    bind(&Create::until, Arg::option("until").help("End time (RFC 3339)")),
                });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::id, Arg::positional("id"))});
  // List has no fields, so it is a unit entry that reads no arguments.
  static const cli::Subcommands<PinCommand> s({
      cli::unit<PinCommand, List>("list", "Pins, including scheduled ones"),
      cli::record_variant<PinCommand>("create", "Pin agents to a revision", create),
      cli::record_variant<PinCommand>("delete", "Remove a pin; its agents follow the release again", del),
  });
  return s;
}

}  // namespace

// Each declare/read pair uses the same static table, so both agree on names and order.
void declare_rollout_command(cli::Command& cmd) { rollout_subcommands().declare(cmd); }
cli::ReadResult<RolloutCommand> read_rollout_command(const cli::ArgMatches& m) { return rollout_subcommands().read(m); }
void declare_pin_command(cli::Command& cmd) { pin_subcommands().declare(cmd); }
cli::ReadResult<PinCommand> read_pin_command(const cli::ArgMatches& m) { return pin_subcommands().read(m); }

}  // namespace cv::commands
