// `user`, `team` and `role-binding` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/admin_users.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_admin_users_test {

using cv::testing::check_command_cases;

// An argument in UUID form, which resolve_user_id and resolve_team_id use directly as an id.
constexpr const char* kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
// A list answer with no items and no further page, so any lookup against it finds nothing.
const std::string kNoPages = R"({"items":[],"next_cursor":null})";
// Exactly what ok_line prints under -o json.
const std::string kOk = "{\n  \"ok\": true\n}\n";

// Wraps raw JSON item text in a single-page list answer with a null next_cursor.
std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

// Covers these cases: list pages with limit and cursor; the table shows "-" for missing fields and
// "no" for false; the user lookup searches with q=, with "@" encoded as %40, and matches e-mail in
// any case; several matches exit 2; none or a match without an id exit 1, with no PATCH.
TEST(UserCommands, ListAddDisableEnable) {
  const std::string ann = one_page(R"([{"id":"u1","email":"Ann@X.io"},{"id":"u2","email":"bob@x.io"}])");
  check_command_cases({
      {.name = "list reads every page",
       .args = {"-o", "json", "user", "list"},
       .replies = {{200, R"({"items":[{"id":"u1"}],"next_cursor":"c1"})"}, {200, one_page(R"([{"id":"u2"}])")}},
       .sent = {{"GET /api/v1/users?limit=1000"}, {"GET /api/v1/users?limit=1000&cursor=c1"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": \"u1\"\n    },\n    {\n      \"id\": \"u2\"\n    }\n  ],\n"
              "  \"next_cursor\": null\n}\n"},
      {.name = "list as a table",
       .args = {"user", "list"},
       .replies = {{200, one_page(R"([{"id":"u1","kind":"local","display_name":"Ann","disabled":false}])")}},
       .sent = {{"GET /api/v1/users?limit=1000"}},
       .out = "ID  KIND   NAME  SUBJECT  EMAIL  TEAMS  DISABLED\n"
              "u1  local  Ann   -        -      -      no\n"},
      {.name = "add",
       .args = {"user", "add", "ann"},
       .replies = {{201, R"({"id":"u9"})"}},
       .sent = {{"POST /api/v1/users", R"({"username":"ann"})"}},
       .out = "added ann (u9)\n"},
      {.name = "add without an id in the answer",
       .args = {"user", "add", "ann"},
       .replies = {{201, "{}"}},
       .sent = {{"POST /api/v1/users"}},
       .out = "added ann (-)\n"},
      {.name = "add prints the answer with JSON output",
       .args = {"-o", "json", "user", "add", "ann"},
       .replies = {{201, R"({"id":"u9"})"}},
       .sent = {{"POST /api/v1/users"}},
       .out = "{\n  \"id\": \"u9\"\n}\n"},
      {.name = "disable finds the member by e-mail in any case",
       .args = {"user", "disable", "ann@x.io"},
       .replies = {{200, ann}, {200, R"({"id":"u1","disabled":true})"}},
       .sent = {{"GET /api/v1/users?q=ann%40x.io&limit=1000"}, {"PATCH /api/v1/users/u1", R"({"disabled":true})"}},
       .out = "disabled ann@x.io\n"},
      {.name = "enable by id sends no lookup",
       .args = {"-o", "json", "user", "enable", kUuid},
       .replies = {{200, R"({"disabled":false})"}},
       .sent = {{std::string("PATCH /api/v1/users/") + kUuid, R"({"disabled":false})"}},
       .out = "{\n  \"disabled\": false\n}\n"},
      {.name = "several matches are a usage error and nothing is changed",
       .args = {"user", "disable", "Ann"},
       .replies = {{200, one_page(R"([{"id":"u1","display_name":"ann"},{"id":"u2","subject":"ANN"}])")}},
       .sent = {{"GET /api/v1/users?q=Ann&limit=1000"}},
       .err = "error: Ann matches several members; give the id\n",
       .exit_code = 2},
      {.name = "no match",
       .args = {"user", "enable", "zed"},
       .replies = {{200, ann}},
       .sent = {{"GET /api/v1/users?q=zed&limit=1000"}},
       .err = "error: no member zed\n",
       .exit_code = 1},
      {.name = "a member without an id is never patched at the collection path",
       .args = {"user", "disable", "ann@x.io"},
       .replies = {{200, one_page(R"([{"email":"ann@x.io"}])")}},
       .sent = {{"GET /api/v1/users?q=ann%40x.io&limit=1000"}},
       .err = "error: member ann@x.io has no id\n",
       .exit_code = 1},
  });
}

// Covers slug lookup, id-form arguments, encoding and refusal of server ids, create defaults,
// update clearing, and the exit 3 that server refusals give, with the title, code or detail shown.
TEST(TeamCommands, ShowCreateUpdateDelete) {
  // Two slugs that differ only in case: "ops" must pick t1, and "OPS" matches neither.
  const std::string teams = one_page(R"([{"slug":"Ops","id":"t0"},{"slug":"ops","id":"t1"}])");
  check_command_cases({
      {.name = "list",
       .args = {"team", "list"},
       .replies = {{200, one_page(R"([{"slug":"ops","display_name":"Ops","id":"t1"}])")}},
       .sent = {{"GET /api/v1/teams?limit=1000"}},
       .out = "SLUG  NAME  SOURCE  EXTERNAL ID  ID\n"
              "ops   Ops   -       -            t1\n"},
      {.name = "show by slug",
       .args = {"-o", "json", "team", "show", "ops"},
       .replies = {{200, teams}, {200, R"({"slug":"ops"})"}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"GET /api/v1/teams/t1"}},
       .out = "{\n  \"slug\": \"ops\"\n}\n"},
      {.name = "show by a braced UUID sends no lookup; the braces are encoded",
       .args = {"-o", "json", "team", "show", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"},
       .replies = {{200, "{}"}},
       .sent = {{"GET /api/v1/teams/%7B3F2504E0-4F89-11D3-9A0C-0305E82C3301%7D"}},
       .out = "{}\n"},
      {.name = "an id from the server is one path segment",
       .args = {"-o", "json", "team", "show", "ops"},
       .replies = {{200, one_page(R"([{"slug":"ops","id":"../users?x#y"}])")}, {200, "{}"}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"GET /api/v1/teams/..%2Fusers%3Fx%23y"}},
       .out = "{}\n"},
      {.name = "a dot-segment id from the server is refused, as the server's fault",
       .args = {"team", "delete", "ops"},
       .replies = {{200, one_page(R"([{"slug":"ops","id":".."}])")}},
       .sent = {{"GET /api/v1/teams?limit=1000"}},
       .err = "error: the server's answer holds the id \"..\", which cannot name an object in a request path\n",
       .exit_code = 1},
      {.name = "unknown slug",
       .args = {"team", "show", "OPS"},
       .replies = {{200, teams}},
       .sent = {{"GET /api/v1/teams?limit=1000"}},
       .err = "error: no team OPS\n",
       .exit_code = 1},
      {.name = "create falls back to the slug for the display name",
       .args = {"team", "create", "ops"},
       .replies = {{201, R"({"id":"t1"})"}},
       .sent = {{"POST /api/v1/teams", R"({"display_name":"ops","external_id":null,"slug":"ops"})"}},
       .out = "created team ops\n"},
      {.name = "create keeps an empty external id",
       .args = {"-o", "json", "team", "create", "ops", "--display-name", "Ops", "--external-id", ""},
       .replies = {{201, R"({"id":"t1"})"}},
       .sent = {{"POST /api/v1/teams", R"({"display_name":"Ops","external_id":"","slug":"ops"})"}},
       .out = "{\n  \"id\": \"t1\"\n}\n"},
      {.name = "create refused by the server ends with 3",
       .args = {"team", "create", "ops"},
       .replies = {{409, R"({"title":"exists","code":"conflict"})"}},
       .sent = {{"POST /api/v1/teams"}},
       .err = "error: 409 exists (conflict)\n",
       .exit_code = 3},
      {.name = "update without options sends {}",
       .args = {"team", "update", "ops"},
       .replies = {{200, teams}, {200, "{}"}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"PATCH /api/v1/teams/t1", "{}"}},
       .out = "updated team ops\n"},
      {.name = "update with an empty external id clears it",
       .args = {"team", "update", kUuid, "--external-id", "", "--display-name", ""},
       .replies = {{200, "{}"}},
       .sent = {{std::string("PATCH /api/v1/teams/") + kUuid, R"({"display_name":"","external_id":null})"}},
       .out = std::string("updated team ") + kUuid + "\n"},
      {.name = "update refused with 422 ends with 3",
       .args = {"team", "update", kUuid, "--display-name", "x"},
       .replies = {{422, R"({"title":"invalid","detail":"name too short"})"}},
       .sent = {{std::string("PATCH /api/v1/teams/") + kUuid}},
       .err = "error: 422 name too short\n",
       .exit_code = 3},
      {.name = "delete prints {\"ok\": true} whatever the server answered",
       .args = {"-o", "json", "team", "delete", "ops"},
       .replies = {{200, teams}, {200, R"({"deleted":"t1"})"}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"DELETE /api/v1/teams/t1"}},
       .out = kOk},
      {.name = "delete names the team as typed",
       .args = {"team", "delete", "ops"},
       .replies = {{200, teams}, {204, ""}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"DELETE /api/v1/teams/t1"}},
       .out = "deleted team ops\n"},
  });
}

// Checks that membership changes resolve team then user, send one PUT or DELETE, and stop before
// any change when a lookup fails.
TEST(TeamCommands, Members) {
  const std::string teams = one_page(R"([{"slug":"ops","id":"t1"}])");
  const std::string users = one_page(R"([{"email":"Ann@X.io","id":"u1"}])");
  check_command_cases({
      {.name = "add looks up the team, then the user, then puts {}",
       .args = {"team", "member", "add", "ops", "ann@x.io"},
       .replies = {{200, teams}, {200, users}, {200, R"({"x":1})"}},
       .sent = {{"GET /api/v1/teams?limit=1000"},
                {"GET /api/v1/users?q=ann%40x.io&limit=1000"},
                {"PUT /api/v1/teams/t1/members/u1", "{}"}},
       .out = "added ann@x.io to ops\n"},
      {.name = "remove in JSON mode",
       .args = {"-o", "json", "team", "member", "remove", "ops", "ann@x.io"},
       .replies = {{200, teams}, {200, users}, {204, ""}},
       .sent = {{"GET /api/v1/teams?limit=1000"},
                {"GET /api/v1/users?q=ann%40x.io&limit=1000"},
                {"DELETE /api/v1/teams/t1/members/u1"}},
       .out = kOk},
      {.name = "remove by ids",
       .args = {"team", "member", "remove", kUuid, "3F2504E04F8911D39A0C0305E82C3301"},
       .replies = {{204, ""}},
       .sent = {{std::string("DELETE /api/v1/teams/") + kUuid + "/members/3F2504E04F8911D39A0C0305E82C3301"}},
       .out = std::string("removed 3F2504E04F8911D39A0C0305E82C3301 from ") + kUuid + "\n"},
      {.name = "a failed user lookup changes nothing",
       .args = {"team", "member", "add", "ops", "zed"},
       .replies = {{200, teams}, {200, kNoPages}},
       .sent = {{"GET /api/v1/teams?limit=1000"}, {"GET /api/v1/users?q=zed&limit=1000"}},
       .err = "error: no member zed\n",
       .exit_code = 1},
  });
}

// Covers list paging and --due, the review body with null, omitted or given expiry, usage errors
// for empty ids, and delete output in text and JSON modes.
TEST(RoleBindingCommands, ListReviewDelete) {
  check_command_cases({
      {.name = "list reads every page",
       .args = {"-o", "json", "role-binding", "list"},
       .replies = {{200, R"({"items":[{"id":"a"}],"next_cursor":"n"})"}, {200, one_page(R"([{"id":"b"}])")}},
       .sent = {{"GET /api/v1/role-bindings?limit=1000"}, {"GET /api/v1/role-bindings?limit=1000&cursor=n"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": \"a\"\n    },\n    {\n      \"id\": \"b\"\n    }\n  ],\n"
              "  \"next_cursor\": null\n}\n"},
      {.name = "list --due",
       .args = {"role-binding", "list", "--due"},
       .replies = {{200, one_page(R"([{"id":"rb1","subject_kind":"user","role":"viewer","expired":false}])")}},
       .sent = {{"GET /api/v1/role-bindings?due=true&limit=1000"}},
       .out = "ID   SUBJECT  SUBJECT ID  ROLE    SCOPE  EXPIRES  EXPIRED  REVIEW DUE  REVIEWED\n"
              "rb1  user     -           viewer  -      -        no       -           -\n"},
      {.name = "review with only the id",
       .args = {"role-binding", "review", "rb1"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/role-bindings/rb1/review", R"({"review_due":null})"}},
       .out = "reviewed role binding rb1\n"},
      {.name = "review --no-expiry removes the expiry",
       .args = {"role-binding", "review", "rb1", "--no-expiry", "--next", "2026-06-01T00:00:00Z"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/role-bindings/rb1/review",
                 R"({"expires_at":null,"review_due":"2026-06-01T00:00:00Z"})"}},
       .out = "reviewed role binding rb1\n"},
      {.name = "review with a new expiry; the id is encoded",
       .args = {"-o", "json", "role-binding", "review", "a/b", "--expires", "2027-01-01T00:00:00+01:00"},
       .replies = {{200, R"({"id":"a/b"})"}},
       .sent = {{"POST /api/v1/role-bindings/a%2Fb/review",
                 R"({"expires_at":"2027-01-01T00:00:00+01:00","review_due":null})"}},
       .out = "{\n  \"id\": \"a/b\"\n}\n"},
      {.name = "an empty id sends nothing",
       .args = {"role-binding", "review", ""},
       .err = "error: invalid name \"\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "delete encodes the id and names it as typed",
       .args = {"role-binding", "delete", "rb 1"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/role-bindings/rb%201"}},
       .out = "deleted role binding rb 1\n"},
      {.name = "delete in JSON mode",
       .args = {"-o", "json", "role-binding", "delete", "rb1"},
       .replies = {{200, R"({"gone":true})"}},
       .sent = {{"DELETE /api/v1/role-bindings/rb1"}},
       .out = kOk},
  });
}

TEST(RoleBindingCommands, Create) {
  // A lookup answer matching "alice" by subject, giving u1 as subject_id.
  const std::string users = one_page(R"([{"subject":"alice","id":"u1"}])");
  // The usage error printed when the count of scope options is not exactly one.
  const std::string kScopeError = "error: give one of --tenant, --owner TEAM or --selector S\n";
  // Subject errors end with exit 2 and no request. Scope and selector errors come after the
  // subject lookup, and a team given as an id skips its lookup.
  check_command_cases({
      {.name = "no subject sends nothing",
       .args = {"role-binding", "create", "--role", "viewer", "--tenant"},
       .exit_code = 2,
       .check_out = false},
      {.name = "two subjects send nothing",
       .args = {"role-binding", "create", "--user", "a", "--team", "b", "--role", "viewer", "--tenant"},
       .exit_code = 2,
       .check_out = false},
      {.name = "no scope: the subject is looked up, nothing is created",
       .args = {"role-binding", "create", "--user", "alice", "--role", "viewer"},
       .replies = {{200, users}},
       .sent = {{"GET /api/v1/users?q=alice&limit=1000"}},
       .err = kScopeError,
       .exit_code = 2},
      {.name = "two scopes",
       .args = {"role-binding", "create", "--team", kUuid, "--role", "viewer", "--tenant", "--owner", "ops"},
       .exit_code = 2,
       .check_out = false},
      {.name = "a bad selector fails after the lookup",
       .args = {"role-binding", "create", "--user", "alice", "--role", "viewer", "--selector", "=x"},
       .replies = {{200, users}},
       .sent = {{"GET /api/v1/users?q=alice&limit=1000"}},
       .exit_code = 2,
       .check_out = false},
      {.name = "tenant scope for a team id",
       .args = {"role-binding", "create", "--team", kUuid, "--role", "admin", "--tenant"},
       .replies = {{201, R"({"id":"rb7"})"}},
       .sent = {{"POST /api/v1/role-bindings",
                 std::string(R"({"expires_at":null,"review_due":null,"role":"admin","scope":{"tenant":true},)") +
                     R"("subject_id":")" + kUuid + R"(","subject_kind":"team"})"}},
       .out = "created role binding rb7\n"},
      {.name = "owner scope for a user, with times as typed",
       .args = {"-o", "json", "role-binding", "create", "--user", "alice", "--role", "Editor", "--owner", "ops",
                "--expires", "2027-01-01", "--review-due", "soon"},
       .replies = {{200, users}, {201, R"({"id":"rb8"})"}},
       .sent = {{"GET /api/v1/users?q=alice&limit=1000"},
                {"POST /api/v1/role-bindings",
                 R"({"expires_at":"2027-01-01","review_due":"soon","role":"Editor","scope":{"owner":"ops"},)"
                 R"("subject_id":"u1","subject_kind":"user"})"}},
       .out = "{\n  \"id\": \"rb8\"\n}\n"},
      {.name = "selector scope in its JSON form",
       .args = {"role-binding", "create", "--team", "ops", "--role", "viewer", "--selector", "env=prod"},
       .replies = {{200, one_page(R"([{"slug":"ops","id":"t1"}])")}, {201, "{}"}},
       .sent = {{"GET /api/v1/teams?limit=1000"},
                {"POST /api/v1/role-bindings",
                 R"({"expires_at":null,"review_due":null,"role":"viewer","scope":{"selector":{"matchLabels":{"env":"prod"}}},)"
                 R"("subject_id":"t1","subject_kind":"team"})"}},
       .out = "created role binding -\n"},
  });
}

// The command line already demands one subject; the body checks again so
// that a record built elsewhere never sends a binding without one.
TEST(RoleBindingCommands, BodyRefusesZeroOrTwoSubjectsBeforeAnyRequest) {
  // First neither subject is set, then both; each must fail the same way.
  for (bool both : {false, true}) {
    auto transport = std::make_shared<cv::testing::FakeTransport>();
    CommandContext ctx;
    ctx.stdout_writer = std::make_unique<core::StringWriter>();
    ctx.stderr_writer = std::make_unique<core::StringWriter>();
    ctx.transport = transport;
    // The record is built directly, bypassing the command-line parser and its own subject check.
    role_binding_cmd::Create create;
    create.role = "viewer";
    // tenant is set so that the scope check would pass; any failure must come from the subject
    // check.
    create.tenant = true;
    if (both) {
      create.user = "ann";
      create.team = "ops";
    }
    auto r = run_role_binding_command(create, ctx);
    ASSERT_FALSE(r);
    // The message and the usage-error kind show that the subject check failed, not a later one.
    EXPECT_EQ(r.error().message(), "give --user or --team");
    EXPECT_TRUE(core::is_usage_error(r.error()));
    // No request at all was sent, not even a lookup.
    EXPECT_TRUE(transport->requests.empty());
  }
}

}  // namespace cmds_admin_users_test
}  // namespace cv::commands
