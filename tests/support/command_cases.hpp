// Table-driven runs of whole command lines against a scripted transport:
// each case gives the command line, the server's answers in order, the
// requests that must be sent (in order, with their bodies where given),
// standard output, standard error and the exit code.
//
//   check_command_cases({
//       {.name = "forget",
//        .args = {"host", "forget", "web 1"},
//        .replies = {{204, ""}},
//        .sent = {{"DELETE /api/v1/hosts/web%201"}},
//        .out = "forgot host web 1\n"},
//   });
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cv-core/json_text.hpp"
#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

struct Reply {
  std::uint16_t status = 200;
  std::string body;
  commands::HeaderList headers = {};
};

/// One expected request: "METHOD /path?query", and its body when given
/// (compared as JSON when both sides are JSON, else byte for byte).
struct Sent {
  std::string line;
  std::optional<std::string> body = std::nullopt;
  commands::HeaderList headers = {};  // each must be present
};

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<Reply> replies = {};
  std::vector<Sent> sent = {};
  std::string out = "";
  std::string err = "";
  int exit_code = 0;
  std::map<std::string, std::string> files = {};  // written below the working directory first
  std::string stdin_text = "";
  bool stdin_is_terminal = false;
  bool check_out = true;  // false: standard output and error are checked by the test itself
};

/// The result of one case: the run and the transport it used.
struct CaseRun {
  CliRun run;
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<FakeSleeper> sleeper;
};

/// Runs the case's command line with a server and token from the
/// environment and no context file; the working directory is a fresh
/// temporary directory holding the case's files.
inline CaseRun run_command_case(const CommandCase& c) {
  static TempDir home;
  TempDir work;
  for (const auto& [name, content] : c.files) {
    std::filesystem::create_directories((work.path() / name).parent_path());
    std::ofstream(work.path() / name, std::ios::binary) << content;
  }
  auto transport = std::make_shared<FakeTransport>();
  for (const auto& r : c.replies) transport->reply(r.status, r.body, r.headers);
  CliOptions o;
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "missing.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "cvk_test"}};
  o.cwd = work.path();
  o.stdin_text = c.stdin_text;
  o.stdin_is_terminal = c.stdin_is_terminal;
  o.sleeper = std::make_shared<FakeSleeper>();
  o.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                 std::optional<std::filesystem::path>) -> core::Result<commands::TransportHandle> {
    return transport;
  };
  auto sleeper = o.sleeper;
  CaseRun result{run_cli(c.args, std::move(o)), transport, sleeper};
  return result;
}

inline void check_sent(const CommandCase& c, const FakeTransport& t) {
  std::vector<std::string> want;
  for (const auto& s : c.sent) want.push_back(s.line);
  EXPECT_EQ(t.request_lines(), want) << c.name;
  for (std::size_t i = 0; i < c.sent.size() && i < t.requests.size(); ++i) {
    const auto& s = c.sent[i];
    const auto& r = t.requests[i];
    if (s.body) {
      ASSERT_TRUE(r.body.has_value()) << c.name << ": request " << i << " has no body";
      auto want_json = core::Json::parse(*s.body, nullptr, false);
      auto got_json = core::Json::parse(*r.body, nullptr, false);
      if (!want_json.is_discarded() && !got_json.is_discarded())
        EXPECT_EQ(got_json, want_json) << c.name << ": body of request " << i << ": " << *r.body;
      else
        EXPECT_EQ(*r.body, *s.body) << c.name << ": body of request " << i;
    }
    for (const auto& [name, value] : s.headers)
      EXPECT_EQ(FakeTransport::header(r, name), std::optional<std::string>(value))
          << c.name << ": header " << name << " of request " << i;
  }
}

inline void check_command_case(const CommandCase& c) {
  auto [run, transport, sleeper] = run_command_case(c);
  check_sent(c, *transport);
  if (c.check_out) {
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\nstderr: " << run.err;
}

inline void check_command_cases(const std::vector<CommandCase>& cases) {
  for (const auto& c : cases) check_command_case(c);
}

}  // namespace cv::testing
