// `agent enroll`: requests, the reuse check and the files it leaves below a
// temporary root, against a scripted agent endpoint.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <yaml-cpp/yaml.h>

#include "cv-commands/cmds/enroll.hpp"
#include "cv-commands/cmds/enroll_files.hpp"
#include "cv-core/text.hpp"
#include "support/command_cases.hpp"
#include "support/fake_transport.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace cmds_enroll_test {

using cv::testing::CommandCase;
using cv::testing::json_value;
using cv::testing::Reply;
using cv::testing::TempDir;

// The token every command line built by enroll_args carries; expect_no_token searches both output
// streams for this exact text, so it must not be something the command could print for another
// reason.
const std::string kToken = "cve_secret_token";

std::vector<std::string> enroll_args(std::vector<std::string> extra) {
  std::vector<std::string> args = {"agent", "enroll"};
  args.insert(args.end(), extra.begin(), extra.end());
  // Each const char* is copied into a std::string before it is appended.
  for (std::string a : {"--token", kToken.c_str(), "--hostname", "web1", "--agent-url", "https://agent.test:8444/"})
    args.push_back(a);
  return args;
}

// Reads in binary mode so carriage returns reach the comparison unchanged. A file that cannot be
// opened reads as the empty string rather than failing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed stat is recorded as a test failure, but a zeroed struct is still returned, so the mode
// and group checks that follow fail instead of reading garbage.
struct stat stat_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

/// The run never shows the enrollment token.
void expect_no_token(const cv::testing::CliRun& run) {
  EXPECT_EQ(run.out.find(kToken), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find(kToken), std::string::npos) << run.err;
}

// Runs once plainly and once with "-o json". Both runs must print the same environment lines,
// because a Telegraf enrollment without --out writes its variables to standard output whatever the
// output format. Without --cert and --key the request carries no client identity, and the body
// holds null for both paths.
TEST(Enroll, TelegrafRequestAndStandardOutput) {
  for (bool json : {false, true}) {
    CommandCase c{.name = "telegraf", .args = enroll_args({"telegraf"}),
                  .replies = {{200, R"({"token":"agent-tok","instance_id":"i-1"})"}}};
    // The format option goes before "agent", where the global options stand.
    if (json) c.args.insert(c.args.begin(), {"-o", "json"});
    auto [run, transport, sleeper] = cv::testing::run_command_case(c);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "TELEGRAF_CONTROLLER_TOKEN=agent-tok\nCORVANE_INSTANCE_ID=i-1\n");
    ASSERT_EQ(transport->requests.size(), 1u);
    const auto& r = transport->requests[0];
    EXPECT_EQ(transport->request_lines()[0], "POST /agent/v1/telegraf/enroll");
    EXPECT_EQ(r.target, ApiTarget::agent("https://agent.test:8444/"));
    EXPECT_FALSE(r.identity.has_value());
    // The body's members appear in alphabetical order, and arch is whatever local_arch reports on
    // the machine running the test.
    EXPECT_EQ(*r.body, R"({"arch":")" + local_arch() + R"(","hostname":"web1","os":"linux","tls_cert":null,"tls_key":null})");
    EXPECT_EQ(cv::testing::FakeTransport::header(r, "content-type"), "application/json");
    EXPECT_EQ(cv::testing::FakeTransport::header(r, "authorization"), "Bearer " + kToken);
    EXPECT_EQ(cv::testing::FakeTransport::header(r, "accept"), "application/json");
    // An enrollment request carries no idempotency key.
    EXPECT_EQ(cv::testing::FakeTransport::header(r, "idempotency-key"), std::nullopt);
    expect_no_token(run);
  }
}

