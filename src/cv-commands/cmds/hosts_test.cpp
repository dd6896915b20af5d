// `hosts`, `host`, `agents` and `placements` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/hosts.hpp"
#include "support/command_cases.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_hosts_test {

using cv::testing::check_command_cases;
using cv::testing::CommandCase;

// The paged list keeps reading until next_cursor is null. The first reply's cursor "c 1" is sent
// back as cursor=c%201, after the limit=1000 that the paged read adds. Query keys follow the
// code's order, not the order typed, so --sort given first still goes after selector and kind. In
// the table, a field the server left out shows as "-".
TEST(HostsCommands, ListsReadEveryPageWithTheFiltersInOrder) {
  // With JSON output a one-page answer prints as it came, next_cursor included. A selector like
  // "env in (a" ends with exit code 2 for hosts and for agents summary alike. Two agent kinds
  // become kind=telegraf%2Cvector. summary always sends group_by. pipelines sends its defaults
  // when no option is given. placements makes one plain GET with no query.
  check_command_cases({
      {.name = "hosts with filters, two pages",
       .args = {"hosts", "--sort", "-name", "--selector", "env=prod", "--kind", "server"},
       .replies = {{200, R"({"items":[{"name":"a","kind":"server"}],"next_cursor":"c 1"})"},
                   {200, R"({"items":[{"name":"b","kind":"server"}],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/hosts?selector=env%3Dprod&kind=server&sort=-name&limit=1000"},
                {"GET /api/v1/hosts?selector=env%3Dprod&kind=server&sort=-name&limit=1000&cursor=c%201"}},
       .out = "NAME  KIND    OWNER  LAST SEEN  LABELS\n"
              "a     server  -      -          -\n"
              "b     server  -      -          -\n"},
      {.name = "hosts with JSON output prints the joined answer",
       .args = {"-o", "json", "hosts"},
       .replies = {{200, R"({"items":[{"name":"a"}],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/hosts?limit=1000"}},
       .out = "{\n  \"items\": [\n    {\n      \"name\": \"a\"\n    }\n  ],\n  \"next_cursor\": null\n}\n"},
      {.name = "a selector that does not parse sends nothing",
       .args = {"hosts", "--selector", "env in (a"},
       .err = "error: invalid selector: unbalanced (\n",
       .exit_code = 2},
      {.name = "agents with two kinds joins them",
       .args = {"agents", "--kind", "telegraf,vector", "--health", "degraded", "--sort", "host_name"},
       .replies = {{200, R"({"items":[],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/agents?kind=telegraf%2Cvector&health=degraded&sort=host_name&limit=1000"}},
       .check_out = false},
      {.name = "agents without options",
       .args = {"agents"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/agents?limit=1000"}},
       .check_out = false},
      {.name = "agents summary --by one key",
       .args = {"agents", "summary", "--by", "health", "--kind", "vector"},
       .replies = {{200, R"({"groups":[]})"}},
       .sent = {{"GET /api/v1/agents/summary?group_by=health&kind=vector"}},
       .check_out = false},
      {.name = "agents summary --by health,version",
       .args = {"-o", "json", "agents", "summary", "--by", "health,version", "--selector", "a=b"},
       .replies = {{200, R"({"groups":[]})"}},
       .sent = {{"GET /api/v1/agents/summary?group_by=health%2Cversion&selector=a%3Db"}},
       .out = "{\n  \"groups\": []\n}\n"},
      {.name = "agents pipelines sends minutes and limit by default",
       .args = {"agents", "pipelines", "--measure", "errors"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/agents/pipelines?measure=errors&minutes=60&limit=20"}},
       .check_out = false},
      {.name = "agents pipelines with every option",
       .args = {"agents", "pipelines", "--measure", "sent", "--minutes", "5", "--kind", "vector", "--selector", "a",
                "--limit", "3"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/agents/pipelines?measure=sent&minutes=5&kind=vector&selector=a&limit=3"}},
       .check_out = false},
      {.name = "agents summary with a bad selector sends nothing",
       .args = {"agents", "summary", "--by", "health", "--selector", "env in (a"},
       .err = "error: invalid selector: unbalanced (\n",
       .exit_code = 2},
      {.name = "placements",
       .args = {"-o", "json", "placements"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/placements"}},
       .out = "{\n  \"items\": []\n}\n"},
  });
}

// Only the start of the message is fixed, so the parser's own wording after it can change. The
// empty request list shows that the check comes before anything is sent.
TEST(HostsCommands, SelectorErrorIsAUsageErrorNamingTheParserMessage) {
  // run_command_case returns the run's outcome, the fake transport and the sleeper; the sleeper is
  // not looked at here.
  auto [run, transport, sleeper] = cv::testing::run_command_case({.name = "bad", .args = {"hosts", "--selector", "=x"}});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("error: invalid selector: ")) << run.err;
  EXPECT_TRUE(transport->requests.empty());
}

// Object keys in printed JSON and in sent bodies come out sorted: "files" before "host", "message"
// before "ok", "owner" before "selector". This holds even though the code builds some of them in
// the other order. forget echoes the name as typed, "a/b?c", while its path carries a%2Fb%3Fc.
// owner prints the count and then each host, indented. Combining --team with --none is refused by
// the grammar.
TEST(HostCommand, ShowLabelForgetOwner) {
  // The host "web 1/x" becomes web%201%2Fx as a path segment but web+1%2Fx as a query value. The
  // label case tries every item shape in one call. Error replies print as "error: STATUS TEXT
  // (code)", using the detail when the reply has one and the title otherwise. In these cases 404
  // exits 1, 409 exits 3, and local refusals of an empty name or ".." exit 2 with nothing sent.
  check_command_cases({
      {.name = "show encodes the host in the path and form-encodes it in the query",
       .args = {"-o", "json", "host", "show", "web 1/x"},
       .replies = {{200, R"({"name":"web 1/x"})"}, {200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/hosts/web%201%2Fx"},
                {"GET /api/v1/spec/revisions/latest/files?matches_host=web+1%2Fx"}},
       .out = "{\n  \"files\": {\n    \"items\": []\n  },\n  \"host\": {\n    \"name\": \"web 1/x\"\n  }\n}\n"},
      {.name = "show: a failed second request prints nothing",
       .args = {"host", "show", "web"},
       .replies = {{200, R"({"name":"web"})"}, {404, R"({"title":"Not Found","code":"not_found"})"}},
       .sent = {{"GET /api/v1/hosts/web"}, {"GET /api/v1/spec/revisions/latest/files?matches_host=web"}},
       .err = "error: 404 Not Found (not_found)\n",
       .exit_code = 1},
      {.name = "label: sets, removes, last edit of a key wins",
       .args = {"host", "label", "web", "env=prod", "team-", "url=a=b", "x-y-", "a=1", "a=2", "empty="},
       .replies = {{200, R"({"name":"web","labels":{"env":"prod"}})"}},
       .sent = {{"PATCH /api/v1/hosts/web",
                 R"({"manual_labels":{"a":"2","empty":"","env":"prod","team":null,"url":"a=b","x-y":null}})"}},
       .out = "web: env=prod\n"},
      {.name = "label: one bad item and nothing is sent",
       .args = {"host", "label", "web", "env=prod", "bare"},
       .err = "error: expected KEY=VALUE or KEY-, got bare\n",
       .exit_code = 2},
      {.name = "label: a conflict ends with exit code 3",
       .args = {"host", "label", "web", "env=prod"},
       .replies = {{409, R"({"title":"Conflict","detail":"label is managed","code":"conflict"})"}},
       .sent = {{"PATCH /api/v1/hosts/web"}},
       .err = "error: 409 label is managed (conflict)\n",
       .exit_code = 3},
      {.name = "forget prints the host as typed",
       .args = {"host", "forget", "a/b?c"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/hosts/a%2Fb%3Fc"}},
       .out = "forgot host a/b?c\n"},
      {.name = "forget with JSON output",
       .args = {"-o", "json", "host", "forget", "web"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/hosts/web"}},
       .out = "{\n  \"message\": \"forgot host web\",\n  \"ok\": true\n}\n"},
      {.name = "forget of an empty name never reaches the collection",
       .args = {"host", "forget", ""},
       .err = "error: invalid name \"\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "forget of a dot segment is refused",
       .args = {"host", "forget", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "owner --team",
       .args = {"host", "owner", "--selector", "env=prod", "--team", "web"},
       .replies = {{200, R"({"hosts":["a","b"]})"}},
       .sent = {{"POST /api/v1/hosts/owner", R"({"owner":"web","selector":"env=prod"})"}},
       .out = "owner changed on 2 host(s)\n  a\n  b\n"},
      {.name = "owner --none clears",
       .args = {"host", "owner", "--selector", "not a selector", "--none"},
       .replies = {{200, R"({"hosts":[]})"}},
       .sent = {{"POST /api/v1/hosts/owner", R"({"owner":null,"selector":"not a selector"})"}},
       .out = "owner changed on 0 host(s)\n"},
      {.name = "owner --team and --none together is refused by the grammar",
       .args = {"host", "owner", "--selector", "a", "--team", "t", "--none"},
       .exit_code = 2,
       .check_out = false},
  });
}

// An empty name is refused for show as it is for forget, before either of its two requests goes
// out.
TEST(HostCommand, EmptyNameMessage) {
  auto [run, transport, sleeper] = cv::testing::run_command_case({.name = "empty", .args = {"host", "show", ""}});
  EXPECT_EQ(run.exit_code, 2);
  // Only the key phrase is checked, not the whole message.
  EXPECT_NE(run.err.find("cannot be empty"), std::string::npos) << run.err;
  EXPECT_TRUE(transport->requests.empty());
}

// The request succeeds but writing its confirmation fails, and the exit code has to report that
// failure.
TEST(HostCommand, FailedWriteOfTheOutputIsTheError) {
  cv::testing::CliOptions o;
  auto transport = std::make_shared<cv::testing::FakeTransport>();
  transport->reply(204, "");
  cv::testing::TempDir home;
  // HOME and CORVCTL_CONFIG point into a fresh temporary directory, and the test writes no file
  // there. Server and token come from these variables.
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "none.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "t"}};
  // Writes to standard output fail in this run.
  o.fail_stdout = true;
  // Every transport the CLI asks for is this one fake, whatever its three arguments are.
  o.make_transport = [transport](auto, auto, auto) -> core::Result<TransportHandle> { return transport; };
  auto run = cv::testing::run_cli({"host", "forget", "web"}, std::move(o));
  EXPECT_EQ(run.exit_code, 1);
  // The DELETE is still sent exactly once. The failure comes after the request, so the host is
  // forgotten even though the command exits 1.
  EXPECT_EQ(transport->request_lines(), (std::vector<std::string>{"DELETE /api/v1/hosts/web"}));
}

TEST(ManualLabelEdits, SplitsAtTheFirstEqualsSign) {
  // "a" has neither "=" nor a trailing "-", so the whole call fails even though "k==v" and "-" are
  // valid.
  auto labels = manual_label_edits({"k==v", "-", "a"});
  ASSERT_FALSE(labels);
  // Without the bad item, the same "k==v" splits into the key "k" and the value "=v".
  auto ok = manual_label_edits({"k==v", "z-"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, cv::testing::json_value(R"({"k":"=v","z":null})"));
  // A lone "-" strips to the empty key, which is then removed as null.
  auto dash = manual_label_edits({"-"});
  ASSERT_TRUE(dash);
  EXPECT_EQ(*dash, cv::testing::json_value(R"({"":null})"));
}

}  // namespace cmds_hosts_test
}  // namespace cv::commands
