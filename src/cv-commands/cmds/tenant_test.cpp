// `tenant` and `platform` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/tenant.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_tenant_test {

using namespace std::chrono_literals;
using cv::testing::check_command_cases;
using cv::testing::check_sent;
using cv::testing::CommandCase;
using cv::testing::run_command_case;

constexpr const char* kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const std::string kOk = "{\n  \"ok\": true\n}\n";

std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

TEST(TenantCommands, ShowAndPlatformTenants) {
  const std::string tenants = one_page(R"([{"slug":"ops-eu","id":"x"},{"slug":"ops","id":"t9"}])");
  check_command_cases({
      {.name = "tenant show",
       .args = {"tenant", "show"},
       .replies = {{200, R"({"slug":"acme","display_name":"Acme","state":"active","usage":{"hosts":3},"limits":{"hosts":10,"users":5}})"}},
       .sent = {{"GET /api/v1/tenant"}},
       .out = "tenant: acme (Acme)\n"
              "state:  active\n"
              "hosts:  3 / 10\n"
              "users:  - / 5\n"},
      {.name = "platform tenant list over two pages",
       .args = {"platform", "tenant", "list"},
       .replies = {{200, R"({"items":[{"slug":"a","id":"1"}],"next_cursor":"n"})"}, {200, one_page(R"([{"slug":"b","id":"2"}])")}},
       .sent = {{"GET /api/v1/platform/tenants?limit=1000"}, {"GET /api/v1/platform/tenants?limit=1000&cursor=n"}},
       .out = "SLUG  NAME  STATE  ID  CREATED\n"
              "a     -     -      1   -\n"
              "b     -     -      2   -\n"},
      {.name = "show by slug searches with q, then gets the id",
       .args = {"platform", "tenant", "show", "ops"},
       .replies = {{200, tenants}, {200, R"({"slug":"ops","id":"t9","state":"active"})"}},
       .sent = {{"GET /api/v1/platform/tenants?q=ops&limit=1000"}, {"GET /api/v1/platform/tenants/t9"}},
       .out = "id:    t9\n"
              "slug:  ops\n"
              "state: active\n"},
      {.name = "a URL member shows without its password",
       .args = {"platform", "tenant", "show", kUuid},
       .replies = {{200, R"({"id":"t9","portal_url":"https://ops:s3cret@portal.test/t9","note":"a:b@c"})"}},
       .sent = {{std::string("GET /api/v1/platform/tenants/") + kUuid}},
       .out = "id:         t9\n"
              "note:       a:b@c\n"
              "portal_url: https://ops:***@portal.test/t9\n"},
      {.name = "show by UUID sends no search",
       .args = {"-o", "json", "platform", "tenant", "show", kUuid},
       .replies = {{200, "{}"}},
       .sent = {{std::string("GET /api/v1/platform/tenants/") + kUuid}},
       .out = "{}\n"},
      {.name = "a differently cased slug does not resolve",
       .args = {"platform", "tenant", "delete", "OPS"},
       .replies = {{200, tenants}},
       .sent = {{"GET /api/v1/platform/tenants?q=OPS&limit=1000"}},
       .err = "error: no tenant OPS\n",
       .exit_code = 1},
      {.name = "update resolves, then sends the file's value",
       .args = {"platform", "tenant", "update", "ops", "patch.json"},
       .replies = {{200, tenants}, {200, R"({"id":"t9"})"}},
       .sent = {{"GET /api/v1/platform/tenants?q=ops&limit=1000"},
                {"PATCH /api/v1/platform/tenants/t9", R"({"limits":{"hosts":20}})"}},
       .out = "updated tenant ops\n",
       .files = {{"patch.json", R"({"limits":{"hosts":20}})"}}},
      {.name = "update of an unknown tenant is reported before the file is read",
       .args = {"platform", "tenant", "update", "nope", "missing.json"},
       .replies = {{200, tenants}},
       .sent = {{"GET /api/v1/platform/tenants?q=nope&limit=1000"}},
       .err = "error: no tenant nope\n",
       .exit_code = 1},
      {.name = "delete names the tenant as typed and does not wait",
       .args = {"platform", "tenant", "delete", "ops"},
       .replies = {{200, tenants}, {202, R"({"id":"op1","state":"running"})"}},
       .sent = {{"GET /api/v1/platform/tenants?q=ops&limit=1000"}, {"DELETE /api/v1/platform/tenants/t9"}},
       .out = "deleting tenant ops\n"},
      {.name = "delete in JSON mode prints the answer",
       .args = {"-o", "json", "platform", "tenant", "delete", kUuid},
       .replies = {{202, R"({"id":"op1"})"}},
       .sent = {{std::string("DELETE /api/v1/platform/tenants/") + kUuid}},
       .out = "{\n  \"id\": \"op1\"\n}\n"},
      {.name = "delete in JSON mode with an empty answer",
       .args = {"-o", "json", "platform", "tenant", "delete", kUuid},
       .replies = {{204, ""}},
       .sent = {{std::string("DELETE /api/v1/platform/tenants/") + kUuid}},
       .out = kOk},
  });
}

TEST(PlatformCommands, Audit) {
  check_command_cases({
      {.name = "no options",
       .args = {"-o", "json", "platform", "audit"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/platform/audit/events?limit=1000"}},
       .out = "{\n  \"items\": [],\n  \"next_cursor\": null\n}\n"},
      {.name = "--tenant sends the resolved id, never the slug",
       .args = {"platform", "audit", "--action", "tenant.delete", "--tenant", "ops"},
       .replies = {{200, one_page(R"([{"slug":"ops","id":"t 9"}])")},
                   {200, R"({"items":[{"seq":1}],"next_cursor":"c"})"},
                   {200, one_page(R"([{"seq":2}])")}},
       .sent = {{"GET /api/v1/platform/tenants?q=ops&limit=1000"},
                {"GET /api/v1/platform/audit/events?tenant_id=t+9&action=tenant.delete&limit=1000"},
                {"GET /api/v1/platform/audit/events?tenant_id=t+9&action=tenant.delete&limit=1000&cursor=c"}},
       .out = "SEQ  TIME  ACTOR  ACTION  OBJECT  ID  DETAILS\n"
              "1    -     -      -       -       -   -\n"
              "2    -     -      -       -       -   -\n"},
  });
}

const std::string kBundle = std::string("signed\0bundle\xff", 14);

TEST(PlatformCommands, CatalogImportWaitsForTheOperation) {
  CommandCase c{.name = "import waits and polls with the sleeper",
                .args = {"platform", "catalog", "import", "b/bundle.tar"},
                .replies = {{202, R"({"id":"op 1","kind":"catalog","state":"queued"})"},
                            {200, R"({"id":"op 1","kind":"catalog","state":"running","progress":0.5})"},
                            {200, R"({"id":"op 1","kind":"catalog","state":"running","progress":0.5})"},
                            {200, R"({"id":"op 1","kind":"catalog","state":"succeeded"})"}},
                .sent = {{"POST /api/v1/platform/catalog/bundles", kBundle, {{"content-type", "application/octet-stream"}}},
                         {"GET /api/v1/operations/op%201"},
                         {"GET /api/v1/operations/op%201"},
                         {"GET /api/v1/operations/op%201"}},
                .files = {{"b/bundle.tar", kBundle}}};
  auto [run, transport, sleeper] = run_command_case(c);
  check_sent(c, *transport);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("imported /")) << run.out;
  EXPECT_TRUE(run.out.ends_with("/b/bundle.tar\n")) << run.out;
  EXPECT_EQ(run.err, "catalog queued\ncatalog running: 50%\n");
  EXPECT_EQ(transport->sleeps.pauses.size(), 3u);
  for (auto pause : transport->sleeps.pauses) EXPECT_EQ(pause, 2s);
}

TEST(PlatformCommands, CatalogImportOutcomes) {
  const std::string done = R"({"id":"op1","state":"succeeded"})";
  const std::string failed = R"({"id":"op1","state":"failed","error":"bad signature"})";
  struct Case {
    CommandCase c;
    std::string out_prefix;  // standard output begins with this
  };
  const Case cases[] = {
      {{.name = "JSON mode prints the final operation",
        .args = {"-o", "json", "platform", "catalog", "import", "x.bundle"},
        .replies = {{202, R"({"id":"op1"})"}, {200, done}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}, {"GET /api/v1/operations/op1"}},
        .files = {{"x.bundle", "x"}}},
       "{\n  \"id\": \"op1\",\n  \"state\": \"succeeded\"\n}\n"},
      {{.name = "--no-wait prints the first answer",
        .args = {"-o", "json", "--no-wait", "platform", "catalog", "import", "x.bundle"},
        .replies = {{202, R"({"id":"op1"})"}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}},
        .files = {{"x.bundle", "x"}}},
       "{\n  \"id\": \"op1\"\n}\n"},
      {{.name = "a 202 without a text id is not waited for",
        .args = {"-o", "json", "platform", "catalog", "import", "x.bundle"},
        .replies = {{202, R"({"id":5})"}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}},
        .files = {{"x.bundle", "x"}}},
       "{\n  \"id\": 5\n}\n"},
      {{.name = "a 200 is not waited for; an empty file sends an empty body",
        .args = {"-o", "json", "platform", "catalog", "import", "x.bundle"},
        .replies = {{200, ""}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "", {{"content-type", "application/octet-stream"}}}},
        .files = {{"x.bundle", ""}}},
       kOk},
      {{.name = "a failed operation is an error (JSON mode shows it first)",
        .args = {"-o", "json", "platform", "catalog", "import", "x.bundle"},
        .replies = {{202, R"({"id":"op1"})"}, {200, failed}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}, {"GET /api/v1/operations/op1"}},
        .exit_code = 1,
        .files = {{"x.bundle", "x"}}},
       "{\n  \"error\": \"bad signature\",\n  \"id\": \"op1\",\n  \"state\": \"failed\"\n}\n"},
      {{.name = "a failed operation in table mode prints no confirmation",
        .args = {"platform", "catalog", "import", "x.bundle"},
        .replies = {{202, R"({"id":"op1"})"}, {200, failed}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}, {"GET /api/v1/operations/op1"}},
        .exit_code = 1,
        .files = {{"x.bundle", "x"}}},
       ""},
      {{.name = "a refused bundle",
        .args = {"platform", "catalog", "import", "x.bundle"},
        .replies = {{422, R"({"title":"unsigned"})"}},
        .sent = {{"POST /api/v1/platform/catalog/bundles", "x"}},
        .exit_code = 3,
        .files = {{"x.bundle", "x"}}},
       ""},
  };
  for (const auto& [c, out_prefix] : cases) {
    auto [run, transport, sleeper] = run_command_case(c);
    check_sent(c, *transport);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, out_prefix) << c.name;
    if (c.exit_code == 1) {
      // The progress line of the wait, then the error.
      EXPECT_TRUE(run.err.starts_with("operation \nerror: importing /")) << run.err;
      EXPECT_TRUE(run.err.ends_with("/x.bundle failed: bad signature\n")) << run.err;
    }
  }
}

// An answer that is no JSON holds no operation to follow: it is an error,
// not an "imported" line.
TEST(PlatformCommands, CatalogImportAnswerThatIsNoJsonIsAnError) {
  auto [run, transport, sleeper] = run_command_case({.name = "no JSON",
                                                     .args = {"platform", "catalog", "import", "x.bundle"},
                                                     .replies = {{202, "<html>accepted</html>"}},
                                                     .files = {{"x.bundle", "x"}}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: the answer is not valid JSON: expected value at line 1 column 1\n");
  EXPECT_EQ(transport->requests.size(), 1u);
}

TEST(PlatformCommands, CatalogImportOfAMissingFileSendsNothing) {
  auto [run, transport, sleeper] =
      run_command_case({.name = "missing", .args = {"platform", "catalog", "import", "none.bundle"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(transport->requests.empty());
  EXPECT_TRUE(run.err.ends_with("/none.bundle: No such file or directory (os error 2)\n")) << run.err;
}

}  // namespace cmds_tenant_test
}  // namespace cv::commands
