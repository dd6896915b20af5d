/*
 * Tests the rollout and pin grammar through the shared helpers. Parsed records are compared with
 * expected ones, and refused command lines are compared with messages built by the error helpers.
 * It also covers the bare `rollout` help and the missing-subcommand error that a global option
 * triggers instead.
 */
#include "cv-commands/grammar/rollout.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_rollout_test {

using namespace cv::testing;
using K = AgentKind;

// Covers each rollout subcommand and a reason that holds a space, given as a spelled-out list. It
// also checks --to at 0, at the largest signed 64-bit value and at -1, which is written as
// --to=-1.
TEST(RolloutGrammar, CommandLinesGiveTheirRecords) {
  using namespace rollout_cmd;
  // The record every action parses to when no --reason is given.
  const RolloutAct ro7{"RO-7", std::nullopt};
  check_records({
      {words("rollout list"), RolloutCommand(List{})},
      {words("rollout list --state halted"), RolloutCommand(List{"halted"})},
      {words("rollout show RO-1"), RolloutCommand(Show{"RO-1"})},
      {words("rollout start vector"), RolloutCommand(Start{K::Vector, std::nullopt, std::nullopt})},
      {words("rollout start vector --to 42 --policy canary"), RolloutCommand(Start{K::Vector, 42, "canary"})},
      {words("rollout start telegraf --to 0"), RolloutCommand(Start{K::Telegraf, 0, std::nullopt})},
      {words("rollout start telegraf --to 9223372036854775807"),
       RolloutCommand(Start{K::Telegraf, 9223372036854775807, std::nullopt})},
      {words("rollout start telegraf --to=-1"), RolloutCommand(Start{K::Telegraf, -1, std::nullopt})},
      {words("rollout pause RO-7"), RolloutCommand(Pause{ro7})},
      {words("rollout resume RO-7"), RolloutCommand(Resume{ro7})},
      {words("rollout advance RO-7"), RolloutCommand(Advance{ro7})},
      {{"rollout", "abort", "RO-7", "--reason", "bad canary"}, RolloutCommand(Abort{{"RO-7", "bad canary"}})},
      {words("rollout approve RO-7 --reason ok"), RolloutCommand(Approve{{"RO-7", "ok"}})},
      {words("rollout start-stage RO-7"), RolloutCommand(StartStage{ro7})},
      {words("rollout wait RO-3"), RolloutCommand(Wait{"RO-3"})},
  });
}

