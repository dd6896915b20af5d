// `audit` and `assistant` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/audit.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_audit_test {

using cv::testing::check_command_cases;
using cv::testing::run_command_case;

// The output in JSON mode of commands that end with ok_line or done_line. It is printed whatever
// the server's body was, as with the delete reply {"x":1}.
const std::string kOk = "{\n  \"ok\": true\n}\n";

// A single page whose next_cursor is null, so get_all stops after it.
std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

// The first reply carries cursor "c", which makes a second request with cursor=c. Rows from both
// pages share one table, and absent fields print as "-".
TEST(AuditCommands, EventsFiltersInOrderOverEveryPage) {
  // The second case gives the options out of order, yet the query comes out as kind, id, actor,
  // since, action, then limit. The "/" in the id and the ":" and "+" in the timestamp are
  // percent-encoded.
  check_command_cases({
      {.name = "no options: only the paging parameters",
       .args = {"audit", "events"},
       .replies = {{200, R"({"items":[{"seq":1,"ts":"2026-01-02T03:04:05.678Z","action":"login"}],"next_cursor":"c"})"},
                   {200, one_page(R"([{"seq":2,"action":"logout"}])")}},
       .sent = {{"GET /api/v1/audit/events?limit=1000"}, {"GET /api/v1/audit/events?limit=1000&cursor=c"}},
       .out = "SEQ  TIME                      ACTOR  ACTION  OBJECT  ID  DETAILS\n"
              "1    2026-01-02T03:04:05.678Z  -      login   -       -   -\n"
              "2    -                         -      logout  -       -   -\n"},
      {.name = "every filter, in the fixed order; + in --since is %2B",
       .args = {"-o", "json", "audit", "events", "--action", "delete", "--since", "2026-01-01T00:00:00+01:00",
                "--actor", "u1", "--object", "team/a/b"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/audit/events?object_kind=team&object_id=a%2Fb&actor_id=u1&since=2026-01-01T00%3A00%3A00%2B01%3A00&action=delete&limit=1000"}},
       .out = "{\n  \"items\": [],\n  \"next_cursor\": null\n}\n"},
      {.name = "an object beginning with / sends an empty kind",
       .args = {"audit", "events", "--object", "/x"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/audit/events?object_kind=&object_id=x&limit=1000"}},
       .check_out = false},
      {.name = "an object without / sends nothing",
       .args = {"audit", "events", "--object", "team"},
       .err = "error: --object is KIND/ID\n",
       .exit_code = 2},
  });
}

// Create and update send the file's JSON as it was parsed, even a bare array for update. Trailing
// blank lines in the file are accepted.
TEST(AuditCommands, Sinks) {
  check_command_cases({
      {.name = "list",
       .args = {"-o", "json", "audit", "sink", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/audit/sinks"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "create sends the file's value unchanged",
       .args = {"audit", "sink", "create", "sink.json"},
       .replies = {{201, R"({"id":"s1"})"}},
       .sent = {{"POST /api/v1/audit/sinks", R"({"kind":"s3","config":{"bucket":"b"},"start_after_seq":0})"}},
       .out = "created audit sink s1\n",
       .files = {{"sink.json", "{\"kind\":\"s3\",\"config\":{\"bucket\":\"b\"},\"start_after_seq\":0}\n\n"}}},
      {.name = "update encodes the id in the path and prints it as typed",
       .args = {"audit", "sink", "update", "s 1", "sink.json"},
       .replies = {{200, "{}"}},
       .sent = {{"PATCH /api/v1/audit/sinks/s%201", "[1,2]"}},
       .out = "updated audit sink s 1\n",
       .files = {{"sink.json", "[1,2]"}}},
      {.name = "delete",
       .args = {"-o", "json", "audit", "sink", "delete", "s1"},
       .replies = {{200, R"({"x":1})"}},
       .sent = {{"DELETE /api/v1/audit/sinks/s1"}},
       .out = kOk},
  });
}

// Each case must exit with code 1 without sending any request, whether the file is missing, has
// trailing content ("{} {}") or is cut short ("{").
TEST(AuditCommands, BadSinkFilesSendNothing) {
  struct Case {
    std::vector<std::string> args;
    // This content is written to sink.json even in the case that reads missing.json instead.
    std::string content;  // of sink.json
    std::string reason;
  };
  // The third case is a providers set reading sink.json, which shows that set_providers parses the
  // file before its GET.
  const Case cases[] = {
      {{"audit", "sink", "update", "s1", "missing.json"}, "{}", "missing.json: No such file or directory (os error 2)"},
      {{"audit", "sink", "create", "sink.json"}, "{} {}", "sink.json: "},
      {{"assistant", "providers", "set", "sink.json"}, "{", "sink.json: "},
  };
  for (const auto& c : cases) {
    // The third argument ("update", "create" or "set") names the case.
    auto [run, transport, sleeper] =
        run_command_case({.name = c.args[2], .args = c.args, .files = {{"sink.json", c.content}}});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(transport->requests.empty()) << run.err;
    // The reason is matched after a "/", since the error names the file by its resolved path. For
    // parse errors only the "sink.json: " prefix is checked, not the parser's message.
    EXPECT_NE(run.err.find("/" + c.reason), std::string::npos) << run.err;
  }
}

// The ETag W/"v7" goes back verbatim as if-match with a JSON content-type. The GET body "ignored"
// is never parsed. A 412 on the PUT exits with code 3, and a 403 on the GET exits with code 1
// after one request.
TEST(AssistantCommands, ProvidersGetAndSet) {
  check_command_cases({
      {.name = "get",
       .args = {"assistant", "providers", "get"},
       .replies = {{200, R"({"items":[{"name":"main","kind":"openai","api_key_set":true,"enabled":true,"models":["m1","m2"]}]})"}},
       .sent = {{"GET /api/v1/assistant/providers"}},
       .out = "NAME  KIND    BASE URL  API KEY  ENABLED  MODELS\n"
              "main  openai  -         yes      yes      m1,m2\n"},
      {.name = "set wraps a bare list and sends the ETag back as If-Match",
       .args = {"assistant", "providers", "set", "p.json"},
       .replies = {{200, "ignored", {{"ETag", "W/\"v7\""}}}, {200, R"({"items":[{"name":"a"},{"name":"b"},{"name":"c"}]})"}},
       .sent = {{"GET /api/v1/assistant/providers"},
                {"PUT /api/v1/assistant/providers", R"({"items":[{"name":"a"}]})",
                 {{"if-match", "W/\"v7\""}, {"content-type", "application/json"}}}},
       .out = "set 3 provider(s)\n",
       .files = {{"p.json", R"([{"name":"a"}])"}}},
      {.name = "set without an ETag sends no condition; an empty answer counts 0",
       .args = {"assistant", "providers", "set", "p.json"},
       .replies = {{200, "{}"}, {204, ""}},
       .sent = {{"GET /api/v1/assistant/providers"}, {"PUT /api/v1/assistant/providers", R"({"items":[]})"}},
       .out = "set 0 provider(s)\n",
       .files = {{"p.json", R"({"items":[]})"}}},
      {.name = "set in JSON mode with an empty answer",
       .args = {"-o", "json", "assistant", "providers", "set", "p.json"},
       .replies = {{200, "{}"}, {204, ""}},
       .sent = {{"GET /api/v1/assistant/providers"}, {"PUT /api/v1/assistant/providers"}},
       .out = kOk,
       .files = {{"p.json", "{}"}}},
      // An answer that is no JSON is no count of zero providers set.
      {.name = "set with an answer that is not JSON fails saying so",
       .args = {"assistant", "providers", "set", "p.json"},
       .replies = {{200, "{}"}, {200, "not json"}},
       .sent = {{"GET /api/v1/assistant/providers"}, {"PUT /api/v1/assistant/providers"}},
       .err = "error: the answer is not valid JSON: expected ident at line 1 column 2\n",
       .exit_code = 1,
       .files = {{"p.json", "{}"}}},
      {.name = "a changed list is refused with 412 and exit code 3",
       .args = {"assistant", "providers", "set", "p.json"},
       .replies = {{200, "{}", {{"etag", "\"v1\""}}}, {412, R"({"title":"precondition failed"})"}},
       .sent = {{"GET /api/v1/assistant/providers"}, {"PUT /api/v1/assistant/providers", "{}", {{"if-match", "\"v1\""}}}},
       .err = "error: 412 precondition failed\n",
       .exit_code = 3,
       .files = {{"p.json", "{}"}}},
      {.name = "a failing GET ends before the PUT",
       .args = {"assistant", "providers", "set", "p.json"},
       .replies = {{403, R"({"title":"forbidden"})"}},
       .sent = {{"GET /api/v1/assistant/providers"}},
       .err = "error: 403 forbidden\n",
       .exit_code = 1,
       .files = {{"p.json", "{}"}}},
  });
}

}  // namespace cmds_audit_test
}  // namespace cv::commands
