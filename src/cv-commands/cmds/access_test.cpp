// `service-account`, `token`, `mcp-grant` and `enrollment-token` against a
// scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/access.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_access_test {

using cv::testing::check_command_cases;

// An argument in UUID form, which the commands use directly as an id without a name lookup.
constexpr const char* kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
// Exactly what ok_line prints under -o json: two-space indent and a trailing newline.
const std::string kOk = "{\n  \"ok\": true\n}\n";

// Wraps raw JSON item text in a list answer whose next_cursor is null, so a paging lookup stops
// after this page.
std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

// Covers these cases: list sends one GET even though next_cursor is "more"; create sends nulls for
// unset options; delete by name pages with limit and cursor and matches case-sensitively; delete
// by id skips the lookup; an unknown name exits 1 with nothing deleted.
TEST(ServiceAccountCommands, ListCreateDelete) {
  check_command_cases({
      {.name = "list is one request",
       .args = {"service-account", "list"},
       .replies = {{200, R"({"items":[{"id":"s1","name":"ci","owner":"ops"}],"next_cursor":"more"})"}},
       .sent = {{"GET /api/v1/service-accounts"}},
       .out = "ID  NAME  OWNER  CREATED\n"
              "s1  ci    ops    -\n"},
      {.name = "create without options sends nulls",
       .args = {"service-account", "create", "ci"},
       .replies = {{201, R"({"id":"s1"})"}},
       .sent = {{"POST /api/v1/service-accounts", R"({"description":null,"name":"ci","owner":null})"}},
       .out = "created service account ci (s1)\n"},
      {.name = "create with options",
       .args = {"-o", "json", "service-account", "create", "ci", "--description", "CI bot", "--owner", "ops"},
       .replies = {{201, R"({"id":"s1"})"}},
       .sent = {{"POST /api/v1/service-accounts", R"({"description":"CI bot","name":"ci","owner":"ops"})"}},
       .out = "{\n  \"id\": \"s1\"\n}\n"},
      {.name = "delete by name reads every page and names the account as typed",
       .args = {"service-account", "delete", "ci-bot"},
       .replies = {{200, R"({"items":[{"name":"CI-bot","id":"s0"}],"next_cursor":"p2"})"},
                   {200, one_page(R"([{"name":"ci-bot","id":"s 2"}])")},
                   {204, ""}},
       .sent = {{"GET /api/v1/service-accounts?limit=1000"},
                {"GET /api/v1/service-accounts?limit=1000&cursor=p2"},
                {"DELETE /api/v1/service-accounts/s%202"}},
       .out = "deleted service account ci-bot\n"},
      {.name = "delete by UUID sends no lookup",
       .args = {"-o", "json", "service-account", "delete", kUuid},
       .replies = {{200, R"({"x":1})"}},
       .sent = {{std::string("DELETE /api/v1/service-accounts/") + kUuid}},
       .out = kOk},
      {.name = "delete of an unknown name deletes nothing",
       .args = {"service-account", "delete", "ops"},
       .replies = {{200, one_page(R"([{"name":"Ops","id":"s1"}])")}},
       .sent = {{"GET /api/v1/service-accounts?limit=1000"}},
       .err = "error: no ops in /api/v1/service-accounts\n",
       .exit_code = 1},
  });
}

