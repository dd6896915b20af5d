/*
 * Runs table cases end to end. The case's files go into a fresh temporary working directory, and a
 * FakeTransport is scripted with the case's replies and handler. The whole CLI then runs with a
 * fixed environment and a fake sleeper, and the sent requests, output, exit code and files left
 * behind are compared. run_command_case does the setup and the run and hands back the transport
 * and sleeper. check_command_case adds the comparisons, putting the case directory in place of
 * "{dir}" in the expected output.
 */
#include "support/command_cases.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

/// Runs the case's command line with a server and token from the
/// environment and no context file; the working directory is a fresh
/// temporary directory holding the case's files.
CaseRun run_command_case(const CommandCase& c, std::map<std::string, std::string>* files_after,
                         std::filesystem::path* dir) {
  // Static, so one home directory serves every case in the process; no config is read from it
  // because CORVCTL_CONFIG points at a file that is never written.
  static TempDir home;
  TempDir work;
  // A name may hold subdirectories ("a/b.toml"), so the parent directories are created before the
  // file is written.
  for (const auto& [name, content] : c.files) {
    std::filesystem::create_directories((work.path() / name).parent_path());
    std::ofstream(work.path() / name, std::ios::binary) << content;
  }
  if (c.setup) c.setup(work.path());
  auto transport = std::make_shared<FakeTransport>();
  for (const auto& r : c.replies) transport->reply(r.status, r.body, r.headers);
  if (c.on_request)
    transport->handle([&c, dir = work.path()](const commands::ApiRequest& request) { return c.on_request(request, dir); });
  CliOptions o;
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "missing.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "cvk_test"}};
  // A case's own entries override the defaults of the same name, for instance to drop the token or
  // point at another server.
  for (const auto& [name, value] : c.env) o.env[name] = value;
  o.cwd = work.path() / c.cwd;
  o.stdin_text = c.stdin_text;
  o.stdin_is_terminal = c.stdin_is_terminal;
  o.stdout_is_terminal = c.stdout_is_terminal;
  o.sleeper = std::make_shared<FakeSleeper>();
  // The program gets this one transport whatever server, token or path it asks with, so every
  // request of the run lands in a single record.
  o.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                 std::optional<std::filesystem::path>) -> core::Result<commands::TransportHandle> {
    return transport;
  };
  // The sleeper is copied out before `o` is moved into run_cli, so the result can still hand it
  // back.
  auto sleeper = o.sleeper;
  CaseRun result{run_cli(c.args, std::move(o)), transport, sleeper};
  if (dir) *dir = work.path();
  if (files_after)
    for (const auto& [name, want] : c.files_after) (*files_after)[name] = read_whole_file(work.path() / name);
  return result;
}

void check_sent(const CommandCase& c, const FakeTransport& t) {
  std::vector<std::string> want;
  for (const auto& s : c.sent) want.push_back(s.line);
  EXPECT_EQ(t.request_lines(), want) << c.name;
  // Bodies and headers are compared only for the positions both lists have; a difference in count
  // has already failed the request-line comparison above.
  for (std::size_t i = 0; i < c.sent.size() && i < t.requests.size(); ++i) {
    const auto& s = c.sent[i];
    const auto& r = t.requests[i];
    if (s.body) {
      ASSERT_TRUE(r.body.has_value()) << c.name << ": request " << i << " has no body";
      auto want_json = core::read_json(*s.body);
      auto got_json = core::read_json(*r.body);
      // Both bodies are compared as JSON values when both read as JSON; if either one does not,
      // they are compared byte for byte.
      if (want_json && got_json)
        EXPECT_EQ(*got_json, *want_json) << c.name << ": body of request " << i << ": " << *r.body;
      else
        EXPECT_EQ(*r.body, *s.body) << c.name << ": body of request " << i;
    }
    for (const auto& [name, value] : s.headers)
      EXPECT_EQ(FakeTransport::header(r, name), std::optional<std::string>(value))
          << c.name << ": header " << name << " of request " << i;
  }
}

namespace {

std::string with_dir(std::string text, const std::filesystem::path& dir) {
  const std::string shown = dir.string();
  // The search resumes after the inserted text, so a directory path that itself contains "{dir}"
  // is not replaced again; 5 is the length of "{dir}".
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + shown.size()))
    text.replace(at, 5, shown);
  return text;
}

}  // namespace

void check_command_case(const CommandCase& c) {
  std::map<std::string, std::string> files_after;
  std::filesystem::path dir;
  auto [run, transport, sleeper] = run_command_case(c, &files_after, &dir);
  check_sent(c, *transport);
  if (c.check_out) {
    EXPECT_EQ(run.out, with_dir(c.out, dir)) << c.name;
    EXPECT_EQ(run.err, with_dir(c.err, dir)) << c.name;
  }
  // Standard error is appended so a wrong exit code shows its cause even when check_out is false.
  EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\nstderr: " << run.err;
  // A path that was never read back defaults to "" through operator[].
  for (const auto& [name, want] : c.files_after) EXPECT_EQ(files_after[name], want) << c.name << ": " << name;
}

void check_command_cases(const std::vector<CommandCase>& cases) {
  for (const auto& c : cases) check_command_case(c);
}

}  // namespace cv::testing