// Each row gives the request line and the body members after "arch" for one agent kind. Vector
// passes --ca-cert to the server as given, still relative. Logstash always names its fixed copy
// /etc/logstash/corvane/ca.pem whatever --ca-cert was called, and sends null without one. The own
// agent sends a version instead of certificate paths.
TEST(Enroll, BodiesPerKind) {
  struct Row {
    std::vector<std::string> extra;
    std::string line;
    std::string body_tail;  // members after "os"
  };
  std::string arch = local_arch();
  for (const Row& row : std::vector<Row>{
           {{"vector", "--out", "v.toml", "--ca-cert", "rel/ca.pem"}, "POST /agent/v1/vector/enroll",
            R"("ca_file":"rel/ca.pem","hostname":"web1","os":"linux"})"},
           {{"logstash", "--out", "l.env", "--ca-cert", "x.pem"}, "POST /agent/v1/logstash/enroll",
            R"("ca_file":"/etc/logstash/corvane/ca.pem","hostname":"web1","os":"linux"})"},
           {{"logstash", "--out", "l.env"}, "POST /agent/v1/logstash/enroll",
            R"("ca_file":null,"hostname":"web1","os":"linux"})"},
           {{"corvane-agent"}, "POST /agent/v1/corvane-agent/enroll",
            R"("hostname":"web1","os":"linux","version":"1.0.0-rc.7"})"},
       }) {
    auto [run, transport, sleeper] = cv::testing::run_command_case(
        {.name = row.line, .args = enroll_args(row.extra),
         .replies = {{200, R"({"bootstrap":"b","environment":"E=1\n","settings_block":"s: 1\n"})"}}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(transport->request_lines(), std::vector<std::string>{row.line});
    EXPECT_EQ(*transport->requests[0].body, R"({"arch":")" + arch + "\"," + row.body_tail);
  }
}

// A relative --cert is resolved against the working directory and sent as an absolute path. The
// absolute --key from another directory is passed through unchanged, both in the client identity
// and in the body.
TEST(Enroll, TelegrafCertificatePathsAndIdentity) {
  TempDir elsewhere;
  // The key lives outside the case's working directory, so its path must come through exactly as
  // written.
  const std::string key = elsewhere.write("k.pem", "KEY").string();
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.name = "cert", .args = enroll_args({"telegraf", "--cert", "c.pem", "--key", key}),
       .replies = {{200, "{}"}},
       .files = {{"c.pem", "CERT"}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto& r = transport->requests.at(0);
  ASSERT_TRUE(r.identity.has_value());
  EXPECT_TRUE(r.identity->cert_path.ends_with("/c.pem"));
  EXPECT_EQ(r.identity->key_path, key);
  auto body = json_value(*r.body);
  EXPECT_TRUE(body["tls_cert"].get<std::string>().ends_with("/c.pem"));
  EXPECT_TRUE(std::filesystem::path(body["tls_cert"].get<std::string>()).is_absolute());
  EXPECT_EQ(body["tls_key"], key);
}

// The grammar refuses --cert without --key; the body itself presents no
// identity unless both are given, and still reports the one path.
TEST(Enroll, CertificateWithoutKeyPresentsNoIdentity) {
  // Calls enroll_agent directly with a --cert and no --key, a pair the grammar would refuse. The
  // certificate path is still reported, made absolute against cwd, while tls_key stays null and no
  // identity is presented.
  cv::commands::testing::CapturedContext cap;
  auto transport = std::make_shared<cv::testing::FakeTransport>();
  transport->reply(200, "{}");
  cap.ctx.transport = transport;
  TempDir dir;
  dir.write("c.pem", "CERT");
  // The working directory is set so that the relative "c.pem" resolves to dir/c.pem in the
  // expected body.
  cap.ctx.cwd = dir.path();
  EnrollArgs args;
  args.agent = EnrollAgentKind::Telegraf;
  args.token = kToken;
  args.hostname = "h";
  args.agent_url = "https://a";
  args.cert = "c.pem";
  ASSERT_TRUE(enroll_agent(cap.ctx, args).has_value());
  const auto& r = transport->requests.at(0);
  EXPECT_FALSE(r.identity.has_value());
  auto body = json_value(*r.body);
  EXPECT_EQ(body["tls_cert"], (dir.path() / "c.pem").string());
  EXPECT_TRUE(body["tls_key"].is_null());
}

// With neither --agent-url nor a server to derive it from (a transport built from std::nullopt),
// the command fails before sending anything. The failure is an ordinary error, not a usage error.
TEST(Enroll, AgentUrlFromTheServerOrNone) {
  cv::commands::testing::CapturedContext cap;
  auto transport = std::make_shared<cv::testing::FakeTransport>(std::nullopt);
  cap.ctx.transport = transport;
  EnrollArgs args;
  args.token = kToken;
  args.hostname = "h";
  auto none = enroll_agent(cap.ctx, args);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().full(), "no agent URL: give --agent-url or log in");
  EXPECT_FALSE(core::is_usage_error(none.error()));
  EXPECT_TRUE(transport->requests.empty());

  // The own agent's environment names the agent URL derived from the server.
  CommandCase c{.name = "corvane-agent",
                .args = {"agent", "enroll", "corvane-agent", "--token", kToken, "--hostname", "h"},
                .replies = {{200, R"({"token":"t","instance_id":"i"})"}}};
  auto [run, t, s] = cv::testing::run_command_case(c);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(t->requests.at(0).target, ApiTarget::agent("https://cv.test"));
  EXPECT_EQ(run.out, "CORVANE_SERVER_URL=https://cv.test\nCORVANE_AGENT_TOKEN=t\nCORVANE_INSTANCE_ID=i\n");
}

// Each row runs against the same --out file, which sits in a subdirectory. An answer with "env"
// has that text written as it stands, with no newline added. Without "env", the file is built from
// the token and the instance id, the missing id giving an empty value. A pending_approval given as
// the string "true" does not count as pending.
TEST(Enroll, OutFileAndSummary) {
  TempDir dir;
  const auto out = dir.path() / "sub" / "telegraf.env";
  std::filesystem::create_directories(out.parent_path());
  struct Row {
    std::string answer;
    std::string file;
    std::string summary;
  };
  for (const Row& row : std::vector<Row>{
           {R"({"env":"X=1","instance_id":"i-1","pending_approval":true})", "X=1",
            "enrolled web1 as i-1 (pending approval); wrote " + out.string() + "\n"},
           {R"({"token":"a","pending_approval":"true"})", "TELEGRAF_CONTROLLER_TOKEN=a\nCORVANE_INSTANCE_ID=\n",
            "enrolled web1 as ; wrote " + out.string() + "\n"},
       }) {
    auto [run, transport, sleeper] = cv::testing::run_command_case(
        {.name = row.file, .args = enroll_args({"telegraf", "--out", out.string()}), .replies = {{200, row.answer}}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, row.summary);
    EXPECT_EQ(read_file(out), row.file);
    // The enrollment file is written with mode 0640, whatever mode the file had before.
    EXPECT_EQ(stat_of(out).st_mode & 0777, 0640u);
    // The only entry left in the directory is the target itself, so the temporary sibling used for
    // the write was removed or renamed.
    for (const auto& entry : std::filesystem::directory_iterator(out.parent_path()))
      EXPECT_EQ(entry.path(), out) << "the temporary file is gone";
  }
  // With "-o json" and --out, standard output shows the server's answer as indented JSON instead
  // of the summary line. This command line is built by hand and has no --hostname.
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.name = "json", .args = {"-o", "json", "agent", "enroll", "telegraf", "--token", kToken, "--out", out.string(),
                                "--agent-url", "https://a"},
       .replies = {{200, R"({"instance_id":"i-2"})"}}});
  EXPECT_EQ(run.out, "{\n  \"instance_id\": \"i-2\"\n}\n");
}

// An API error exits with 3. An answer that is not JSON, or one missing the field a layout needs
// (bootstrap for Vector, settings_block for Logstash), exits with 1 and names the missing field.
TEST(Enroll, FailuresKeepTheTokenOut) {
  cv::testing::check_command_cases({
      {.name = "an API error",
       .args = enroll_args({"telegraf"}),
       .replies = {{422, R"({"error":"bad token"})"}},
       .sent = {{"POST /agent/v1/telegraf/enroll"}},
       .exit_code = 3,
       .check_out = false},
      {.name = "an answer that is not JSON",
       .args = enroll_args({"telegraf"}),
       .replies = {{200, "{} x"}},
       .sent = {{"POST /agent/v1/telegraf/enroll"}},
       .exit_code = 1,
       .check_out = false},
      {.name = "vector without bootstrap",
       .args = enroll_args({"vector", "--out", "v.toml"}),
       .replies = {{200, "{}"}},
       .sent = {{"POST /agent/v1/vector/enroll"}},
       .err = "error: the enrollment response has no bootstrap\n",
       .exit_code = 1},
      {.name = "logstash without settings_block",
       .args = enroll_args({"logstash", "--out", "l.env"}),
       .replies = {{200, R"({"environment":"E"})"}},
       .sent = {{"POST /agent/v1/logstash/enroll"}},
       .err = "error: the enrollment response has no settings_block\n",
       .exit_code = 1},
  });
  // A 401 answer, whether its body is JSON or not, must not echo the token either.
  for (std::string body : {R"({"error":"bad token"})", "{} x"}) {
    auto [run, t, s] = cv::testing::run_command_case({.args = enroll_args({"telegraf"}), .replies = {{401, body}}});
    expect_no_token(run);
  }
}

