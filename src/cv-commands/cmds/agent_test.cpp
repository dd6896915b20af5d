// `agent` subcommands, taps and diagnostics against a scripted server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>

#include "cv-commands/cmds/agent.hpp"
#include "support/command_cases.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_agent_test {

using cv::testing::check_command_cases;
using cv::testing::CommandCase;
using cv::testing::Reply;
using cv::testing::Sent;

// The agent id holds a space, so every expected path shows it encoded as one segment, "a%201".
const Reply vector_host{200, R"({"agents":[{"id":"a 1","kind":"vector"}]})"};
// A host with two agents: subcommands must choose one with --kind, and without it the lookup is a
// usage error.
const Reply two_agents{200, R"({"agents":[{"id":"t1","kind":"telegraf"},{"id":"e1","kind":"elastic-agent"}]})"};
// The first request of every subcommand that acts on an agent.
const Sent host_lookup{"GET /api/v1/hosts/web1"};

// Each case gives the replies in the order its requests use them, and the request lines expected,
// starting with the host lookup.
TEST(AgentCommands, RequestsAndOutputsPerSubcommand) {
  // Exit codes in this table: 2 for usage errors (a bad label, or several agents without --kind),
  // 1 for a record without a usable id, and 3 for the 409 answer, whose output is not compared.
  check_command_cases({
      {.name = "config without flags asks for desired; id encoded as one segment",
       .args = {"agent", "config", "web1"},
       .replies = {vector_host, {200, R"({"content":"x = 1"})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/config?which=desired"}},
       .out = "x = 1"},
      // A configuration is a document to be saved: byte for byte into a
      // file or a pipe; on a terminal its escape sequences show as text
      // (this one would set the clipboard and clear the screen), its tabs
      // and line ends as they are.
      {.name = "config into a pipe is written as it came",
       .args = {"agent", "config", "web1"},
       .replies = {vector_host, {200, R"({"content":"[a]\n\tk = 1\r\n\u001b]52;c;SGk=\u0007\u001b[2J\u202e"})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/config?which=desired"}},
       .out = "[a]\n\tk = 1\r\n\x1b]52;c;SGk=\x07\x1b[2J\u202e"},
      {.name = "config on a terminal is shown by the one rule, its layout kept",
       .args = {"agent", "config", "web1"},
       .replies = {vector_host, {200, R"({"content":"[a]\n\tk = 1\r\n\u001b]52;c;SGk=\u0007\u001b[2J\u202e"})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/config?which=desired"}},
       .out = "[a]\n\tk = 1\\r\n\\u{1b}]52;c;SGk=\\u{7}\\u{1b}[2J\\u{202e}",
       .stdout_is_terminal = true},
      {.name = "config with JSON output escapes the same characters in JSON, on a terminal or not",
       .args = {"-o", "json", "agent", "config", "web1"},
       .replies = {vector_host, {200, R"({"content":"\u001b[2J\u202e\u0085"})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/config?which=desired"}},
       .out = "{\n  \"content\": \"\\u001b[2J\\u202e\\u0085\"\n}\n"},
      {.name = "config --served",
       .args = {"agent", "config", "web1", "--served"},
       .replies = {vector_host, {200, R"({"content":1})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/config?which=served"}},
       .out = ""},
      {.name = "pipeline defaults in order",
       .args = {"-o", "json", "agent", "pipeline", "web1"},
       .replies = {vector_host, {200, "{}"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/pipeline?which=applied&measure=received&minutes=15"}},
       .out = "{}\n"},
      {.name = "restart posts an empty object",
       .args = {"agent", "restart", "web1"},
       .replies = {vector_host, {200, R"({"id":"op-1"})"}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/restart", "{}"}},
       .out = "restart requested (op-1)\n"},
      {.name = "logs with a level on a telegraf agent",
       .args = {"agent", "logs", "web1", "--kind", "telegraf", "--level", "warn"},
       .replies = {two_agents, {200, R"({"items":[]})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/t1/logs?level=WARN"}},
       .out = "TIME  LEVEL  SOURCE  INSTANCE  MESSAGE\n"},
      {.name = "logs of an elastic agent read its components and ignore the level",
       .args = {"agent", "logs", "web1", "--kind", "elastic-agent", "--level", "warn"},
       .replies = {two_agents, {200, R"({"items":[]})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/e1/components"}},
       .out = "COMPONENT  UNIT  TYPE  STATE  UPDATED  MESSAGE\n"},
      {.name = "events",
       .args = {"agent", "events", "web1"},
       .replies = {vector_host, {200, R"({"items":[{"ts":"t","field":"health","from":"a","to":"b"}]})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/events"}},
       .out = "TIME  FIELD   FROM  TO  DETAIL\nt     health  a     b   -\n"},
      {.name = "approve without labels",
       .args = {"agent", "approve", "web1"},
       .replies = {vector_host, {200, ""}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/approve", R"({"labels":{}})"}},
       .out = "approved vector agent on web1\n"},
      {.name = "approve keeps the last of a repeated key",
       .args = {"agent", "approve", "web1", "a=1", "a=2"},
       .replies = {vector_host, {200, ""}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/approve", R"({"labels":{"a":"2"}})"}},
       .out = "approved vector agent on web1\n"},
      {.name = "approve with a bad label fails after the lookup, before the agent request",
       .args = {"agent", "approve", "web1", "x"},
       .replies = {vector_host},
       .sent = {host_lookup},
       .err = "error: expected KEY=VALUE, got \"x\"\n",
       .exit_code = 2},
      {.name = "quarantine",
       .args = {"agent", "quarantine", "web1", "--reason", "noisy"},
       .replies = {vector_host, {200, "{}"}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/quarantine", R"({"reason":"noisy"})"}},
       .out = "quarantined vector agent on web1\n"},
      {.name = "release in JSON",
       .args = {"-o", "json", "agent", "release", "web1"},
       .replies = {vector_host, {204, ""}},
       .sent = {host_lookup, {"DELETE /api/v1/agents/a%201/quarantine"}},
       .out = "{\n  \"message\": \"released vector agent on web1\",\n  \"ok\": true\n}\n"},
      {.name = "action upper-cases the type",
       .args = {"agent", "action", "web1", "settings", "log_level=debug"},
       .replies = {vector_host, {200, R"({"type":"SETTINGS","id":"q1"})"}},
       .sent = {host_lookup,
                {"POST /api/v1/agents/a%201/actions", R"({"data":{"log_level":"debug"},"type":"SETTINGS"})"}},
       .out = "queued SETTINGS action q1\n"},
      {.name = "action without data",
       .args = {"agent", "action", "web1", "upgrade"},
       .replies = {vector_host, {200, "{}"}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/actions", R"({"data":{},"type":"UPGRADE"})"}},
       .out = "queued - action -\n"},
      {.name = "revoke-credential",
       .args = {"agent", "revoke-credential", "web1"},
       .replies = {vector_host, {200, ""}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/revoke-credential", "{}"}},
       .out = "revoked the credential of the vector agent on web1\n"},
      {.name = "forget",
       .args = {"agent", "forget", "web1"},
       .replies = {vector_host, {204, ""}},
       .sent = {host_lookup, {"DELETE /api/v1/agents/a%201"}},
       .out = "forgot the vector agent on web1\n"},
      {.name = "a host with two agents and no --kind is a usage error",
       .args = {"agent", "show", "web1"},
       .replies = {two_agents},
       .sent = {host_lookup},
       .err = "error: host web1 has several agents; give --kind\n",
       .exit_code = 2},
      {.name = "an agent record without an id sends nothing further",
       .args = {"agent", "forget", "web1"},
       .replies = {{200, R"({"agents":[{"kind":"vector"}]})"}},
       .sent = {host_lookup},
       .err = "error: the agent record has no id; nothing was sent\n",
       .exit_code = 1},
      {.name = "an agent record with an empty id sends nothing further",
       .args = {"agent", "forget", "web1"},
       .replies = {{200, R"({"agents":[{"id":"","kind":"vector"}]})"}},
       .sent = {host_lookup},
       .err = "error: the agent record has no id; nothing was sent\n",
       .exit_code = 1},
      {.name = "an API error of the agent request",
       .args = {"agent", "restart", "web1"},
       .replies = {vector_host, {409, R"({"error":"busy"})"}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/restart"}},
       .exit_code = 3,
       .check_out = false},
  });
}

// Exit 0 only for a state that is exactly "done"; "pending", null and the differently cased "Done"
// give 3.
TEST(AgentCommands, LiveExitsWithThreeUnlessDone) {
  for (auto [state, code] : std::vector<std::pair<std::string, int>>{
           {R"("done")", 0}, {R"("pending")", 3}, {"null", 3}, {R"("Done")", 3}}) {
    // Each state runs twice, once with text output and once with JSON output.
    for (bool json : {false, true}) {
      CommandCase c{.name = "live " + state,
                    .args = {"agent", "live", "web1"},
                    .replies = {vector_host, {200, R"({"state":)" + state + "}"}},
                    .sent = {host_lookup, {"GET /api/v1/agents/a%201/live"}},
                    .exit_code = code,
                    .check_out = false};
      // The global "-o json" must come before the subcommand, so it is inserted at the front of
      // the arguments.
      if (json) c.args.insert(c.args.begin(), {"-o", "json"});
      // Returns the run, the scripted transport and the sleeper; only the run is read here.
      auto [run, transport, sleeper] = cv::testing::run_command_case(c);
      EXPECT_EQ(run.exit_code, code) << state;
      // The answer is printed even when the exit code is 3, so its state appears in both output
      // modes.
      EXPECT_TRUE(run.out.find("state") != std::string::npos) << run.out;
    }
  }
}

// ---- tap --------------------------------------------------------------------------

const Sent tap_start{"POST /api/v1/agents/a%201/taps"};

// Walks the poll loop through queued, running and done pages, checking the cursor in each request
// and the pauses taken between them.
TEST(AgentTap, StartsThenPollsWithTheCursorAndPrintsEvents) {
  auto [run, transport, sleeper] = cv::testing::run_command_case({
      .name = "tap",
      .args = {"agent", "tap", "web1"},
      .replies = {vector_host,
                  {200, R"({"id":"t/1"})"},
                  {200, R"({"state":"queued","events":[],"next":0})"},
                  {200, R"({"state":"running","events":[{"event":{"event":{"m":1},"meta":2}}],"next":17})"},
                  {200, R"({"state":"done","events":[{"event":{"event":"x"}},{"other":1}],"next":19})"},
                  {200, R"({"state":"done","events":[]})"}},
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The queued page prints nothing. The running page prints {"m":1}. The first done page prints
  // "x", then null for its element that has no event.
  EXPECT_EQ(run.out, "{\"m\":1}\n\"x\"\nnull\n");
  // The queued page with next 0 repeats after=0. The running page moves the cursor to 17 and the
  // first done page moves it to 19. The final done page has no events, so it ends the poll.
  EXPECT_EQ(transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/hosts/web1", "POST /api/v1/agents/a%201/taps",
                                      "GET /api/v1/agents/a%201/taps/t%2F1?after=0",
                                      "GET /api/v1/agents/a%201/taps/t%2F1?after=0",
                                      "GET /api/v1/agents/a%201/taps/t%2F1?after=17",
                                      "GET /api/v1/agents/a%201/taps/t%2F1?after=19"}));
  // requests[1] is the start POST. Its body shows the grammar's defaults and a null max_events.
  EXPECT_EQ(cv::testing::json_value(*transport->requests[1].body),
            cv::testing::json_value(
                R"({"inputs":[],"interval_ms":500,"limit":5,"max_events":null,"outputs":[],"seconds":10})"));
  // Queued and running pages wait a second each; done pages with events do not.
  EXPECT_EQ(transport->sleeps.pauses,
            (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(1)}));
}

// --of fills "outputs" and --into fills "inputs"; --max-events and --limit pass into the body as
// numbers.
TEST(AgentTap, JsonOutputPrintsTheWholeEventMemberAndOptionsReachTheBody) {
  auto [run, transport, sleeper] = cv::testing::run_command_case({
      .name = "tap json",
      .args = {"-o", "json", "agent", "tap", "web1", "--of", "a.*", "--of", "b", "--into", "c", "--max-events", "50",
               "--limit", "7"},
      .replies = {vector_host,
                  {200, R"({"id":"t1"})"},
                  {200, R"({"state":"done","events":[{"event":{"event":{"m":1},"meta":2}}],"next":3})"},
                  {200, R"({"state":"done","events":[],"next":3})"}},
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // JSON output prints the whole event member, meta included. The second done page repeats next 3
  // and holds no events, so the tap ends there.
  EXPECT_EQ(run.out, "{\"event\":{\"m\":1},\"meta\":2}\n");
  EXPECT_EQ(cv::testing::json_value(*transport->requests[1].body),
            cv::testing::json_value(
                R"({"inputs":["c"],"interval_ms":500,"limit":7,"max_events":50,"outputs":["a.*","b"],"seconds":10})"));
}

// The ways a tap ends besides draining its pages, each with the requests it sends and its exit
// code.
TEST(AgentTap, EndingsAndFailures) {
  // The cases cover a done page whose cursor does not move, a failed state whose events still
  // print, a page holding nothing, a start answer with an empty id, and a limit the grammar
  // refuses before any request (exit 2).
  check_command_cases({
      {.name = "a done page with events whose cursor did not move ends after printing it",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":"t1"})"}, {200, R"({"state":"done","events":[{"event":{"event":1}}]})"}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"}},
       .out = "1\n"},
      {.name = "the same when next repeats the cursor sent",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host,
                   {200, R"({"id":"t1"})"},
                   {200, R"({"state":"done","events":[{"event":{"event":1}}],"next":4})"},
                   {200, R"({"state":"done","events":[{"event":{"event":1}}],"next":4})"}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"},
                {"GET /api/v1/agents/a%201/taps/t1?after=4"}},
       .out = "1\n1\n"},
      {.name = "a failed state with its error, after the page's events",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":"t1"})"},
                   {200, R"({"state":"failed","error":"agent gone","events":[{"event":{"event":2}}]})"}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"}},
       .out = "2\n",
       .err = "error: tap failed: agent gone\n",
       .exit_code = 1},
      {.name = "neither state nor error",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":"t1"})"}, {200, "{}"}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"}},
       .err = "error: tap ?: the tap did not run\n",
       .exit_code = 1},
      {.name = "a start answer without an id polls nothing",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":""})"}},
       .sent = {host_lookup, tap_start},
       .err = "error: the tap was started without an id; nothing to poll\n",
       .exit_code = 1},
      {.name = "limit out of range is refused by the grammar",
       .args = {"agent", "tap", "web1", "--limit", "101"},
       .exit_code = 2,
       .check_out = false},
  });
}

// Texts of answers reach the terminal only with their control characters
// escaped: a line feed once split a table row and an escape sequence in a
// host name cleared the screen. JSON output keeps them as the server sent
// them. Ids and answers the client cannot use are plain errors.
TEST(AgentOutput, ServerTextsAndAnswersTheClientCannotUse) {
  // 200 opening and 200 closing brackets: deeper than the reader accepts. The expected error names
  // column 129.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Text output escapes control characters, JSON output keeps them as escapes inside JSON strings,
  // and ids that cannot name an object or answers too deeply nested fail with exit 1.
  check_command_cases({
      {.name = "a host list with a line feed and an escape sequence",
       .args = {"agents"},
       .replies = {{200, R"({"items":[{"host_name":"web\n1","kind":"vector","health":"\u001b[2Jok"}]})"}},
       .sent = {{"GET /api/v1/agents?limit=1000"}},
       .out = "HOST    KIND    VERSION  HEALTH       SYNC  DESIRED  APPLIED  FLAGS\n"
              "web\\n1  vector  -        \\u{1b}[2Jok  -     -        -        -\n"},
      {.name = "the same answer as JSON",
       .args = {"-o", "json", "agents"},
       .replies = {{200, R"({"items":[{"host_name":"web\n1"}]})"}},
       .sent = {{"GET /api/v1/agents?limit=1000"}},
       .out = "{\n  \"items\": [\n    {\n      \"host_name\": \"web\\n1\"\n    }\n  ],\n  \"next_cursor\": null\n}\n"},
      {.name = "log messages stay on their row; a backslash beside a control character is escaped too",
       .args = {"agent", "logs", "web1"},
       .replies = {vector_host, {200, R"({"items":[{"ts":"t","level":"ERROR","message":"a\\b\r\nc"}]})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201/logs"}},
       .out = "TIME  LEVEL  SOURCE  INSTANCE  MESSAGE\nt     ERROR  -       -         a\\\\b\\r\\nc\n"},
      {.name = "the health message of agent show",
       .args = {"agent", "show", "web1"},
       .replies = {vector_host, {200, R"({"host_name":"w\u001b]0;x\u0007","health":"ok","health_message":"disk\nfull"})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201"}},
       .out = "host:             w\\u{1b}]0;x\\u{7}\nkind:             -\nversion:          -\nid:               -\n"
              "external id:      -\nhealth:           ok: disk\\nfull\nsync:             -\ndesired:          -\n"
              "served:           -\napplied:          -\nassurance:        -\nidentity:         -\n"
              "pending approval: -\nquarantined:      no\nlast seen:        -\nsource ip:        -\n"},
      {.name = "the server's error text",
       .args = {"agent", "restart", "web1"},
       .replies = {vector_host, {500, R"({"title":"x","detail":"bad\u001b[2J\nnews"})"}},
       .sent = {host_lookup, {"POST /api/v1/agents/a%201/restart", "{}"}},
       .err = "error: 500 bad\\u{1b}[2J\\nnews\n",
       .exit_code = 1},
      {.name = "a tap's error text",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":"t1"})"}, {200, R"({"state":"fail\ned","error":"gone\u001b[2J"})"}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"}},
       .err = "error: tap fail\\ned: gone\\u{1b}[2J\n",
       .exit_code = 1},
      {.name = "a tap id that cannot stand in a path is the server's fault",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":".."})"}},
       .sent = {host_lookup, tap_start},
       .err = "error: the server's answer holds the id \"..\", which cannot name an object in a request path\n",
       .exit_code = 1},
      {.name = "so is an agent record's",
       .args = {"agent", "show", "web1"},
       .replies = {{200, R"({"agents":[{"id":".","kind":"vector"}]})"}},
       .sent = {host_lookup},
       .err = "error: the server's answer holds the id \".\", which cannot name an object in a request path\n",
       .exit_code = 1},
      {.name = "a tap page nested too deeply is not a tap that did not run",
       .args = {"agent", "tap", "web1"},
       .replies = {vector_host, {200, R"({"id":"t1"})"}, {200, deep}},
       .sent = {host_lookup, tap_start, {"GET /api/v1/agents/a%201/taps/t1?after=0"}},
       .err = "error: the answer could not be read: recursion limit exceeded at line 1 column 129\n",
       .exit_code = 1},
      {.name = "nor an agent whose every field is absent",
       .args = {"agent", "show", "web1"},
       .replies = {vector_host, {200, deep}},
       .sent = {host_lookup, {"GET /api/v1/agents/a%201"}},
       .err = "error: the answer could not be read: recursion limit exceeded at line 1 column 129\n",
       .exit_code = 1},
  });
}

// ---- diagnostics ---------------------------------------------------------------------

const Reply elastic_host{200, R"({"agents":[{"id":"e1","kind":"elastic-agent"}]})"};
// The first entry names its file by an absolute server path, of which only "b.zip" is used. The
// second has no file_name, so it gets the default name.
const Reply diag_list{200, R"({"items":[{"action_id":"x 1","file_name":"/srv/dir/b.zip"},{"action_id":"y"}]})"};

// Request builds an action body, and list reads a table. A host whose only agent is not
// elastic-agent fails at the lookup. An unknown action id is a usage error.
TEST(AgentDiagnostics, RequestListAndErrors) {
  check_command_cases({
      {.name = "request without --cpu",
       .args = {"agent", "diagnostics", "request", "web1"},
       .replies = {elastic_host, {200, R"({"id":"d1"})"}},
       .sent = {host_lookup, {"POST /api/v1/agents/e1/actions", R"({"data":{},"type":"REQUEST_DIAGNOSTICS"})"}},
       .out = "requested diagnostics d1 from web1\n"},
      {.name = "request with --cpu",
       .args = {"agent", "diagnostics", "request", "web1", "--cpu"},
       .replies = {elastic_host, {200, R"({"id":"d1"})"}},
       .sent = {host_lookup, {"POST /api/v1/agents/e1/actions",
                              R"({"data":{"additional_metrics":["CPU"]},"type":"REQUEST_DIAGNOSTICS"})"}},
       .out = "requested diagnostics d1 from web1\n"},
      {.name = "list",
       .args = {"agent", "diagnostics", "list", "web1"},
       .replies = {elastic_host, {200, R"({"items":[]})"}},
       .sent = {host_lookup, {"GET /api/v1/agents/e1/diagnostics"}},
       .out = "ACTION  STATE  SIZE  REQUESTED  ERROR\n"},
      {.name = "a host without an elastic agent",
       .args = {"agent", "diagnostics", "list", "web1"},
       .replies = {vector_host},
       .sent = {host_lookup},
       .err = "error: host web1 has no elastic-agent agent\n",
       .exit_code = 1},
      {.name = "download of an unknown action id",
       .args = {"agent", "diagnostics", "download", "web1", "zz"},
       .replies = {elastic_host, diag_list},
       .sent = {host_lookup, {"GET /api/v1/agents/e1/diagnostics"}},
       .err = "error: no diagnostics request zz on web1\n",
       .exit_code = 2},
  });
}

TEST(AgentDiagnostics, DownloadChoosesTheFileName) {
  struct Row {
    std::string action;
    std::string file;
  };
  // "x 1" takes b.zip from its server path, and "y" falls back to elastic-agent-diagnostics.zip.
  for (const Row& row : std::vector<Row>{{"x 1", "b.zip"}, {"y", "elastic-agent-diagnostics.zip"}}) {
    auto [run, transport, sleeper] = cv::testing::run_command_case(
        {.name = "download " + row.file,
         .args = {"-o", "json", "agent", "diagnostics", "download", "web1", row.action},
         .replies = {elastic_host, diag_list, {200, "zip"}}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The host lookup, the listing and the bundle request.
    ASSERT_EQ(transport->requests.size(), 3u);
    // The action id is encoded in the bundle path, its space as %20.
    EXPECT_EQ(transport->requests[2].path, row.action == "x 1" ? "/api/v1/agents/e1/diagnostics/x%201/bundle"
                                                               : "/api/v1/agents/e1/diagnostics/y/bundle");
    auto out = cv::testing::json_value(run.out);
    // Only the ending is compared, because the file lands in the command's working directory.
    EXPECT_TRUE(out["file"].get<std::string>().ends_with("/" + row.file)) << run.out;
    // The size is the byte count of the reply body "zip".
    EXPECT_EQ(out["size"], 3);
  }
}

// The bundle's name comes from the server: one that would not show as it is
// (an escape sequence, a bidi control) is refused before the download, and
// the refusal shows it escaped.
TEST(AgentDiagnostics, DownloadRefusesAServerNameThatDoesNotShowAsItIs) {
  // The reply for the bundle is scripted but must go unused, because the name is refused first.
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, {200, R"({"items":[{"action_id":"z","file_name":"b\u001b[2J.zip"}]})"}, {200, "zip"}}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "error: the server's file name \"b\\u{1b}[2J.zip\" is refused: it holds characters that do not show as "
            "they are (choose the file with --out)\n");
  EXPECT_EQ(transport->requests.size(), 2u);  // the host and the list, no bundle
  // Nothing reaches standard output when the name is refused.
  EXPECT_EQ(run.out, "");
}

TEST(AgentDiagnostics, DownloadWritesEveryByteOwnerOnly) {
  // Ten bytes including a NUL and high bytes. The length is given so that the literal is not cut
  // at the NUL, and the file must match it byte for byte.
  const std::string bundle("PK\0\x01\xff\xfe zip", 10);
  cv::testing::TempDir dir;
  const auto target = dir.path() / "sub" / "out.zip";
  // The directory is made beforehand, since the command creates none.
  std::filesystem::create_directory(target.parent_path());
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.name = "download --out",
       .args = {"agent", "diagnostics", "download", "web1", "y", "--out", target.string()},
       .replies = {elastic_host, diag_list, {200, bundle}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Text output reports the path as given with --out and the byte count.
  EXPECT_EQ(run.out, "wrote " + target.string() + " (10 bytes)\n");
  std::ifstream in(target, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, bundle);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Only the permission bits are compared: read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without --out the server names the file: it never replaces one (".bashrc"
// was), and the refusal comes before the download the server records. The
// path given with --out is the user's and is replaced.
TEST(AgentDiagnostics, DownloadNeverReplacesAFileTheServerNamed) {
  // The refusals without --out must come before this bundle request, so most cases list only the
  // lookup and this listing.
  const Sent list{"GET /api/v1/agents/e1/diagnostics"};
  const Sent bundle{"GET /api/v1/agents/e1/diagnostics/z/bundle"};
  // Builds a listing with one entry for action z. entry appends members to it; an empty entry
  // means the entry has no file_name.
  auto listing = [](std::string entry) { return Reply{200, R"({"items":[{"action_id":"z")" + entry + "}]}"}; };
  // The common tail of the refusal message, which is prefixed with the resolved path.
  const std::string refused = " already exists; it is not replaced (choose the file with --out)\n";
  // Without --out, an existing file or link at the chosen name, or a refused name, ends the
  // command with exit 1 and leaves the files as they were. With --out, an existing file is
  // replaced.
  check_command_cases({
      {.name = "the server's name of an existing file",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"/srv/b.zip")")},
       .sent = {host_lookup, list},
       .err = "error: {dir}/b.zip" + refused,
       .exit_code = 1,
       .files = {{"b.zip", "older"}},
       .files_after = {{"b.zip", "older"}}},
      {.name = "a hidden name, existing or not, is never the server's to make",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"/home/op/.bashrc")")},
       .sent = {host_lookup, list},
       .err = "error: the server's file name \".bashrc\" is refused: it would make a hidden file (choose the file "
              "with --out)\n",
       .exit_code = 1,
       .files = {{".bashrc", "alias ls='ls -a'\n"}},
       .files_after = {{".bashrc", "alias ls='ls -a'\n"}}},
      {.name = "nor the last element of a Windows path",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"C:\\Users\\op\\.bash_profile")")},
       .sent = {host_lookup, list},
       .err = "error: the server's file name \".bash_profile\" is refused: it would make a hidden file (choose the "
              "file with --out)\n",
       .exit_code = 1,
       .files_after = {{".bash_profile", ""}}},
      {.name = "the default name of an existing file",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing("")},
       .sent = {host_lookup, list},
       .err = "error: {dir}/elastic-agent-diagnostics.zip" + refused,
       .exit_code = 1,
       .files = {{"elastic-agent-diagnostics.zip", "older"}},
       .files_after = {{"elastic-agent-diagnostics.zip", "older"}}},
      {.name = "a link there, even one to nothing, is not written through",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"b.zip")")},
       .sent = {host_lookup, list},
       .err = "error: {dir}/b.zip" + refused,
       .exit_code = 1,
       .setup = [](const std::filesystem::path& d) { std::filesystem::create_symlink(d / "target", d / "b.zip"); },
       .files_after = {{"target", ""}}},
      {.name = "a name with a NUL is refused, not cut at it",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"b.zip\u0000.bashrc")")},
       .sent = {host_lookup, list},
       .err = "error: the file name \"b.zip\\0.bashrc\" holds a NUL byte (choose the file with --out)\n",
       .exit_code = 1,
       .files = {{"b.zip", "older"}},
       .files_after = {{"b.zip", "older"}}},
      {.name = "a file made at the name during the download is kept too",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"b.zip")"), {200, "zip"}},
       .sent = {host_lookup, list, bundle},
       .err = "error: {dir}/b.zip" + refused,
       .exit_code = 1,
       .on_request =
           [](const cv::commands::ApiRequest& request, const std::filesystem::path& d)
           -> std::optional<cv::core::Result<cv::commands::ApiResponse>> {
         // Makes the file while the bundle request is answered, after the existence check has
         // passed. Returning nullopt lets the scripted reply answer the request.
         if (request.path.ends_with("/bundle")) cv::testing::put(d / "b.zip", "made meanwhile");
         return std::nullopt;
       },
       .files_after = {{"b.zip", "made meanwhile"}}},
      {.name = "a new name, the last element of a Windows path",
       .args = {"agent", "diagnostics", "download", "web1", "z"},
       .replies = {elastic_host, listing(R"(,"file_name":"C:\\Users\\op\\b.zip")"), {200, "zip"}},
       .sent = {host_lookup, list, bundle},
       .out = "wrote {dir}/b.zip (3 bytes)\n",
       .files_after = {{"b.zip", "zip"}}},
      {.name = "--out names an existing file: replaced",
       .args = {"agent", "diagnostics", "download", "web1", "z", "--out", ".bashrc"},
       .replies = {elastic_host, listing(R"(,"file_name":"b.zip")"), {200, "zip"}},
       .sent = {host_lookup, list, bundle},
       .out = "wrote {dir}/.bashrc (3 bytes)\n",
       .files = {{".bashrc", "older"}},
       .files_after = {{".bashrc", "zip"}, {"b.zip", ""}}},
  });
}

// --out writes the file only: a missing directory is the system's error,
// naming the path, and none is made.
TEST(AgentDiagnostics, DownloadOutMakesNoDirectory) {
  cv::testing::TempDir dir;
  // The parent directory is never created, so the write must fail.
  const auto target = dir.path() / "missing" / "out.zip";
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = {"agent", "diagnostics", "download", "web1", "y", "--out", target.string()},
       .replies = {elastic_host, diag_list, {200, "zip"}}});
  EXPECT_EQ(run.exit_code, 1);
  // The system's error text follows the path as given.
  EXPECT_EQ(run.err, "error: writing " + target.string() + ": No such file or directory (os error 2)\n");
  // The failed write made no directory either.
  EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
}

}  // namespace cmds_agent_test
}  // namespace cv::commands
