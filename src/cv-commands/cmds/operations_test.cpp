/*
 * Tests wait_for_operation and resolve_host_agent against a fake transport that answers from a
 * queue of scripted replies. Each test checks the requests sent, the lines written to the error
 * stream and the error messages returned. The Fixture shares the transport with the context, so a
 * test can queue replies and read requests around the call. It also keeps a raw pointer to the
 * error writer the context owns, so that writer's text can be read afterwards.
 */
#include "cv-commands/cmds/operations.hpp"

#include <gtest/gtest.h>

#include "support/fake_transport.hpp"

namespace cv::commands {
namespace cv_commands_operations_test {

using namespace std::chrono_literals;
using core::Json;
using cv::testing::FakeTransport;

// err is taken from the unique_ptr before it moves into ctx, so it stays valid only as long as the
// Fixture and its context live.
struct Fixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  core::StringWriter* err = nullptr;
  CommandContext ctx;
  Fixture() {
    auto e = std::make_unique<core::StringWriter>();
    err = e.get();
    ctx.stderr_writer = std::move(e);
    ctx.stdout_writer = std::make_unique<core::StringWriter>();
    ctx.transport = transport;
  }
};

// A state that is already final is returned as given, with no request sent and no line written.
TEST(WaitForOperation, FinalStateReturnsAtOnce) {
  Fixture f;
  Json done = {{"id", "x"}, {"state", "succeeded"}};
  EXPECT_EQ(wait_for_operation(f.ctx, done).value(), done);
  EXPECT_TRUE(f.transport->requests.empty());
  EXPECT_EQ(f.err->text(), "");
}

TEST(WaitForOperation, PollsPrintsChangedLinesAndReturnsFailedObject) {
  Fixture f;
  f.transport->reply_json(200, {{"id", "op 1"}, {"state", "running"}, {"progress", 0.25}})
      .reply_json(200, {{"id", "op 1"}, {"state", "running"}, {"progress", 0.5}})
      .reply_json(200, {{"id", "op 1"}, {"state", "running"}, {"progress", 1.5}})
      .reply_json(200, {{"id", "op 1"}, {"state", "failed"}, {"error", "disk"}});
  // The started object's line (25%) is written once; the first poll repeats it unchanged, so three
  // lines come from four polls. Progress 1.5 shows as 150%, since nothing clamps it. The failed
  // reply ends the wait as a value and adds no line of its own.
  auto r = wait_for_operation(f.ctx, {{"id", "op 1"}, {"state", "running"}, {"progress", 0.25}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["state"], "failed");
  EXPECT_EQ(f.err->text(), "operation running: 25%\noperation running: 50%\noperation running: 150%\n");
  EXPECT_EQ(f.transport->requests.size(), 4u);
  // The id is escaped as one path segment, so its space becomes %20.
  EXPECT_EQ(f.transport->requests[0].path, "/api/v1/operations/op%201");
  // There is one pause of the two-second poll interval per request, four in all.
  EXPECT_EQ(f.transport->sleeps.pauses, std::vector<std::chrono::nanoseconds>(4, 2s));
}

TEST(WaitForOperation, LineFormsAndErrors) {
  Fixture f;
  f.transport->reply_json(200, {{"id", "a"}, {"kind", "rollout"}, {"state", "queued"}, {"progress", 0.125}})
      .reply(500, R"({"title":"down"})");
  // The started object has only an id, so its line is the bare "operation ". The first poll adds
  // the rollout line. The 500 reply then ends the wait with its status and the problem's title.
  auto r = wait_for_operation(f.ctx, {{"id", "a"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "500 down");
  // No kind, no state, no progress: "operation " and nothing else; 12.5 rounds
  // like printf.
  EXPECT_EQ(f.err->text(), "operation \nrollout queued: 12%\n");

  // A number in "id" is not taken as an id, and the error quotes the whole object as compact JSON.
  auto missing = wait_for_operation(f.ctx, {{"id", 7}, {"state", "running"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), R"(no operation id in {"id":7,"state":"running"})");

  // An id that cannot name an operation is an error, not a poll of the
  // collection that never ends.
  for (const char* id : {"", ".", ".."}) {
    // Each id gets its own fixture, so the empty request list checked belongs to that id alone.
    Fixture g;
    auto bad = wait_for_operation(g.ctx, {{"id", id}, {"state", "running"}});
    ASSERT_FALSE(bad) << id;
    EXPECT_NE(bad.error().message().find("cannot name an object in a request path"), std::string::npos)
        << bad.error().message();
    EXPECT_TRUE(g.transport->requests.empty()) << id;
  }
}

// The same host record, with one telegraf agent and one vector agent, is asked three ways: with no
// kind, with a kind it has once, and with a kind it lacks.
TEST(ResolveHostAgent, ChoosesByKind) {
  Json host = {{"agents", {{{"kind", "telegraf"}, {"id", "t"}}, {{"kind", "vector"}, {"id", "v"}}}}};
  struct Case {
    std::optional<AgentKind> kind;
    std::string id;    // expected agent id, or empty
    std::string error;
    // Only the ambiguous case with no kind must be a usage error, pointing the user at --kind.
    bool usage;
  };
  const Case cases[] = {
      {std::nullopt, "", "host web 1 has several agents; give --kind", true},
      {AgentKind::Vector, "v", "", false},
      {AgentKind::Logstash, "", "host web 1 has no logstash agent", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.transport->reply_json(200, host);
    auto r = resolve_host_agent(f.ctx, "web 1", c.kind);
    // Every case reads the host exactly once, its name escaped as one segment.
    EXPECT_EQ(f.transport->request_lines(), std::vector<std::string>{"GET /api/v1/hosts/web%201"});
    if (!c.id.empty()) {
      ASSERT_TRUE(r);
      EXPECT_EQ((*r)["id"], c.id);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
      EXPECT_EQ(core::is_usage_error(r.error()), c.usage);
    }
  }
  Fixture f;
  // The first reply gives two vector agents, so asking for vector is ambiguous. The second reply
  // has no "agents" member, so any request finds no agents.
  f.transport->reply_json(200, {{"agents", {{{"kind", "vector"}}, {{"kind", "vector"}}}}}).reply_json(200, Json::object());
  EXPECT_EQ(resolve_host_agent(f.ctx, "h", AgentKind::Vector).error().message(), "host h has several vector agents");
  EXPECT_EQ(resolve_host_agent(f.ctx, "h", std::nullopt).error().message(), "host h has no agents");
}

}  // namespace cv_commands_operations_test
}  // namespace cv::commands
