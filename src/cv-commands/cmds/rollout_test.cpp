// `rollout` and `pin` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/rollout.hpp"
#include "support/command_cases.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_rollout_test {

using cv::testing::check_command_cases;
using cv::testing::run_command_case;

// The rollout id is percent-encoded into the path ("RO 12", "a b"), and an empty one exits 2 with
// nothing sent.
TEST(RolloutCommand, ListShowStartAndActions) {
  // list follows next_cursor until a page has none, asking for limit=1000 after any state filter,
  // and JSON output shows the items of all pages joined, with next_cursor null. start without --to
  // first reads the latest revision; an answer whose revision is 1.5 is not an integer, so nothing
  // is posted and the exit is 1. Actions send reason null when none is given and print "RO-n:
  // state", with "-" for a missing state. A 422 or a 409 exits 3 and reports the status with the
  // detail and code, or with the title.
  check_command_cases({
      {.name = "list --state reads every page",
       .args = {"-o", "json", "rollout", "list", "--state", "running"},
       .replies = {{200, R"({"items":[1],"next_cursor":"x"})"}, {200, R"({"items":[2]})"}},
       .sent = {{"GET /api/v1/rollouts?state=running&limit=1000"},
                {"GET /api/v1/rollouts?state=running&limit=1000&cursor=x"}},
       .out = "{\n  \"items\": [\n    1,\n    2\n  ],\n  \"next_cursor\": null\n}\n"},
      {.name = "list without --state",
       .args = {"rollout", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/rollouts?limit=1000"}},
       .check_out = false},
      {.name = "show encodes the id",
       .args = {"-o", "json", "rollout", "show", "RO 12"},
       .replies = {{200, R"({"number":12})"}},
       .sent = {{"GET /api/v1/rollouts/RO%2012"}},
       .out = "{\n  \"number\": 12\n}\n"},
      {.name = "start --to sends the three keys",
       .args = {"rollout", "start", "elastic-agent", "--to", "41", "--policy", "canary"},
       .replies = {{201, R"({"number":3,"agent_kind":"elastic-agent","from_revision":40,"to_revision":41})"}},
       .sent = {{"POST /api/v1/rollouts", R"({"agent_kind":"elastic-agent","policy":"canary","to_revision":41})"}},
       .check_out = false},
      {.name = "start without --to reads the latest revision first",
       .args = {"-o", "json", "rollout", "start", "telegraf"},
       .replies = {{200, R"({"revision":57})"}, {201, R"({"number":4})"}},
       .sent = {{"GET /api/v1/spec/revisions/latest"},
                {"POST /api/v1/rollouts", R"({"agent_kind":"telegraf","policy":null,"to_revision":57})"}},
       .out = "{\n  \"number\": 4\n}\n"},
      {.name = "start without a revision in the answer starts nothing",
       .args = {"rollout", "start", "vector"},
       .replies = {{200, R"({"revision":1.5})"}},
       .sent = {{"GET /api/v1/spec/revisions/latest"}},
       .err = "error: no revision in {\"revision\":1.5}\n",
       .exit_code = 1},
      {.name = "pause without a reason sends null",
       .args = {"rollout", "pause", "4"},
       .replies = {{200, R"({"number":4,"state":"paused"})"}},
       .sent = {{"POST /api/v1/rollouts/4/pause", R"({"reason":null})"}},
       .out = "RO-4: paused\n"},
      {.name = "resume with a reason",
       .args = {"rollout", "resume", "4", "--reason", "fixed"},
       .replies = {{200, R"({"number":4,"state":"running"})"}},
       .sent = {{"POST /api/v1/rollouts/4/resume", R"({"reason":"fixed"})"}},
       .out = "RO-4: running\n"},
      {.name = "advance, state missing",
       .args = {"rollout", "advance", "a b"},
       .replies = {{200, R"({"number":5})"}},
       .sent = {{"POST /api/v1/rollouts/a%20b/advance", R"({"reason":null})"}},
       .out = "RO-5: -\n"},
      {.name = "abort",
       .args = {"rollout", "abort", "5"},
       .replies = {{200, R"({"number":5,"state":"aborted"})"}},
       .sent = {{"POST /api/v1/rollouts/5/abort", R"({"reason":null})"}},
       .out = "RO-5: aborted\n"},
      {.name = "approve with JSON output prints the answer",
       .args = {"-o", "json", "rollout", "approve", "5"},
       .replies = {{200, R"({"number":5,"state":"running"})"}},
       .sent = {{"POST /api/v1/rollouts/5/approve", R"({"reason":null})"}},
       .out = "{\n  \"number\": 5,\n  \"state\": \"running\"\n}\n"},
      {.name = "start-stage without a reason is left to the server; 422 gives 3",
       .args = {"rollout", "start-stage", "5"},
       .replies = {{422, R"({"title":"Unprocessable","detail":"a reason is required","code":"reason_required"})"}},
       .sent = {{"POST /api/v1/rollouts/5/start-stage", R"({"reason":null})"}},
       .err = "error: 422 a reason is required (reason_required)\n",
       .exit_code = 3},
      {.name = "pause refused with 409 gives 3",
       .args = {"rollout", "pause", "5"},
       .replies = {{409, R"({"title":"Conflict"})"}},
       .sent = {{"POST /api/v1/rollouts/5/pause"}},
       .err = "error: 409 Conflict\n",
       .exit_code = 3},
      {.name = "an empty rollout id is refused",
       .args = {"rollout", "pause", ""},
       .exit_code = 2,
       .check_out = false},
  });
}

TEST(RolloutProgressLine, StageOnlyWhenTheIndexIsInRange) {
  // One stage at index 0, so only current_stage decides whether it is shown.
  const char* stages = R"("stages":[{"name":"canary","state":"running","agents_applied":2,"agents_total":5}])";
  // extra, when given, puts a current_stage key ahead of the stages.
  auto line = [&](const std::string& extra) {
    return rollout_progress_line(cv::testing::json_value("{\"number\":7,\"state\":\"running\"," + extra + stages + "}"));
  };
  EXPECT_EQ(line(R"("current_stage":0,)"), "RO-7 running: stage canary running 2/5");
  // None of these shows a stage. -1 is below zero, 1.0 is not an integer, null and a missing key
  // give no number, and 1 is past the end of the one-stage array.
  for (const char* bad : {R"("current_stage":-1,)", R"("current_stage":1.0,)", R"("current_stage":null,)",
                          R"("current_stage":1,)", ""})
    EXPECT_EQ(line(bad), "RO-7 running") << bad;
  // A missing number is written in compact JSON, as null.
  EXPECT_EQ(rollout_progress_line(cv::testing::json_value(R"({"state":"x"})")), "RO-null x");
  // A non-string state shows as empty, and a stage without fields shows - for name and state and 0
  // for both counts.
  EXPECT_EQ(rollout_progress_line(cv::testing::json_value(R"({"number":1,"state":3,"current_stage":0,"stages":[{}]})")),
            "RO-1 : stage - - 0/0");
}

// One rollout numbered 9 with one stage s1 of 4 agents, with the top-level state and the applied
// count passed in.
std::string rollout(const char* state, int applied) {
  return fmt::format(
      R"({{"number":9,"state":"{}","current_stage":0,"stages":[{{"name":"s1","state":"running","agents_applied":{},"agents_total":4}}]}})",
      state, applied);
}

TEST(RolloutWait, PollsWithThePollIntervalUntilCompleted) {
  // Five answers. The second repeats the first, and Halted and complete do not match the terminal
  // states exactly, so polling goes on until completed.
  auto [run, transport, sleeper] = run_command_case(
      {.name = "wait",
       .args = {"-o", "json", "rollout", "wait", "9"},
       .replies = {{200, rollout("running", 1)},
                   {200, rollout("running", 1)},
                   {200, rollout("Halted", 2)},
                   {200, rollout("complete", 2)},
                   {200, rollout("completed", 4)}}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Each poll is a GET of the same rollout, one per answer.
  EXPECT_EQ(transport->request_lines(), std::vector<std::string>(5, "GET /api/v1/rollouts/9"));
  // Four lines for five answers, because the repeated running line is written once.
  EXPECT_EQ(run.err,
            "RO-9 running: stage s1 running 1/4\n"
            "RO-9 Halted: stage s1 running 2/4\n"
            "RO-9 complete: stage s1 running 2/4\n"
            "RO-9 completed: stage s1 running 4/4\n");
  // A sleep follows each non-terminal answer, four here, each lasting the two-second poll interval
  // this test run uses.
  EXPECT_EQ(transport->sleeps.pauses, std::vector<std::chrono::nanoseconds>(4, std::chrono::seconds(2)));
  // The final output is the completed rollout as last received.
  EXPECT_EQ(cv::testing::json_value(run.out), cv::testing::json_value(rollout("completed", 4)));
}

TEST(RolloutWait, HaltedOrAbortedEndsWithThreeAfterPrinting) {
  // Both terminal failures stop after the first answer without sleeping and exit 3. They still
  // print the rollout on the output stream after the progress line.
  for (const char* state : {"halted", "aborted"}) {
    auto [run, transport, sleeper] = run_command_case(
        {.name = state, .args = {"rollout", "wait", "9"}, .replies = {{200, rollout(state, 3)}}});
    EXPECT_EQ(run.exit_code, 3) << state << run.err;
    EXPECT_EQ(transport->requests.size(), 1u);
    EXPECT_TRUE(transport->sleeps.pauses.empty());
    EXPECT_EQ(run.err, fmt::format("RO-9 {}: stage s1 running 3/4\n", state));
    EXPECT_NE(run.out.find("s1"), std::string::npos) << run.out;
  }
}

TEST(RolloutWait, ARequestErrorEndsTheWait) {
  // A failed poll ends the wait with that request's error and exit 1, after the progress line of
  // the earlier answer, and nothing reaches the output stream.
  auto [run, transport, sleeper] = run_command_case(
      {.name = "gone",
       .args = {"rollout", "wait", "9"},
       .replies = {{200, rollout("running", 0)}, {404, R"({"title":"Not Found"})"}}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "RO-9 running: stage s1 running 0/4\nerror: 404 Not Found\n");
  EXPECT_EQ(run.out, "");
}

TEST(PinCommand, CreateListDelete) {
  // The same created-pin answer serves both create cases, and its text form is "pin p1 to r12: 3
  // agent(s)".
  const char* created = R"({"id":"p1","revision":12,"agents":3})";
  // A selector pin sends agent_kinds in the order given and the selector env=prod as matchLabels.
  // An agent pin reads the host first, percent-encoded, and sends the id of its only agent, with
  // --from and --until passed on as given. A host with two agents and no --kind exits 2 without a
  // POST. So do a missing --kind (checked before the selector is parsed), a bad selector, two
  // kinds on an agent pin, and neither or both targets. delete encodes the id and prints a fixed
  // line, or {"deleted": id} in JSON, whatever the answer.
  check_command_cases({
      {.name = "selector pin with two kinds in order",
       .args = {"pin", "create", "--revision", "12", "--reason", "freeze", "--selector", "env=prod", "--kind",
                "vector", "--kind", "telegraf"},
       .replies = {{201, created}},
       .sent = {{"POST /api/v1/pins",
                 R"({"agent_kinds":["vector","telegraf"],"expires_at":null,"reason":"freeze","revision":12,)"
                 R"("selector":{"matchLabels":{"env":"prod"}},"starts_at":null})"}},
       .out = "pin p1 to r12: 3 agent(s)\n"},
      {.name = "agent pin of the host's only agent, with times",
       .args = {"pin", "create", "--revision", "12", "--reason", "r", "--agent", "web 1", "--from",
                "2026-01-01T00:00:00Z", "--until", "tomorrow"},
       .replies = {{200, R"({"name":"web 1","agents":[{"id":"a-1","kind":"vector"}]})"}, {201, created}},
       .sent = {{"GET /api/v1/hosts/web%201"},
                {"POST /api/v1/pins",
                 R"({"agent_id":"a-1","expires_at":"tomorrow","reason":"r","revision":12,"starts_at":"2026-01-01T00:00:00Z"})"}},
       .out = "pin p1 to r12: 3 agent(s)\n"},
      {.name = "agent pin on a host with two agents posts nothing",
       .args = {"pin", "create", "--revision", "1", "--reason", "r", "--agent", "web"},
       .replies = {{200, R"({"agents":[{"id":"a","kind":"vector"},{"id":"b","kind":"telegraf"}]})"}},
       .sent = {{"GET /api/v1/hosts/web"}},
       .err = "error: host web has several agents; give --kind\n",
       .exit_code = 2},
      {.name = "selector and agent together are refused and nothing is sent",
       .args = {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "a=b", "--kind", "vector",
                "--agent", "web"},
       .exit_code = 2,
       .check_out = false},
      {.name = "neither selector nor agent",
       .args = {"pin", "create", "--revision", "1", "--reason", "r"},
       .err = "error: give --selector with --kind, or --agent HOST\n",
       .exit_code = 2},
      {.name = "a missing kind is reported before a bad selector",
       .args = {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "env in (a"},
       .err = "error: a selector pin needs --kind\n",
       .exit_code = 2},
      {.name = "a bad selector",
       .args = {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "env in (a", "--kind", "vector"},
       .err = "error: invalid selector: unbalanced (\n",
       .exit_code = 2},
      {.name = "an agent pin takes one kind",
       .args = {"pin", "create", "--revision", "1", "--reason", "r", "--agent", "web", "--kind", "vector", "--kind", "telegraf"},
       .err = "error: an agent pin takes one --kind\n",
       .exit_code = 2},
      {.name = "list",
       .args = {"-o", "json", "pin", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/pins"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "delete",
       .args = {"pin", "delete", "p/1"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/pins/p%2F1"}},
       .out = "deleted pin p/1\n"},
      {.name = "delete with JSON output prints the id, not the answer",
       .args = {"-o", "json", "pin", "delete", "p1"},
       .replies = {{200, R"({"ok":true})"}},
       .sent = {{"DELETE /api/v1/pins/p1"}},
       .out = "{\n  \"deleted\": \"p1\"\n}\n"},
      {.name = "delete of an empty id never reaches the collection",
       .args = {"pin", "delete", ""},
       .exit_code = 2,
       .check_out = false},
  });
}

}  // namespace cmds_rollout_test
}  // namespace cv::commands