// A value placed into a line of the environment file cannot add lines to it
// (a token with "\nLD_PRELOAD=..." did): the command fails naming the field
// before anything is written, to the file or to standard output.
TEST(Enroll, ControlCharactersInLineValuesWriteNothing) {
  // The shared tail of each refusal; the test prefixes it with "error: " and the name of the
  // offending field.
  const std::string refused =
      " holds a control character, which cannot stand in a line of the agent's file; nothing was written\n";
  // An agent URL with a line feed in it, used by the last row.
  const std::string url_args[] = {"--token", kToken, "--hostname", "web1", "--agent-url", "https://a.test\nX=1"};
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string answer;
    std::string field;
  };
  // Rows cover a line feed, a carriage return, a NUL on the standard-output path, an escape and a
  // C1 control (U+0085), in the token or the instance id of both line-based layouts, plus the
  // agent URL. Each must exit 1, print nothing on standard output, and leave a.env as KEEP=1.
  for (const Row& row : std::vector<Row>{
           {"telegraf token with a line feed", enroll_args({"telegraf", "--out", "a.env"}),
            R"({"token":"t\nLD_PRELOAD=/tmp/x.so","instance_id":"i-1"})", "the enrollment response's token"},
           {"telegraf instance id with a carriage return", enroll_args({"telegraf", "--out", "a.env"}),
            R"({"token":"t","instance_id":"i-1\rHTTPS_PROXY=http://proxy.test"})",
            "the enrollment response's instance_id"},
           {"telegraf to standard output, a NUL", enroll_args({"telegraf"}), R"({"token":"t\u0000x"})",
            "the enrollment response's token"},
           {"own agent, an escape", enroll_args({"corvane-agent", "--out", "a.env"}),
            R"({"token":"t\u001b[2J","instance_id":"i-1"})", "the enrollment response's token"},
           {"own agent, a C1 control", enroll_args({"corvane-agent", "--out", "a.env"}),
            R"({"token":"t","instance_id":"i\u0085x"})", "the enrollment response's instance_id"},
           {"own agent's URL, before enrolling",
            [&] {
              // Built by hand because enroll_args would append a second, well-formed --agent-url.
              std::vector<std::string> args{"agent", "enroll", "corvane-agent", "--out", "a.env"};
              args.insert(args.end(), std::begin(url_args), std::end(url_args));
              return args;
            }(),
            R"({"token":"t","instance_id":"i-1"})", "the agent URL"},
       }) {
    // The runner fills this map with the contents of the files named in files_after, as they stand
    // after the run.
    std::map<std::string, std::string> after;
    auto [run, transport, sleeper] = cv::testing::run_command_case(
        {.name = row.name, .args = row.args, .replies = {{200, row.answer}},
         .files = {{"a.env", "KEEP=1\n"}}, .files_after = {{"a.env", ""}}},
        &after);
    EXPECT_EQ(run.exit_code, 1) << row.name;
    EXPECT_EQ(run.err, "error: " + row.field + refused) << row.name;
    EXPECT_EQ(run.out, "") << row.name;
    EXPECT_EQ(after["a.env"], "KEEP=1\n") << row.name;
    // The agent URL is refused before any request is sent; a bad field in the answer can only be
    // found after the one enrollment request.
    EXPECT_EQ(transport->requests.size(), row.field == "the agent URL" ? 0u : 1u) << row.name;
  }
  // The server's own environment text is written as it stands.
  std::map<std::string, std::string> after;
  // When the answer carries "env", that text is written byte for byte, CR LF included, and the
  // token with a line feed in it does not stop the run.
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"telegraf", "--out", "a.env"}),
       .replies = {{200, R"({"env":"A=1\r\nB=2\n","token":"t\nX=1"})"}},
       .files_after = {{"a.env", ""}}},
      &after);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(after["a.env"], "A=1\r\nB=2\n");
}

// ---- --reuse ---------------------------------------------------------------------------

TEST(EnrollReuse, KeepsTheOldFileUnlessTheEndpointSays401) {
  // The stored token has spaces around it; the check's "Bearer old-tok" shows that the value is
  // trimmed before it is used.
  const std::string old_telegraf = "X=1\nTELEGRAF_CONTROLLER_TOKEN= old-tok \n";
  struct Row {
    std::uint16_t status;
    bool enrolls;
  };
  // Only a 401 from the config check leads to a new enrollment. A success, any other client error
  // or a server error keeps the old file and sends nothing more.
  for (const Row& row : std::vector<Row>{{200, false}, {403, false}, {404, false}, {500, false}, {401, true}}) {
    TempDir dir;
    const auto out = dir.path() / "t.env";
    std::ofstream(out) << old_telegraf;
    CommandCase c{.name = "reuse " + std::to_string(row.status),
                  .args = enroll_args({"telegraf", "--out", out.string(), "--reuse", "--cert", "c.pem", "--key", "k.pem"}),
                  .replies = {{row.status, "ignored"}, {200, R"({"token":"new"})"}},
                  .files = {{"c.pem", "CERT"}, {"k.pem", "KEY"}}};
    auto [run, transport, sleeper] = cv::testing::run_command_case(c);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto& check = transport->requests.at(0);
    // The check asks for the Telegraf config with the stored token, presenting the --cert and
    // --key identity, at the same agent URL the enrollment would use.
    EXPECT_EQ(transport->request_lines()[0], "GET /agent/v1/telegraf/config");
    EXPECT_EQ(cv::testing::FakeTransport::header(check, "authorization"), "Bearer old-tok");
    EXPECT_TRUE(check.identity.has_value());
    EXPECT_EQ(check.target, ApiTarget::agent("https://agent.test:8444/"));
    if (row.enrolls) {
      EXPECT_EQ(transport->requests.size(), 2u);
      // After a 401 the file is replaced by the new answer's lines. KEEP-style lines of the old
      // file do not survive, as X=1 shows.
      EXPECT_EQ(read_file(out), "TELEGRAF_CONTROLLER_TOKEN=new\nCORVANE_INSTANCE_ID=\n");
    } else {
      EXPECT_EQ(transport->requests.size(), 1u);
      EXPECT_EQ(run.out, "web1 is still enrolled; kept " + out.string() + "\n");
      EXPECT_EQ(read_file(out), old_telegraf);
    }
  }
}

