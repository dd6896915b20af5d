// Administration commands run by the whole program against a loopback HTTPS
// server with the real client: lookups, encoded ids, raw uploads and a wait.
#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_sleeper.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace admin_e2e_test {

using cv::testing::CliOptions;
using cv::testing::LoopbackServer;
using cv::testing::run_cli;
using cv::testing::TempDir;
using cv::testing::TestPki;

// Builds the loopback options with the token "cvk_admin" and swaps in a FakeSleeper, whose
// recorded `pauses` the catalog import test counts to check how often the program waited between
// polls.
CliOptions options_for(const LoopbackServer& server, const TempDir& dir) {
  CliOptions o = cv::testing::loopback_cli_options(server, dir, "cvk_admin");
  o.sleeper = std::make_shared<cv::testing::FakeSleeper>();
  return o;
}

// Sets both the status and a JSON body, since the admin routes answer with codes other than 200
// (202 for the upload).
void json_reply(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

TEST(AdminEndToEnd, TeamMemberAddResolvesBothNamesAndEncodesTheIds) {
  LoopbackServer server;
  server.routes().Get("/api/v1/teams", [](const httplib::Request&, httplib::Response& res) {
    json_reply(res, 200, R"({"items":[{"slug":"ops","id":"t1"}],"next_cursor":null})");
  });
  server.routes().Get("/api/v1/users", [](const httplib::Request&, httplib::Response& res) {
    json_reply(res, 200, R"({"items":[{"email":"Ann@X.io","id":"u/1"}],"next_cursor":null})");
  });
  std::string put_body;  // the recorded request holds no body: it is read by the route
  // A pattern route accepts any path under the team, so the test reads the exact encoded target
  // from the recorded requests instead of depending on routing.
  server.routes().Put(R"(/api/v1/teams/.*)", [&put_body](const httplib::Request& req, httplib::Response& res) {
    put_body = req.body;
    res.status = 204;
  });
  server.start();
  TempDir dir;

  auto run = run_cli({"team", "member", "add", "ops", "ann@x.io"}, options_for(server, dir));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "added ann@x.io to ops\n");
  EXPECT_EQ(run.err, "");
  auto seen = server.seen();
  // Each list reply has a null next_cursor, so each lookup is one page: two GETs and the PUT,
  // nothing more.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/v1/teams?limit=1000");
  // '@' in the search text is sent percent-encoded as %40.
  EXPECT_EQ(seen[1].target, "/api/v1/users?q=ann%40x.io&limit=1000");
  EXPECT_EQ(seen[2].method, "PUT");
  // Both ids come from the lookups; the '/' inside the user id "u/1" is encoded as %2F, so it
  // stays a single path segment.
  EXPECT_EQ(seen[2].target, "/api/v1/teams/t1/members/u%2F1");
  EXPECT_EQ(put_body, "{}");
  // Every request, lookups included, carries the context's bearer token.
  for (const auto& s : seen) EXPECT_EQ(s.headers.find("Authorization")->second, "Bearer cvk_admin");
}

TEST(AdminEndToEnd, CatalogImportUploadsTheBytesAndWaitsForTheOperation) {
  LoopbackServer server;
  std::string upload;
  server.routes().Post("/api/v1/platform/catalog/bundles", [&upload](const httplib::Request& req, httplib::Response& res) {
    upload = req.body;
    json_reply(res, 202, R"({"id":"op1","kind":"catalog","state":"queued"})");
  });
  // The first poll reports running with progress 0.25, and every later poll reports succeeded. The
  // wait therefore needs exactly two polls.
  int polls = 0;
  server.routes().Get("/api/v1/operations/op1", [&polls](const httplib::Request&, httplib::Response& res) {
    ++polls;
    json_reply(res, 200, polls < 2 ? R"({"id":"op1","kind":"catalog","state":"running","progress":0.25})"
                                   : R"({"id":"op1","kind":"catalog","state":"succeeded"})");
  });
  server.start();
  TempDir dir;
  // The length is given explicitly because the bytes hold a NUL, which a plain literal constructor
  // would stop at; 0xff checks that non-text bytes pass through unchanged.
  const std::string bundle("sig\0ned\xff", 7);
  std::ofstream(dir.path() / "b.bundle", std::ios::binary) << bundle;

  auto options = options_for(server, dir);
  // The sleeper is kept before the options are handed over, so its pauses can be read after the
  // run.
  auto sleeper = options.sleeper;
  auto run = run_cli({"platform", "catalog", "import", "b.bundle"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "imported " + (dir.path() / "b.bundle").string() + "\n");
  // "queued" comes from the upload reply and "running: 25%" from progress 0.25 × 100. The
  // succeeded state adds no line.
  EXPECT_EQ(run.err, "catalog queued\ncatalog running: 25%\n");
  // There is one pause for each of the two polls.
  EXPECT_EQ(sleeper->pauses.size(), 2u);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(upload, bundle);
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/octet-stream");
  EXPECT_EQ(seen[2].target, "/api/v1/operations/op1");
}

}  // namespace admin_e2e_test
}  // namespace cv::corvctl
