// Fleet commands end to end: the whole program with its real HTTP client
// against a loopback HTTPS server.
#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "cv-core/json_text.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/json.hpp"

namespace cv::corvctl {
namespace fleet_commands_test {

using cv::testing::CliOptions;
using cv::testing::LoopbackServer;
using cv::testing::run_cli;
using cv::testing::TempDir;

// Each test gets its own temp directory and loopback server. options() points the CLI at that
// server with the token "cvk_e2e", which the handlers can check for.
struct Fixture {
  TempDir dir;
  LoopbackServer server;
  CliOptions options() const { return cv::testing::loopback_cli_options(server, dir, "cvk_e2e"); }
};

TEST(FleetCommandsEndToEnd, HostsPagesAndHostForgetEncodesTheName) {
  Fixture f;
  std::vector<std::string> seen;
  // The first request has no cursor and gets next_cursor "p2". The CLI must ask again with
  // cursor=p2 until next_cursor is null, then print the rows of both pages as one table.
  f.server.routes().Get("/api/v1/hosts", [&](const httplib::Request& req, httplib::Response& res) {
    seen.push_back(req.target);
    // A wrong or missing bearer token gets 401, so a passing listing shows the token was sent.
    if (req.get_header_value("authorization") != "Bearer cvk_e2e") {
      res.status = 401;
      return;
    }
    if (!req.has_param("cursor"))
      res.set_content(R"({"items":[{"name":"a","kind":"server"}],"next_cursor":"p2"})", "application/json");
    else
      res.set_content(R"({"items":[{"name":"b","kind":"pod"}],"next_cursor":null})", "application/json");
  });
  f.server.routes().Delete(R"(/api/v1/hosts/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    seen.push_back(req.target);
    res.status = 204;
  });
  f.server.start();

  auto list = run_cli({"hosts", "--selector", "env=prod"}, f.options());
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // Fields the server leaves out (owner, last seen, labels) are printed as "-".
  EXPECT_EQ(list.out,
            "NAME  KIND    OWNER  LAST SEEN  LABELS\n"
            "a     server  -      -          -\n"
            "b     pod     -      -          -\n");

  auto forget = run_cli({"host", "forget", "rack 1/web"}, f.options());
  ASSERT_EQ(forget.exit_code, 0) << forget.err;
  EXPECT_EQ(forget.out, "forgot host rack 1/web\n");

  // '=' in the selector becomes %3D and limit=1000 is added. In the host name, the space and slash
  // are escaped so "rack 1/web" stays one path segment.
  EXPECT_EQ(seen, (std::vector<std::string>{"/api/v1/hosts?selector=env%3Dprod&limit=1000",
                                            "/api/v1/hosts?selector=env%3Dprod&limit=1000&cursor=p2",
                                            "/api/v1/hosts/rack%201%2Fweb"}));
}

TEST(FleetCommandsEndToEnd, PushSendsTheFileAndAHeldRunExitsThree) {
  Fixture f;
  std::string body, type, target;
  f.server.routes().Post(R"(/api/v1/connections/(.*)/push)", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    type = req.get_header_value("content-type");
    target = req.target;
    res.set_content(R"({"id":"run-1","state":"held"})", "application/json");
  });
  f.server.start();
  // The upper-case ".CSV" extension still yields a text/csv content type, as checked below.
  std::ofstream(f.dir.path() / "hosts.CSV") << "key,host\nk,web\n";

  auto run = run_cli({"-o", "json", "inventory", "push", "cmdb", "hosts.CSV"}, f.options());
  // A run that the server reports as "held" makes the CLI exit with 3, while its JSON is still
  // printed to stdout.
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(cv::testing::json_value(run.out), cv::testing::json_value(R"({"id":"run-1","state":"held"})"));
  EXPECT_EQ(body, "key,host\nk,web\n");
  EXPECT_EQ(type, "text/csv");
  EXPECT_EQ(target, "/api/v1/connections/cmdb/push");
}

// A push the server accepts without the run it made (an empty or blank
// body, 204) ends with the JSON reader's error: the user cannot tell an
// applied push from a held one without it.
TEST(FleetCommandsEndToEnd, PushAnsweredWithoutABodyIsTheJsonReadersError) {
  Fixture f;
  // The current answer is shared with the handler, and the loop sets it before each run.
  std::pair<int, std::string> answer;
  const auto push = [&](const httplib::Request&, httplib::Response& res) {
    res.status = answer.first;
    if (answer.first != 204) res.set_content(answer.second, "application/json");
  };
  f.server.routes().Post(R"(/api/v1/connections/(.*)/push)", push);
  f.server.routes().Post(R"(/api/v1/targets/(.*)/push)", push);
  f.server.start();
  std::ofstream(f.dir.path() / "hosts.csv") << "key,host\nk,web\n";
  // An empty body fails at column 0. A body of two spaces fails at column 2, after the whitespace
  // has been read.
  const std::pair<std::pair<int, std::string>, std::string> answers[] = {
      {{200, ""}, "EOF while parsing a value at line 1 column 0"},
      {{204, ""}, "EOF while parsing a value at line 1 column 0"},
      {{200, "  "}, "EOF while parsing a value at line 1 column 2"},
  };
  for (const auto& args : {std::vector<std::string>{"inventory", "push", "cmdb", "hosts.csv"},
                           std::vector<std::string>{"targets", "push", "edge", "hosts.csv"}})
    for (const auto& [given, text] : answers) {
      SCOPED_TRACE(args[0] + " " + std::to_string(given.first) + " \"" + given.second + "\"");
      answer = given;
      const std::size_t before = f.server.seen().size();
      auto run = run_cli(args, f.options());
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, "error: " + text + "\n");
      EXPECT_EQ(run.out, "");
      // Each run must send exactly one request: a missing body is not retried.
      EXPECT_EQ(f.server.seen().size(), before + 1);
    }
}

TEST(FleetCommandsEndToEnd, RolloutWaitPollsWithTheInjectedSleeper) {
  Fixture f;
  // Atomic because the handler runs on the server's thread while the test reads the count.
  std::atomic<int> polls{0};
  f.server.routes().Get("/api/v1/rollouts/12", [&](const httplib::Request&, httplib::Response& res) {
    const int n = ++polls;
    // The first two polls answer "running" and the third "halted", so waiting must stop after
    // exactly three polls.
    res.set_content(n < 3 ? R"({"number":12,"state":"running"})" : R"({"number":12,"state":"halted"})",
                    "application/json");
  });
  f.server.start();
  auto options = f.options();
  auto sleeper = std::make_shared<cv::testing::FakeSleeper>();
  options.sleeper = sleeper;

  auto run = run_cli({"-o", "json", "rollout", "wait", "12"}, std::move(options));
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(polls.load(), 3);
  // Each poll's state goes to stderr as "RO-12 <state>". The halted run exits with 3.
  EXPECT_EQ(run.err, "RO-12 running\nRO-12 halted\n");
  // Three polls mean two pauses, each of the 2-second default interval. The fake sleeper records
  // them instead of sleeping.
  EXPECT_EQ(sleeper->pauses, std::vector<std::chrono::nanoseconds>(2, std::chrono::seconds(2)));
  EXPECT_EQ(cv::testing::json_value(run.out)["state"], "halted");
}

}  // namespace fleet_commands_test
}  // namespace cv::corvctl