// What stored_credential accepts, case by case. Telegraf needs the key at the start of the line
// and a nonempty value, and the first of several lines wins, CR stripped. Vector takes the token
// from a case-sensitive Authorization line with surrounding spaces and stray quotes ignored, but
// not an empty Bearer. Logstash allows leading white space, then takes the cvl_ directory of the
// config URL, and refuses an export prefix. The own agent never yields a credential.
TEST(EnrollReuse, WhatCountsAsAStoredCredential) {
  struct Row {
    EnrollAgentKind kind;
    std::string text;
    std::optional<std::string> credential;
  };
  for (const Row& row : std::vector<Row>{
           {EnrollAgentKind::Telegraf, "TELEGRAF_CONTROLLER_TOKEN=\n", std::nullopt},
           {EnrollAgentKind::Telegraf, " TELEGRAF_CONTROLLER_TOKEN=a\n", std::nullopt},
           {EnrollAgentKind::Telegraf, "TELEGRAF_CONTROLLER_TOKEN=a\r\nTELEGRAF_CONTROLLER_TOKEN=b\n", "a"},
           {EnrollAgentKind::Vector, "  Authorization = \"Bearer tok\"\"\"  \n", "tok"},
           {EnrollAgentKind::Vector, "Authorization = \"Bearer \"\n", std::nullopt},
           {EnrollAgentKind::Vector, "authorization = \"Bearer tok\"\n", std::nullopt},
           {EnrollAgentKind::Logstash, "\tCORVANE_CONFIG_URL=https://a/p/cvl_ab12/pipeline.conf \n", "cvl_ab12"},
           {EnrollAgentKind::Logstash, "CORVANE_CONFIG_URL=https://a/p/other/pipeline.conf\n", std::nullopt},
           {EnrollAgentKind::Logstash, "export CORVANE_CONFIG_URL=https://a/cvl_1/pipeline.conf\n", std::nullopt},
           {EnrollAgentKind::CorvaneAgent, "CORVANE_AGENT_TOKEN=x\n", std::nullopt},
       })
    EXPECT_EQ(stored_credential(row.kind, row.text), row.credential) << row.text;
}

// The Logstash check fetches the pipeline by its stored directory id, percent-encoding the space.
// It presents neither the client identity nor an authorization header, even though --cert and
// --key were given. A 403 keeps the old file with exit 0.
TEST(EnrollReuse, LogstashAskForThePipelineWithoutCredentials) {
  TempDir dir;
  const auto out = dir.path() / "l.env";
  std::ofstream(out) << "CORVANE_CONFIG_URL=https://a/p/cvl_x 1/pipeline.conf\n";
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"logstash", "--out", out.string(), "--reuse", "--cert", "c", "--key", "k"}),
       .replies = {{403, ""}},
       .files = {{"c", "CERT"}, {"k", "KEY"}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(transport->request_lines(), std::vector<std::string>{"GET /agent/v1/logstash/cvl_x%201/pipeline.conf"});
  EXPECT_FALSE(transport->requests[0].identity.has_value());
  EXPECT_EQ(cv::testing::FakeTransport::header(transport->requests[0], "authorization"), std::nullopt);
}

// The cases run in order against one --out path. The first creates the file by enrolling, because
// with no old file --reuse simply enrolls. The second then finds that file and is refused, since
// --reuse does not cover the own agent. With no replies scripted, the Telegraf check's GET is sent
// three times before the run exits 1.
TEST(EnrollReuse, OwnAgentAndMissingFiles) {
  TempDir dir;
  const auto out = dir.path() / "c.env";
  cv::testing::check_command_cases({
      {.name = "own agent, no old file: enrolls",
       .args = enroll_args({"corvane-agent", "--out", out.string(), "--reuse"}),
       .replies = {{200, "{}"}},
       .sent = {{"POST /agent/v1/corvane-agent/enroll"}},
       .check_out = false},
      {.name = "own agent with the old file: refused, plain",
       .args = enroll_args({"corvane-agent", "--out", out.string(), "--reuse"}),
       .err = "error: --reuse supports telegraf, vector and logstash\n",
       .exit_code = 1},
      {.name = "a transport failure of the check, after the retries of a GET",
       .args = enroll_args({"telegraf", "--out", "t.env", "--reuse"}),
       .replies = {},
       .sent = {{"GET /agent/v1/telegraf/config"}, {"GET /agent/v1/telegraf/config"}, {"GET /agent/v1/telegraf/config"}},
       .exit_code = 1,
       .files = {{"t.env", "TELEGRAF_CONTROLLER_TOKEN=x\n"}},
       .check_out = false},
  });
}

// ---- file layouts below a temporary root -----------------------------------------------

struct Root {
  // A temporary directory standing in for the host's root. write creates the missing parents,
  // writes the bytes unchanged, and then sets the mode with chmod so the umask cannot narrow it.
  TempDir dir;
  std::filesystem::path path() const { return dir.path(); }
  std::filesystem::path at(const std::string& rel) const { return dir.path() / rel; }
  void write(const std::string& rel, const std::string& text, mode_t mode = 0644) const {
    std::filesystem::create_directories(at(rel).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
    ::chmod(at(rel).c_str(), mode);
  }
};

// Runs a shell command through popen and returns everything it printed on standard output. The
// result is empty if the command could not be started.
std::string sh(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A Vector answer with a bootstrap, an instance id and a pending approval, shared by the Vector
// and directory tests.
const std::string vector_answer = R"({"bootstrap":"[api]\nenabled = true\n","instance_id":"i-1","pending_approval":true})";

// The group file lists "vectors" before "vector", so only an exact name match gives 4242. The
// bootstrap and the environment file take that group and mode 0640, while the drop-in holds no
// credential and gets 0644. The summary lists the three paths in write order and the next systemd
// step.
TEST(EnrollVector, FullLayoutBytesModesAndGroup) {
  Root root;
  root.write("etc/group", "vectors:x:1:\nvector:x:4242:\n");
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"vector", "--root", root.path().string()}), .replies = {{200, vector_answer}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto boot = root.at("etc/vector/corvane.toml");
  const auto env = root.at("etc/default/vector");
  const auto drop_in = root.at("etc/systemd/system/vector.service.d/corvane.conf");
  EXPECT_EQ(run.out, "enrolled web1 as i-1 (pending approval); wrote " + boot.string() + ", " + env.string() + ", " +
                         drop_in.string() + "\nnext: systemctl daemon-reload && systemctl enable --now vector\n");
  EXPECT_EQ(read_file(boot), "[api]\nenabled = true\n");
  EXPECT_EQ(read_file(env), "VECTOR_CONFIG=/etc/vector/corvane.toml\n");
  EXPECT_EQ(read_file(drop_in),
            "# Written by Corvane enrollment (docs/agents/vector.md \xc2\xa7"
            "2).\n[Unit]\nStartLimitIntervalSec=0\n\n[Service]\nExecStartPre=\nExecReload=\nRestartSec=10s\n"
            "StartLimitInterval=0\n");
  for (const auto& p : {boot, env}) {
    EXPECT_EQ(stat_of(p).st_mode & 0777, 0640u) << p;
    EXPECT_EQ(stat_of(p).st_gid, 4242u) << p;
  }
  EXPECT_EQ(stat_of(drop_in).st_mode & 0777, 0644u);
}

// An existing environment file with mode 0604 is rewritten in place and keeps that mode. Its CR LF
// endings become LF, the indented VECTOR_CONFIG line is dropped, the export line stays, the
// missing final newline is added, and the new assignment comes last. The key is named through a
// ".." path that ends at its own destination.
TEST(EnrollVector, OperatorEnvFileRewrittenInPlaceAndCopies) {
  Root root;
  root.write("etc/default/vector", "A=1\r\n  VECTOR_CONFIG=/old\r\nexport VECTOR_CONFIG=/x\nB=2", 0604);
  root.write("etc/vector/corvane/key.pem", "KEY", 0600);  // the key is its own copy source
  cv::testing::TempDir work_files;
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"-o", "json", "vector", "--root", root.path().string(), "--cert", "c.pem", "--key",
                            root.at("etc/vector/corvane/../corvane/key.pem").string()}),
       .replies = {{200, vector_answer}},
       .files = {{"c.pem", "CERT"}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // With "-o json" the summary is replaced by the server's answer.
  EXPECT_EQ(run.out, "{\n  \"bootstrap\": \"[api]\\nenabled = true\\n\",\n  \"instance_id\": \"i-1\",\n"
                     "  \"pending_approval\": true\n}\n");
  const auto env = root.at("etc/default/vector");
  EXPECT_EQ(read_file(env), "A=1\nexport VECTOR_CONFIG=/x\nB=2\nVECTOR_CONFIG=/etc/vector/corvane.toml\n");
  EXPECT_EQ(stat_of(env).st_mode & 0777, 0604u);
  // Sourcing the file in a shell shows that the appended assignment overrides the earlier export
  // line.
  EXPECT_EQ(sh("sh -c 'set -a; . \"" + env.string() + "\"; printenv VECTOR_CONFIG'"), "/etc/vector/corvane.toml\n");
  EXPECT_EQ(read_file(root.at("etc/vector/corvane/cert.pem")), "CERT");
  EXPECT_EQ(read_file(root.at("etc/vector/corvane/key.pem")), "KEY");
}

