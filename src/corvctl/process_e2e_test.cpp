// The program as a process of its own, where what it is given lies outside
// any in-process run: settings that name a pipe, a device or a directory,
// and standard streams the caller closed. Each run has a time limit, so a
// program that waits for ever fails the test instead of blocking it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv-core/text.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace process_e2e_test {

namespace fs = std::filesystem;
using cv::testing::LoopbackServer;
using cv::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(120);  // a sanitizer build on a busy machine

struct ProgramRun {
  bool in_time = false;
  int exit_code = -1;  // 128 and the signal for a program a signal ended
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::vector<std::string> env;
  fs::path cwd;
  std::string stdin_text;
  std::set<int> closed;  // standard streams closed before the program starts
  bool stdout_unread = false;  // standard output a pipe nobody reads (`| head -0`)
};

// Runs the program with `args`; one that has not ended within the patience
// is killed and reported as not in time.
ProgramRun run_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  std::vector<std::string> argv_text{CV_PROGRAM_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = options.env;
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  if (options.stdout_unread) {
    ::close(out[0]);
    out[0] = -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    for (int fd : options.closed) ::close(fd);
    if (::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  (void)::write(in[1], options.stdin_text.data(), options.stdin_text.size());  // within a pipe's buffer
  ::close(in[1]);
  ProgramRun run;
  const auto deadline = Clock::now() + kPatience;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int open = options.stdout_unread ? 1 : 2;
  while (open > 0 && Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[k]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (const auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  run.in_time = open == 0;
  if (!run.in_time) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::vector<std::string> base_environment(const TempDir& dir, const std::string& server) {
  return {"HOME=" + dir.path().string(), "CORVCTL_CONFIG=" + (dir.path() / "none.toml").string(),
          "CORVCTL_SERVER=" + server, "CORVCTL_TOKEN=cvk_e2e", "ASAN_OPTIONS=detect_leaks=0"};
}

// CORVCTL_CA_CERT, --ca-cert and CORVCTL_CONFIG naming a pipe without a
// writer, an endless device or a directory: each run ends at once with the
// path in its error, before any request.
TEST(ProcessEndToEnd, SettingsNamingAPipeADeviceOrADirectoryAreRefusedInTime) {
  TempDir dir;
  LoopbackServer server(LoopbackServer::Mode::http);
  server.start();
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path directory = dir.path() / "certs";
  fs::create_directories(directory);
  const std::pair<fs::path, std::string> files[] = {
      {fifo, "not a regular file"}, {"/dev/zero", "not a regular file"}, {directory, "Is a directory (os error 21)"}};
  struct Setting {
    const char* name;
    std::vector<std::string> args;
    std::string variable;  // set to the file, or "" when the file is an argument
  };
  const Setting settings[] = {
      {"CORVCTL_CA_CERT", {"hosts"}, "CORVCTL_CA_CERT"},
      {"CORVCTL_CONFIG", {"hosts"}, "CORVCTL_CONFIG"},
      {"--ca-cert", {"login", "--server", server.url(), "--ca-cert"}, ""},
  };
  for (const auto& setting : settings)
    for (const auto& [file, cause] : files) {
      SCOPED_TRACE(std::string(setting.name) + " " + file.string());
      ProgramOptions options{base_environment(dir, server.url()), dir.path(), "cvk_e2e\n", {}};
      std::vector<std::string> args = setting.args;
      if (setting.variable.empty()) args.push_back(file.string());
      std::erase_if(options.env, [&](const std::string& e) { return e.starts_with(setting.variable + "="); });
      if (!setting.variable.empty()) options.env.push_back(setting.variable + "=" + file.string());
      const ProgramRun run = run_program(args, options);
      ASSERT_TRUE(run.in_time) << run.err;
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, fmt::format("error: reading {}: {}\n", file.string(), cause));
      EXPECT_EQ(run.out, "");
    }
  EXPECT_TRUE(server.seen().empty());
}

// Runs `command` with "{}" standing for `file` in one of its words and
// expects it to end at once with exit 1 and "error: {file}: {cause}".
void expect_file_refused(const TempDir& dir, const LoopbackServer& server, const std::string& command,
                         const fs::path& file, const std::string& cause) {
  SCOPED_TRACE(command + " with " + file.string());
  std::vector<std::string> args;
  for (std::string_view word : core::collect_split(command, ' ')) {
    std::string arg(word);
    if (const auto at = arg.find("{}"); at != std::string::npos) arg.replace(at, 2, file.string());
    args.push_back(std::move(arg));
  }
  const ProgramRun run = run_program(args, {base_environment(dir, server.url()), dir.path(), "", {}});
  ASSERT_TRUE(run.in_time) << run.err;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, fmt::format("error: {}: {}\n", file.string(), cause));
  EXPECT_EQ(run.out, "");
}

// Every file an option names (a client certificate and key, a CA file to
// copy or to send) is read by the bounded regular-file reader: a pipe
// without a writer, an endless device, an empty file and one past the bound
// each end the command at once, naming the path, before any request.
TEST(ProcessEndToEnd, FilesAnOptionNamesAreReadBoundedAndNamedInTheirErrors) {
  TempDir dir;
  LoopbackServer server(LoopbackServer::Mode::http);
  server.start();
  const fs::path fifo = dir.path() / "fifo.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path empty = dir.write("empty.pem", "");
  const fs::path large = dir.path() / "large.pem";
  fs::resize_file(dir.write("large.pem", ""), (std::uintmax_t{16} << 20) + 1);  // sparse: nothing to write
  const fs::path pem = dir.write("ok.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  const std::pair<fs::path, std::string> files[] = {{fifo, "not a regular file"},
                                                    {"/dev/zero", "not a regular file"},
                                                    {empty, "the file is empty"},
                                                    {large, "larger than 16777216 bytes"}};
  const std::string enroll = "agent enroll --token cve_e2e --agent-url " + server.url() + " --root " + dir.path().string();
  const std::string commands[] = {  // "{}" stands for the file
      enroll + " telegraf --cert {} --key " + pem.string(),
      enroll + " telegraf --cert " + pem.string() + " --key {}",
      enroll + " logstash --ca-cert {}",
      "trust-anchor create corp --ca-cert {}",
  };
  for (const auto& command : commands)
    for (const auto& [file, cause] : files) expect_file_refused(dir, server, command, file, cause);
  EXPECT_TRUE(server.seen().empty());
  EXPECT_FALSE(fs::exists(dir.path() / "etc"));
}

// Every other file a command line names goes through the same reader, each
// family with the bound of what its file holds: a pipe without a writer, an
// endless device and a file one byte past the bound end the command at
// once, naming the path, before any request.
TEST(ProcessEndToEnd, EveryFileACommandLineNamesIsReadBoundedAndNamedInItsErrors) {
  TempDir dir;
  LoopbackServer server(LoopbackServer::Mode::http);
  server.start();
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  dir.write("config.toml", "");
  dir.write("event.json", "{}\n");
  dir.write("program.vrl", ".a = 1\n");
  constexpr std::uintmax_t kMiB = 1 << 20;
  const std::string version = "--version 1.30.0 ";
  const struct {
    std::string command;  // "{}" stands for the file
    std::uintmax_t bound;
  } families[] = {
      {"inventory push web {}", 64 * kMiB},
      {"targets push edge {}", 64 * kMiB},
      {"connection create {}", 16 * kMiB},
      {"connection cloud-discover {}", 16 * kMiB},
      {"audit sink create {}", 16 * kMiB},
      {"assistant providers set {}", 16 * kMiB},
      {"platform tenant update 0b7f6c1e-3d2a-4c5b-9e8f-1a2b3c4d5e6f {}", 16 * kMiB},
      {"platform catalog import {}", 1024 * kMiB},
      {"secret set db-password --from-file {}", 16 * kMiB},
      {"mib {}", 16 * kMiB},
      {"journey import-chrome shop {}", 16 * kMiB},
      {"journey try {}", kMiB},
      {"journey explore start --journey {}", kMiB},
      {"journey explore do --file {}", 256 * 1024},
      {"telegraf-parse " + version + "--parser json --config {} event.json", 32 * kMiB},
      {"telegraf-parse " + version + "--parser json --config config.toml {}", 32 * kMiB},
      {"vector-vrl " + version + "--program {} event.json", 32 * kMiB},
      {"vector-vrl " + version + "--program program.vrl {}", 32 * kMiB},
      {"vector-vrl " + version + "--program program.vrl --table hosts={} event.json", 32 * kMiB},
  };
  for (const auto& family : families) {
    const fs::path over = dir.path() / fmt::format("over-{}", family.bound);
    if (!fs::exists(over)) fs::resize_file(dir.write(over.filename().string(), ""), family.bound + 1);  // sparse
    const std::pair<fs::path, std::string> files[] = {{fifo, "not a regular file"},
                                                      {"/dev/zero", "not a regular file"},
                                                      {over, fmt::format("larger than {} bytes", family.bound)}};
    for (const auto& [file, cause] : files) expect_file_refused(dir, server, family.command, file, cause);
  }
  EXPECT_TRUE(server.seen().empty());
}

// A standard stream closed by the caller: the program's own files and
// sockets never take its number, and what is written to a closed standard
// output fails the command (exit 1, the error on the error stream when that
// is open), after the work itself is done; so does a closed standard input
// that a command reads, by that name.
TEST(ProcessEndToEnd, AClosedStandardStreamFailsTheCommandAndLendsItsNumberToNothing) {
  LoopbackServer server(LoopbackServer::Mode::http);
  server.routes().Get("/api/v1/hosts", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"items":[{"name":"web-1","kind":"server"}],"next_cursor":null})", "application/json");
  });
  server.routes().Get("/api/v1/spec/revisions/3/files", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x = 1\n", "application/toml");
  });
  server.start();
  const std::string closed_out = "error: writing standard output: Bad file descriptor (os error 9)\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::set<int> closed;
    int exit_code;
    std::string err;
    std::size_t requests;
  };
  const Case cases[] = {
      {"hosts >&-", {"hosts"}, {1}, 1, closed_out, 1},
      {"hosts >&- 2>&-", {"hosts"}, {1, 2}, 1, "", 1},
      {"restore >&-", {"restore", "--revision", "3", "a.toml"}, {1}, 1, closed_out, 1},
      {"login <&-", {"login", "--server", server.url()}, {0}, 1, "error: standard input is closed\n", 0},
      {"--version >&-", {"--version"}, {1}, 1, closed_out, 0},
      {"help >&-", {"help"}, {1}, 1, closed_out, 0},
      {"context list >&-", {"context", "list"}, {1}, 1, closed_out, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(".corvane/base.json", "{\"revision\": 5}\n");
    dir.write("a.toml", "x = 0\n");
    const std::size_t before = server.seen().size();
    const ProgramRun run = run_program(c.args, {base_environment(dir, server.url()), dir.path(), "", c.closed});
    ASSERT_TRUE(run.in_time) << run.err;
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, c.err);
    // The requests went out on sockets of their own, the output nowhere.
    EXPECT_EQ(server.seen().size(), before + c.requests);
    if (c.args[0] == "login") {
      EXPECT_FALSE(fs::exists(dir.path() / "none.toml"));
    }
    if (c.args[0] == "restore") {
      EXPECT_EQ(dir.read("a.toml"), "x = 1\n");
      EXPECT_EQ(dir.read(".corvane/lock"), "");
    }
  }
}

// Standard output a pipe whose reader is gone (`corvctl commands --json |
// head`): the run ends quietly with 1, as the other programs of a pipeline
// do, rather than a signal ending the process or a message nobody asked
// for; whatever the command.
TEST(ProcessEndToEnd, AWriteToAPipeNobodyReadsEndsTheRunQuietlyWithOne) {
  LoopbackServer server(LoopbackServer::Mode::http);
  server.routes().Get("/api/v1/hosts", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"items":[{"name":"web-1","kind":"server"}],"next_cursor":null})", "application/json");
  });
  server.start();
  const std::vector<std::string> commands[] = {
      {"hosts"}, {"commands", "--json"}, {"--version"}, {"--help"}, {"context", "list"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    ProgramOptions options{base_environment(dir, server.url()), dir.path(), "", {}};
    options.stdout_unread = true;
    const ProgramRun run = run_program(args, options);
    ASSERT_TRUE(run.in_time) << run.err;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace process_e2e_test
}  // namespace cv::corvctl