TEST(RolloutGrammar, RefusedCommandLines) {
  // Usage line of `rollout start`, shared by the cases that print it.
  const std::string start = "corvctl rollout start [OPTIONS] <KIND>";
  // Out-of-range and non-numeric --to values are refused with the parser's number messages. An
  // unknown kind lists the AgentKind values, and an unknown subcommand is named in its error.
  check_errors({
      {words("rollout start"), 2, missing_error({"<KIND>"}, start)},
      {words("rollout start agent"), 2, possible_values_error("agent", "<KIND>", kAgentKinds)},
      {words("rollout start vector --to 9223372036854775808"), 2,
       value_error("9223372036854775808", "--to <TO>", "number too large to fit in target type")},
      {words("rollout start vector --to r42"), 2, value_error("r42", "--to <TO>", "invalid digit found in string")},
      {words("rollout show"), 2, missing_error({"<RO>"}, "corvctl rollout show [OPTIONS] <RO>")},
      {words("rollout show RO-1 RO-2"), 2, unexpected_error("RO-2", "corvctl rollout show [OPTIONS] <RO>")},
      {words("rollout list --state a --state b"), 2,
       repeated_error("--state <STATE>", "corvctl rollout list [OPTIONS]")},
      {words("rollout rewind RO-1"), 2,
       unrecognized_subcommand_error("rewind", "corvctl rollout [OPTIONS] <COMMAND>")},
  });
  // With no arguments, `rollout` prints its help but exits 2; this follows from the
  // arg_required_else_help that define_cli sets on subcommand groups.
  auto alone = parse_words(words("rollout"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("Rollouts\n\nUsage: corvctl rollout [OPTIONS] <COMMAND>\n"));
  // With a global option given, the missing subcommand is reported instead.
  auto with_global = parse_words(words("rollout -o json"));
  ASSERT_FALSE(with_global);
  EXPECT_TRUE(with_global.error().text.starts_with("error: a subcommand is required but one was not provided\n"));
}

// The lambda fills only the two required fields, so each expected Create starts from what a
// minimal command line gives.
TEST(PinGrammar, CommandLinesGiveTheirRecords) {
  using namespace pin_cmd;
  auto create = [](std::int64_t revision, std::string reason) {
    Create c;
    c.revision = revision;
    c.reason = std::move(reason);
    return c;
  };
  Create full = create(12, "freeze");
  full.selector = "env=prod";
  full.kind = {K::Vector, K::Telegraf};
  full.from = "tomorrow";
  full.until = "later";
  // A negative revision is accepted, and a repeated --kind vector keeps both entries.
  Create one_agent = create(-1, "x");
  one_agent.agent = "web-1";
  one_agent.kind = {K::Vector, K::Vector};
  check_records({
      {words("pin list"), PinCommand(List{})},
      {words("pin create --revision 12 --reason freeze"), PinCommand(create(12, "freeze"))},
      {words("pin create --revision 12 --reason freeze --selector env=prod --kind vector --kind telegraf "
             "--from tomorrow --until later"),
       PinCommand(full)},
      {words("pin create --revision=-1 --reason x --agent web-1 --kind vector --kind vector"), PinCommand(one_agent)},
      {words("pin create --revision 0 --reason x"), PinCommand(create(0, "x"))},
      {words("pin create --revision 9223372036854775807 --reason x"), PinCommand(create(9223372036854775807, "x"))},
      {words("pin delete p-1"), PinCommand(Delete{"p-1"})},
  });
}

// Both orders of --selector and --agent give the same conflict message. A repeated --reason, a
// non-numeric or overflowing --revision, and extra or missing pin arguments are also refused with
// exit 2.
TEST(PinGrammar, RefusedCommandLines) {
  // Usage line of `pin create`; the two required options appear in it after [OPTIONS].
  const std::string create = "corvctl pin create [OPTIONS] --revision <REVISION> --reason <REASON>";
  check_errors({
      {words("pin list extra"), 2, unexpected_error("extra", "corvctl pin list [OPTIONS]")},
      {words("pin create"), 2, missing_error({"--revision <REVISION>", "--reason <REASON>"}, create)},
      // Repeatable, but never split at commas.
      {words("pin create --revision 1 --reason x --kind vector,telegraf"), 2,
       possible_values_error("vector,telegraf", "--kind <KIND>", kAgentKinds, "vector")},
      {words("pin create --revision 1 --reason x --selector s --agent a"), 2,
       conflict_error("--selector <SELECTOR>", "--agent <AGENT>", create)},
      {words("pin create --revision 1 --reason x --agent a --selector s"), 2,
       conflict_error("--selector <SELECTOR>", "--agent <AGENT>", create)},
      {words("pin create --revision r12 --reason x"), 2,
       value_error("r12", "--revision <REVISION>", "invalid digit found in string")},
      {words("pin create --revision 9223372036854775808 --reason x"), 2,
       value_error("9223372036854775808", "--revision <REVISION>", "number too large to fit in target type")},
      {words("pin create --revision 1 --reason x --reason y"), 2, repeated_error("--reason <REASON>", create)},
      {words("pin delete"), 2, missing_error({"<ID>"}, "corvctl pin delete [OPTIONS] <ID>")},
      {words("pin delete a b"), 2, unexpected_error("b", "corvctl pin delete [OPTIONS] <ID>")},
  });
}

}  // namespace grammar_rollout_test
}  // namespace cv::commands