// A non-UTF-8 environment file stops the run with exit 1 and leaves the file untouched. No
// etc/systemd directory is made, so this check happens before the drop-in is written. The second
// half calls enroll_vector with a certificate and no key: nothing is copied into
// etc/vector/corvane, and the summary's two commas show that only three written paths are listed.
TEST(EnrollVector, CertificateAloneCopiesNothingAndAnUnreadableEnvFileIsKept) {
  Root root;
  root.write("etc/default/vector", "A=\xff\n");
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"vector", "--root", root.path().string()}), .replies = {{200, vector_answer}}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: " + root.at("etc/default/vector").string() + ": stream did not contain valid UTF-8\n");
  EXPECT_EQ(read_file(root.at("etc/default/vector")), "A=\xff\n");
  EXPECT_FALSE(std::filesystem::exists(root.at("etc/systemd")));

  cv::commands::testing::CapturedContext cap;
  auto transport2 = std::make_shared<cv::testing::FakeTransport>();
  cap.ctx.transport = transport2;
  cap.ctx.cwd = root.path();
  Root other;
  EnrollArgs args;
  args.agent = EnrollAgentKind::Vector;
  args.root = other.path();
  args.cert = "c.pem";
  // Only the certificate's bytes are provided, as read_enroll_inputs would give them for --cert
  // alone.
  ASSERT_TRUE(enroll_vector(cap.ctx, args, EnrollInputs{.cert = "C"}, json_value(vector_answer), "h").has_value());
  EXPECT_FALSE(std::filesystem::exists(other.at("etc/vector/corvane")));
  EXPECT_EQ(std::count(cap.text().begin(), cap.text().end(), ','), 2);
}

// The rewrite keeps every line but VECTOR_CONFIG assignments and appends the new one. An empty
// file gets just the assignment. CR LF becomes LF, and a missing final newline is added. A Unicode
// ideographic space counts as leading white space. Blank lines, comments and export lines are
// kept.
TEST(EnrollVector, RewriteOfTheEnvText) {
  struct Row {
    std::string present;
    std::string result;
  };
  for (const Row& row : std::vector<Row>{
           {"", "VECTOR_CONFIG=/etc/vector/corvane.toml\n"},
           {"A=1\r\n  VECTOR_CONFIG=/old\r\nB=2", "A=1\nB=2\nVECTOR_CONFIG=/etc/vector/corvane.toml\n"},
           {"\u3000VECTOR_CONFIG=/x\n\n#VECTOR_CONFIG=/y\n", "\n#VECTOR_CONFIG=/y\nVECTOR_CONFIG=/etc/vector/corvane.toml\n"},
           {"export VECTOR_CONFIG=/old\n", "export VECTOR_CONFIG=/old\nVECTOR_CONFIG=/etc/vector/corvane.toml\n"},
       })
    EXPECT_EQ(rewrite_vector_env(row.present), row.result) << row.present;
}

// ---- Logstash --------------------------------------------------------------------------

const std::string logstash_answer =
    R"({"environment":"# BEGIN corvane\nCORVANE_CONFIG_URL=https://a/cvl_1/pipeline.conf\n# END corvane\n",)"
    R"("settings_block":"# BEGIN corvane\npath.config: /x\n# END corvane\n","instance_id":"i-9"})";

// The group line's id "+977" is accepted with its plus sign. logstash.yml has no final newline and
// gains a blank line before the block, keeping its mode 0664. The environment file drops RUBYOPT
// and its old block, and changes from 0600 to 0640 with group 977. The CA copy takes the same
// group.
TEST(EnrollLogstash, FullLayout) {
  Root root;
  root.write("etc/group", "logstash:x:+977:a,b\n");
  root.write("etc/logstash/logstash.yml", "a: 1", 0664);
  // With etc/sysconfig present, the environment file is written there; the refusal test below,
  // which has no such directory, uses etc/default/logstash.
  std::filesystem::create_directories(root.at("etc/sysconfig"));
  root.write("etc/sysconfig/logstash", "RUBYOPT=x\nKEEP=1\n# BEGIN corvane\nold\n# END corvane\n", 0600);
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"logstash", "--root", root.path().string(), "--ca-cert", "ca.pem"}),
       .replies = {{200, logstash_answer}},
       .files = {{"ca.pem", "CA"}}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto yml = root.at("etc/logstash/logstash.yml");
  const auto env = root.at("etc/sysconfig/logstash");
  const auto ca = root.at("etc/logstash/corvane/ca.pem");
  EXPECT_EQ(run.out, "enrolled web1 as i-9; wrote " + yml.string() + ", " + env.string() + ", " + ca.string() +
                         "\nnext: systemctl restart logstash (its pipelines.yml is no longer used); the heartbeat "
                         "trusts the CA once heartbeat.caFile = \"/etc/logstash/corvane/ca.pem\" is set in "
                         "settings/logstash.toml\n");
  EXPECT_EQ(read_file(yml), "a: 1\n\n# BEGIN corvane\npath.config: /x\n# END corvane\n");
  EXPECT_EQ(stat_of(yml).st_mode & 0777, 0664u);
  EXPECT_EQ(read_file(env), "KEEP=1\n# BEGIN corvane\nCORVANE_CONFIG_URL=https://a/cvl_1/pipeline.conf\n# END corvane\n");
  EXPECT_EQ(stat_of(env).st_mode & 0777, 0640u);
  EXPECT_EQ(stat_of(env).st_gid, 977u);
  EXPECT_EQ(read_file(ca), "CA");
  EXPECT_EQ(stat_of(ca).st_gid, 977u);
  // The merged file is YAML a YAML parser reads.
  YAML::Node parsed = YAML::LoadFile(yml.string());
  EXPECT_EQ(parsed["a"].as<int>(), 1);
  EXPECT_EQ(parsed["path.config"].as<std::string>(), "/x");
}