// Checks that standard output holds only the secret while the notice goes to the error stream.
// Also covers: roles keep their order; missing answer fields show as "-"; a non-string token
// prints an empty line; JSON output prints the answer with no notice; an unknown service account
// exits 1 before the POST.
TEST(TokenCommands, CreatePrintsTheTokenOnce) {
  check_command_cases({
      {.name = "create for yourself without roles",
       .args = {"token", "create", "deploy"},
       .replies = {{201, R"({"token":"cvk_secret","name":"deploy","id":"k1"})"}},
       .sent = {{"POST /api/v1/tokens", R"({"expires_at":null,"name":"deploy","service_account_id":null})"}},
       .out = "cvk_secret\n",
       .err = "token deploy (k1): shown once, store it now\n"},
      {.name = "create for a service account with two roles in order",
       .args = {"token", "create", "deploy", "--service-account", "ci", "--role", "writer", "--role", "reader",
                "--expires", "2027-01-01T00:00:00Z"},
       .replies = {{200, one_page(R"([{"name":"ci","id":"s1"}])")}, {201, R"({"token":"cvk_x"})"}},
       .sent = {{"GET /api/v1/service-accounts?limit=1000"},
                {"POST /api/v1/tokens",
                 R"({"expires_at":"2027-01-01T00:00:00Z","name":"deploy","roles":["writer","reader"],"service_account_id":"s1"})"}},
       .out = "cvk_x\n",
       .err = "token - (-): shown once, store it now\n"},
      {.name = "an answer without a token gives an empty line",
       .args = {"token", "create", "deploy", "--service-account", kUuid},
       .replies = {{201, R"({"token":7,"name":"deploy","id":"k1"})"}},
       .sent = {{"POST /api/v1/tokens", std::string(R"({"expires_at":null,"name":"deploy","service_account_id":")") +
                                              kUuid + R"("})"}},
       .out = "\n",
       .err = "token deploy (k1): shown once, store it now\n"},
      {.name = "JSON output prints the answer and no notice",
       .args = {"-o", "json", "token", "create", "deploy"},
       .replies = {{201, R"({"token":"cvk_secret","id":"k1"})"}},
       .sent = {{"POST /api/v1/tokens"}},
       .out = "{\n  \"id\": \"k1\",\n  \"token\": \"cvk_secret\"\n}\n"},
      {.name = "an unknown service account creates nothing",
       .args = {"token", "create", "deploy", "--service-account", "nobody"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/service-accounts?limit=1000"}},
       .err = "error: no nobody in /api/v1/service-accounts\n",
       .exit_code = 1},
  });
}

// Revoke encodes "/" into one segment. A "." id is a usage error (exit 2) with no request sent. A
// 412 refusal ends with exit 3 and the server's title.
TEST(TokenCommands, ListAndRevoke) {
  check_command_cases({
      {.name = "list",
       .args = {"-o", "json", "token", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/tokens"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "revoke encodes the id into one segment",
       .args = {"token", "revoke", "k/1"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/tokens/k%2F1"}},
       .out = "revoked token k/1\n"},
      {.name = "revoke of a dot segment sends nothing",
       .args = {"token", "revoke", "."},
       .err = "error: invalid name \".\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "revoke refused with 412",
       .args = {"token", "revoke", "k1"},
       .replies = {{412, R"({"title":"changed"})"}},
       .sent = {{"DELETE /api/v1/tokens/k1"}},
       .err = "error: 412 changed\n",
       .exit_code = 3},
  });
}

// Shows that missing grant fields become "-" in the table, and that a blank id is sent encoded but
// confirmed as typed.
TEST(McpGrantCommands, ListAndRevoke) {
  check_command_cases({
      {.name = "list",
       .args = {"mcp-grant", "list"},
       .replies = {{200, R"({"items":[{"id":"g1","client_name":"ide","user":"ann","roles":["viewer"]}]})"}},
       .sent = {{"GET /api/v1/mcp/grants"}},
       .out = "ID  CLIENT  USER  ROLES   CONNECTED  LAST USED  EXPIRES\n"
              "g1  ide     ann   viewer  -          -          -\n"},
      {.name = "revoke sends a blank as %20 and prints it as typed",
       .args = {"mcp-grant", "revoke", "g 1"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/mcp/grants/g%201"}},
       .out = "revoked MCP grant g 1\n"},
      {.name = "revoke in JSON mode",
       .args = {"-o", "json", "mcp-grant", "revoke", "g1"},
       .replies = {{200, R"({"revoked":true})"}},
       .sent = {{"DELETE /api/v1/mcp/grants/g1"}},
       .out = kOk},
  });
}

const char* kTelegrafInstall =
    "read -rsp 'Enrollment token: ' CORVANE_ENROLLMENT_TOKEN && echo && export CORVANE_ENROLLMENT_TOKEN\n"
    "# enroll (once per machine):\n"
    "sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvctl agent enroll telegraf --agent-url https://cv.test --out "
    "/etc/telegraf/corvane.env\n"
    "# service:\n"
    "telegraf --config https://cv.test/agent/v1/telegraf/config --config-url-watch-interval 1m "
    "--config-url-retry-attempts -1\n";

// Covers these cases: unset options are sent as null, {} or false; labels are sorted by key, with
// the last value for a key winning and only the first '=' splitting; a server "install" is
// replaced; an empty answer becomes an object holding only install; malformed labels exit 2 before
// any request.
TEST(EnrollmentTokenCommands, Create) {
  check_command_cases({
      {.name = "only a name and a kind",
       .args = {"enrollment-token", "create", "edge", "--kind", "telegraf"},
       .replies = {{201, R"({"token":"cve_secret","name":"edge","id":"e1"})"}},
       .sent = {{"POST /api/v1/enrollment-tokens",
                 R"({"agent_kind":"telegraf","expires_at":null,"host_kind":null,"labels":{},"max_uses":null,)"
                 R"("mode":null,"name":"edge","owner":null,"requires_approval":false})"}},
       .out = "cve_secret\n",
       .err = std::string("enrollment token edge (e1): shown once\n\n") + kTelegrafInstall + "\n"},
      {.name = "every option; labels sorted, the last of a key wins",
       .args = {"-o", "json", "enrollment-token", "create", "edge", "--kind", "elastic-agent", "--label", "site=b=c",
                "--label", "env=", "--label", "site=x=y", "--host-kind", "server", "--owner", "ops", "--mode",
                "class", "--requires-approval", "--max-uses=-1", "--expires", "2027-01-01"},
       .replies = {{201, R"({"token":"cve_secret","install":"old"})"}},
       .sent = {{"POST /api/v1/enrollment-tokens",
                 R"({"agent_kind":"elastic-agent","expires_at":"2027-01-01","host_kind":"server",)"
                 R"("labels":{"env":"","site":"x=y"},"max_uses":-1,"mode":"class","name":"edge","owner":"ops",)"
                 R"("requires_approval":true})"}},
       .out = "{\n  \"install\": \"read -rsp 'Enrollment token: ' CORVANE_ENROLLMENT_TOKEN && echo && export "
              "CORVANE_ENROLLMENT_TOKEN\\nsudo ./elastic-agent install --url=https://cv.test "
              "--enrollment-token=\\\"$CORVANE_ENROLLMENT_TOKEN\\\"\\n\",\n  \"token\": \"cve_secret\"\n}\n"},
      {.name = "an empty answer becomes an object holding only install",
       .args = {"-o", "json", "enrollment-token", "create", "edge", "--kind", "logstash"},
       .replies = {{201, ""}},
       .sent = {{"POST /api/v1/enrollment-tokens"}},
       .out = "{\n  \"install\": \"read -rsp 'Enrollment token: ' CORVANE_ENROLLMENT_TOKEN && echo && export "
              "CORVANE_ENROLLMENT_TOKEN\\nsudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvane-agent run "
              "--server-url https://cv.test\\n\"\n}\n"},
      {.name = "a label without = sends nothing",
       .args = {"enrollment-token", "create", "edge", "--kind", "vector", "--label", "site"},
       .err = "error: expected KEY=VALUE, got \"site\"\n",
       .exit_code = 2},
      {.name = "a label with an empty key sends nothing",
       .args = {"enrollment-token", "create", "edge", "--kind", "vector", "--label", "=x"},
       .err = "error: expected KEY=VALUE, got \"=x\"\n",
       .exit_code = 2},
  });
}

// Revoke by name resolves case-sensitively and reports the resolved id. Revoke by id sends no
// lookup. An unknown name exits 1 with no DELETE.
TEST(EnrollmentTokenCommands, ListAndRevoke) {
  check_command_cases({
      {.name = "list",
       .args = {"-o", "json", "enrollment-token", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/enrollment-tokens"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "revoke by name names the resolved id",
       .args = {"enrollment-token", "revoke", "edge"},
       .replies = {{200, one_page(R"([{"name":"Edge","id":"e0"},{"name":"edge","id":"e1"}])")}, {204, ""}},
       .sent = {{"GET /api/v1/enrollment-tokens?limit=1000"}, {"DELETE /api/v1/enrollment-tokens/e1"}},
       .out = "revoked enrollment token e1\n"},
      {.name = "revoke by UUID",
       .args = {"-o", "json", "enrollment-token", "revoke", kUuid},
       .replies = {{200, "{}"}},
       .sent = {{std::string("DELETE /api/v1/enrollment-tokens/") + kUuid}},
       .out = kOk},
      {.name = "revoke of an unknown name",
       .args = {"enrollment-token", "revoke", "edge"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/enrollment-tokens?limit=1000"}},
       .err = "error: no edge in /api/v1/enrollment-tokens\n",
       .exit_code = 1},
  });
}

// The token exists on the server once the POST succeeded; when its line
// cannot be written the command fails and no notice claims it was shown.
TEST(TokenCommands, FailedTokenLineEndsBeforeTheNotice) {
  // The same failure check runs for both create paths, token first, then enrollment token.
  for (bool enrollment : {false, true}) {
    auto transport = std::make_shared<cv::testing::FakeTransport>();
    // A single scripted 201 answer that carries a secret, so the POST succeeds.
    transport->reply(201, R"({"token":"cvk_secret","name":"t","id":"k1"})");
    auto out = std::make_unique<core::StringWriter>();
    auto err = std::make_unique<core::StringWriter>();
    // Every write to standard output fails, so the secret line cannot be written.
    out->fail_writes(true);
    // The raw pointer is kept because ownership of the writer moves into ctx below; it stays valid
    // while ctx lives.
    auto* err_text = err.get();
    CommandContext ctx;
    ctx.stdout_writer = std::move(out);
    ctx.stderr_writer = std::move(err);
    ctx.transport = transport;
    Exit r = enrollment ? run_enrollment_token_command(enrollment_token_cmd::Create{.name = "t"}, ctx)
                        : run_token_command(token_cmd::Create{.name = "t"}, ctx);
    EXPECT_FALSE(r);
    // Exactly one request went out: the POST happened and nothing was retried after the write
    // failed.
    EXPECT_EQ(transport->requests.size(), 1u);
    // The error stream is empty, so the shown-once notice was never written.
    EXPECT_EQ(err_text->text(), "");
  }
}

}  // namespace cmds_access_test
}  // namespace cv::commands