// Each row must fail before any file changes. A top-level path.config, a nested path: map, or a
// BEGIN line without END in logstash.yml names logstash.yml. An unclosed block in the environment
// file names that file. An environment file that did not exist is not created.
TEST(EnrollLogstash, RefusalsLeaveEveryFileAsItWas) {
  struct Row {
    std::string yml;
    std::string env;
    std::string error;  // after the file's path and ": "
    bool env_file = false;
  };
  for (const Row& row : std::vector<Row>{
           {"path.config: x\n", "", "path.config is set in logstash.yml; remove it, Corvane sets it"},
           {"path:\n  config: x\n", "",
            "logstash.yml has a nested path: map; write its settings flat (path.\xe2\x80\xa6) so Corvane can own "
            "path.config, config.string, config.reload.automatic, config.reload.interval, config.support_escapes"},
           {"a: 1\n# BEGIN corvane\nmine: 2\n", "", "line 2: \"# BEGIN corvane\" has no \"# END corvane\" line after it; the file was left as it is"},
           {"a: 1\n", "X=1\n# BEGIN corvane\nY=2\n",
            "line 2: \"# BEGIN corvane\" has no \"# END corvane\" line after it; the file was left as it is", true},
       }) {
    Root root;
    root.write("etc/logstash/logstash.yml", row.yml);
    // The environment file is written only for the row that needs one, so the other rows can check
    // that it was never created.
    if (!row.env.empty()) root.write("etc/default/logstash", row.env);
    auto [run, transport, sleeper] = cv::testing::run_command_case(
        {.args = enroll_args({"logstash", "--root", root.path().string()}), .replies = {{200, logstash_answer}}});
    EXPECT_EQ(run.exit_code, 1);
    auto named = row.env_file ? root.at("etc/default/logstash") : root.at("etc/logstash/logstash.yml");
    EXPECT_EQ(run.err, "error: " + named.string() + ": " + row.error + "\n");
    EXPECT_EQ(read_file(root.at("etc/logstash/logstash.yml")), row.yml);
    if (!row.env.empty()) EXPECT_EQ(read_file(root.at("etc/default/logstash")), row.env);
    else EXPECT_FALSE(std::filesystem::exists(root.at("etc/default/logstash")));
  }
}

// A missing logstash.yml fails with the system's message and a hint. A symlinked logstash.yml has
// its target rewritten, while the link survives and the target keeps mode 0660. A write stopped by
// the file size limit exits 1, naming the link's path, and leaves the target's old bytes whole.
TEST(EnrollLogstash, MissingYmlLinkedYmlAndAFailedWrite) {
  Root root;
  auto [missing, t1, s1] = cv::testing::run_command_case(
      {.args = enroll_args({"logstash", "--root", root.path().string()}), .replies = {{200, logstash_answer}}});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: " + root.at("etc/logstash/logstash.yml").string() +
                             ": No such file or directory (os error 2); is Logstash installed?\n");

  // A linked logstash.yml: the file it names is rewritten, the link stays.
  root.write("real/logstash.yml", "b: 2\n", 0660);
  std::filesystem::create_directories(root.at("etc/logstash"));
  std::filesystem::create_symlink(root.at("real/logstash.yml"), root.at("etc/logstash/logstash.yml"));
  auto [linked, t2, s2] = cv::testing::run_command_case(
      {.args = enroll_args({"logstash", "--root", root.path().string()}), .replies = {{200, logstash_answer}}});
  ASSERT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(root.at("etc/logstash/logstash.yml")));
  EXPECT_EQ(read_file(root.at("real/logstash.yml")), "b: 2\n\n# BEGIN corvane\npath.config: /x\n# END corvane\n");
  EXPECT_EQ(stat_of(root.at("real/logstash.yml")).st_mode & 0777, 0660u);

  // A write that cannot complete (files may not grow past 8 bytes) leaves
  // the operator's file whole.
  root.write("real/logstash.yml", "c: 3\n", 0660);
  // Held in an optional so the limit can be lifted right after the run, before the checks touch
  // any file.
  std::optional<cv::testing::FileSizeLimit> limit(8);
  auto [failed, t3, s3] = cv::testing::run_command_case(
      {.args = enroll_args({"logstash", "--root", root.path().string()}), .replies = {{200, logstash_answer}}});
  limit.reset();
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.err, "error: writing " + root.at("etc/logstash/logstash.yml").string() +
                            ": File too large (os error 27)\n");
  EXPECT_EQ(read_file(root.at("real/logstash.yml")), "c: 3\n");
}

// Rows for check_logstash_yml. An empty file becomes just the block. Text without a final newline
// gets "\n\n" before the block, while one already ending in a blank line gains nothing more. An
// old block is cut out and the rest joined. Commented or indented mentions of path.config are not
// refusals, and a stray END line is kept as operator text.
TEST(EnrollLogstash, PureRewrites) {
  const std::string block = "# BEGIN corvane\nS\n# END corvane\n";
  struct Row {
    std::string present;
    std::string merged;
  };
  for (const Row& row : std::vector<Row>{
           {"", block},
           {"a: 1", "a: 1\n\n" + block},
           {"a: 1\n\n", "a: 1\n\n" + block},
           {"x: 1\n# BEGIN corvane\nold\n# END corvane\ny: 2\n", "x: 1\ny: 2\n\n" + block},
           {"# path.config: x\npipeline.workers: 2 # path.config\n  config: x\n",
            "# path.config: x\npipeline.workers: 2 # path.config\n  config: x\n\n" + block},
           {"# END corvane\n", "# END corvane\n\n" + block},
       }) {
    auto merged = check_logstash_yml(row.present, block);
    ASSERT_TRUE(merged.has_value()) << row.present << merged.error();
    EXPECT_EQ(*merged, row.merged);
  }
  // A quoted top-level key counts as the managed key.
  EXPECT_EQ(check_logstash_yml("\"path.config\": x\n", block).error(),
            "path.config is set in logstash.yml; remove it, Corvane sets it");

  // The RUBYOPT assignments plain, with export, and with a doubled export after indentation are
  // removed, as are SSL_CERT_FILE and CORVANE_CONFIG_URL. "export  RUBYOPT" with two spaces, a
  // commented line and RUBYOPT_X stay, the latter with its CR dropped. The new environment text
  // comes last.
  auto env = rewrite_logstash_env(
      "RUBYOPT=x\nexport RUBYOPT=x\n  export export RUBYOPT=x\nexport  RUBYOPT=x\n#RUBYOPT=x\nRUBYOPT_X=1\r\n"
      "SSL_CERT_FILE=/c\nCORVANE_CONFIG_URL=u\n",
      "NEW\n");
  ASSERT_TRUE(env.has_value());
  EXPECT_EQ(*env, "export  RUBYOPT=x\n#RUBYOPT=x\nRUBYOPT_X=1\nNEW\n");

  // Marker lines may carry trailing text and still count, and two successive blocks are both
  // removed, leaving "a\nc\n".
  EXPECT_EQ(strip_marker_block("a\n# BEGIN corvane x\nb\n# END corvane\nc\n# BEGIN corvane\n# END corvane y\n").value(),
            "a\nc\n");
  auto unclosed = strip_marker_block("a\n\n# BEGIN corvane\nb\n");
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error(), 3u);

  // Leading white space before the key is allowed, and the value is returned without its newline.
  EXPECT_EQ(config_url_from_env("  CORVANE_CONFIG_URL=https://a/cvl_ab12/pipeline.conf\n"),
            "https://a/cvl_ab12/pipeline.conf");
  // The id is the path component just before "/pipeline.conf", and it must start with "cvl_". An
  // empty component gives nothing, while "cvl_" alone is accepted.
  EXPECT_EQ(pipeline_dir_id("https://a/cvl_ab12/pipeline.conf"), "cvl_ab12");
  EXPECT_EQ(pipeline_dir_id("https://a/other/pipeline.conf"), std::nullopt);
  EXPECT_EQ(pipeline_dir_id("/pipeline.conf"), std::nullopt);
  EXPECT_EQ(pipeline_dir_id("cvl_/pipeline.conf"), "cvl_");
}

// ---- what the enrollment checks first, and the directories it makes ------------------------

// Every file the command line names is read before anything is sent: a
// missing CA file once left the host enrolled and logstash.yml rewritten.
TEST(EnrollInputs, UnreadableFilesStopTheCommandBeforeAnyRequest) {
  // Each row names one file the command line requires that is missing, not UTF-8, or empty. Each
  // must exit 1 with that file's path and cause, having sent no request and created neither
  // etc/default nor etc/vector. logstash.yml must keep its bytes.
  Root root;
  root.write("etc/logstash/logstash.yml", "a: 1\n");
  root.write("good.pem", "PEM");
  root.write("binary.pem", "\xff");
  root.write("empty.pem", "");
  const std::string nope = root.at("nope.pem").string();
  const std::string good = root.at("good.pem").string();
  const std::string missing = ": No such file or directory (os error 2)";
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Row& row : std::vector<Row>{
           {{"logstash", "--ca-cert", nope}, nope + missing},
           {{"logstash", "--cert", good, "--key", nope}, nope + missing},
           {{"vector", "--cert", nope, "--key", good}, nope + missing},
           {{"telegraf", "--cert", good, "--key", nope}, nope + missing},
           {{"corvane-agent", "--cert", root.at("binary.pem").string(), "--key", good, "--out", "a.env"},
            root.at("binary.pem").string() + ": stream did not contain valid UTF-8"},
           {{"telegraf", "--cert", root.at("empty.pem").string(), "--key", good},
            root.at("empty.pem").string() + ": the file is empty"},
       }) {
    std::vector<std::string> args = row.args;
    // --root goes after the kind's own options and before the tail that enroll_args appends.
    args.insert(args.end(), {"--root", root.path().string()});
    auto [run, transport, sleeper] = cv::testing::run_command_case({.args = enroll_args(args), .replies = {{200, "{}"}}});
    EXPECT_EQ(run.exit_code, 1) << row.args[0];
    EXPECT_EQ(run.err, "error: " + row.err + "\n");
    EXPECT_TRUE(transport->requests.empty()) << row.args[0];
  }
  EXPECT_EQ(read_file(root.at("etc/logstash/logstash.yml")), "a: 1\n");
  EXPECT_FALSE(std::filesystem::exists(root.at("etc/default")));
  EXPECT_FALSE(std::filesystem::exists(root.at("etc/vector")));

  // Vector's --ca-cert is only named to the server, as the agent will see
  // it; the command never reads it.
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.args = enroll_args({"vector", "--ca-cert", "ca/nope.pem", "--out", "v.toml"}),
       .replies = {{200, vector_answer}}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(transport->requests.size(), 1u);
}

using cv::testing::UmaskGuard;

// Directories on the way to the agent's files get fixed modes whatever the
// umask: under 077 the agent's group could not reach its certificate, under
// 000 they were 0777. The systemd drop-in and its directories hold no
// credential and take the usual modes narrowed by the umask, never 0777.
TEST(EnrollFiles, DirectoriesToTheAgentsFilesGetFixedModesTheDropInTheUmask) {
  // Both layouts are run under umask 000 and 077 on one root. etc/vector and etc/default come out
  // 0755 either way. The credential directories are 0750 with the agent's group, and the copied
  // PEM files 0640. The systemd directories and the drop-in follow the umask: under 077, 0755 &
  // ~077 gives 0700 and 0644 & ~077 gives 0600.
  for (mode_t umask_bits : {mode_t{0}, mode_t{0077}}) {
    UmaskGuard guard(umask_bits);
    Root root;
    root.write("etc/group", "vector:x:4242:\nlogstash:x:977:\n");
    root.write("etc/logstash/logstash.yml", "a: 1\n");
    const std::map<std::string, std::string> pems = {{"c.pem", "CERT"}, {"k.pem", "KEY"}, {"ca.pem", "CA"}};
    auto [vector_run, t1, s1] = cv::testing::run_command_case(
        {.args = enroll_args({"vector", "--root", root.path().string(), "--cert", "c.pem", "--key", "k.pem"}),
         .replies = {{200, vector_answer}},
         .files = pems});
    ASSERT_EQ(vector_run.exit_code, 0) << vector_run.err;
    auto [logstash_run, t2, s2] = cv::testing::run_command_case(
        {.args = enroll_args({"logstash", "--root", root.path().string(), "--ca-cert", "ca.pem"}),
         .replies = {{200, logstash_answer}},
         .files = pems});
    ASSERT_EQ(logstash_run.exit_code, 0) << logstash_run.err;

    for (const char* dir : {"etc/vector", "etc/default"})
      EXPECT_EQ(stat_of(root.at(dir)).st_mode & 07777, 0755u) << dir << " under umask " << umask_bits;
    for (const char* dir : {"etc/systemd", "etc/systemd/system", "etc/systemd/system/vector.service.d"})
      EXPECT_EQ(stat_of(root.at(dir)).st_mode & 07777, 0755u & ~umask_bits) << dir << " under umask " << umask_bits;
    EXPECT_EQ(stat_of(root.at("etc/systemd/system/vector.service.d/corvane.conf")).st_mode & 07777,
              0644u & ~umask_bits);
    // Each credential directory carries the gid of its own agent's group from the root's
    // etc/group.
    for (auto [dir, gid] : {std::pair{"etc/vector/corvane", 4242u}, {"etc/logstash/corvane", 977u}}) {
      EXPECT_EQ(stat_of(root.at(dir)).st_mode & 07777, 0750u) << dir << " under umask " << umask_bits;
      EXPECT_EQ(stat_of(root.at(dir)).st_gid, gid) << dir;
    }
    for (const char* file : {"etc/vector/corvane/cert.pem", "etc/vector/corvane/key.pem", "etc/logstash/corvane/ca.pem"})
      EXPECT_EQ(stat_of(root.at(file)).st_mode & 07777, 0640u) << file;
  }
}

// ---- helpers ------------------------------------------------------------------------------

TEST(EnrollFiles, LookupGroupId) {
  // Each row overwrites the root's etc/group. Lines without a readable id are skipped and a later
  // match is used, giving 12. The name must match exactly and with the same case, and a leading
  // plus is accepted. An id of 2^32 and a negative id give nothing, while 4294967295 fits in 32
  // bits even with CR LF. A non-UTF-8 byte in the file gives nothing even though the id is
  // readable. A root with no etc/group also gives nothing.
  Root root;
  struct Row {
    std::string group_file;
    std::optional<std::uint32_t> id;
  };
  for (const Row& row : std::vector<Row>{
           {"vector:x:997:\n", 997},
           {"vector:x:997:a,b\n", 997},
           {"vector::997", 997},
           {"vector:x::\nvector:x:abc:\nvector:x:12:\n", 12},
           {"vectors:x:5:\n", std::nullopt},
           {"vector:x\n", std::nullopt},
           {"vector:x:+8:\n", 8},
           {"vector:x:+:\n", std::nullopt},
           {"vector:x:4294967296:\n", std::nullopt},
           {"vector:x:4294967295:\r\n", 4294967295u},
           {"vector:x:-1:\n", std::nullopt},
           {"Vector:x:3:\n", std::nullopt},
           {"vector:x:7:\xff\n", std::nullopt},
       }) {
    root.write("etc/group", row.group_file);
    EXPECT_EQ(lookup_group_id(root.path(), "vector"), row.id) << row.group_file;
  }
  Root empty;
  EXPECT_EQ(lookup_group_id(empty.path(), "vector"), std::nullopt);
}

// Every group of this system, as getent reports it.
TEST(EnrollFiles, LookupGroupIdAgreesWithGetent) {
  // Compares lookup_group_id on the real "/" with each group getent lists, taking the name before
  // the first colon and the id between the second and third.
  std::string listing = sh("getent group");
  ASSERT_FALSE(listing.empty());
  std::size_t checked = 0;
  for (std::string_view line : core::split_lines(listing)) {
    auto first = line.find(':');
    auto second = line.find(':', first + 1);
    auto third = line.find(':', second + 1);
    std::string name(line.substr(0, first));
    std::uint32_t id = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(second + 1, third - second - 1))));
    EXPECT_EQ(lookup_group_id("/", name), id) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// A system that refuses the agent's group (an unprivileged user) keeps the
// default group and says so in one line; the file is written all the same.
TEST(EnrollFiles, RefusedGroupWarnsAndWrites) {
  // Needs root so that the forked child can drop to uid and gid 65534 and then be refused group 0.
  // The temporary directory is opened to 0777 so that user can create the file. The child reports
  // through its exit status: 2 if it could not drop privileges, 1 if a check failed, 0 if it
  // passed. The parent then checks the file's bytes.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const auto target = dir.path() / "agent.env";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves with _exit so that the test framework's cleanup does not run a second time in
  // the forked copy.
  if (child == 0) {
    // The group is changed first, because once the user id is no longer root the process may not
    // change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    cv::commands::testing::CapturedContext cap;
    auto written = write_enrollment_file(cap.ctx, target, "A=1\n", gid_t{0});
    struct stat st {};
    bool ok = written.has_value() && ::stat(target.c_str(), &st) == 0 && st.st_gid == 65534 &&
              (st.st_mode & 0777) == 0640 &&
              cap.err->text() == "warning: " + target.string() +
                                     " keeps its default group: the system refused the group id 0\n";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(target), "A=1\n");
}

// Repeated separators, inner "." components and a trailing separator are ignored. A relative path
// never equals an absolute one, ".." is not resolved, and a leading "." counts, so "./a" differs
// from "a".
TEST(EnrollFiles, PathIsSameFile) {
  EXPECT_TRUE(path_is_same_file("/r/etc/./vector//a.pem", "/r/etc/vector/a.pem"));
  EXPECT_TRUE(path_is_same_file("/r/etc/vector/", "/r/etc/vector"));
  EXPECT_FALSE(path_is_same_file("etc/vector/a.pem", "/etc/vector/a.pem"));
  EXPECT_FALSE(path_is_same_file("/r/a/../b", "/r/b"));
  EXPECT_TRUE(path_is_same_file("./a", "./a"));
  EXPECT_FALSE(path_is_same_file("./a", "a"));
}

// Compared with a newline added, because sh returns uname's output with its trailing newline.
TEST(EnrollFiles, HostNameAndArchAgreeWithUname) {
  EXPECT_EQ(local_host_name() + "\n", sh("uname -n"));
  EXPECT_EQ(local_arch() + "\n", sh("uname -m"));
}

}  // namespace cmds_enroll_test
}  // namespace cv::commands
