/*
 * Tests the whole command line in-process through run_cli, checking exit codes and the exact text
 * on each stream. Help and version go to standard output with 0, and parse errors go to standard
 * error with 2. Failures after parsing end with 1, and so does output that cannot be written, for
 * every command. The file-size test forks a child, so the ignored signals and the lowered
 * RLIMIT_FSIZE stay out of the test process; the child reports back through a pipe.
 */
#include "corvctl/main_function.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace main_function_test {

using cv::testing::run_cli;

// Both flags must print the same version line, with standard error empty; for help, only the usage
// line is checked.
TEST(MainFunction, VersionAndHelpGoToStdout) {
  for (const char* flag : {"--version", "-V"}) {
    auto r = run_cli({flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "corvctl 1.0.0-rc.7 (1ffc91c7c818)\n");
    EXPECT_EQ(r.err, "");
  }
  auto help = run_cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: corvctl"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

// An empty command line is a parse error, not a help request, so the usage goes to standard error
// and standard output stays empty.
TEST(MainFunction, ParseErrorsGoToStderrWithTwo) {
  auto none = run_cli({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("Usage: corvctl"), std::string::npos);

  auto unknown = run_cli({"frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("'frobnicate'"), std::string::npos);
}

TEST(MainFunction, CommandLineOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // exact, or a prefix when ending in "..."
    std::string err;
  };
  // The tail that several of the expected parse errors below end with.
  const std::string more = "\nFor more information, try '--help'.\n";
  // "--limit -1" is refused by the parser as an unknown flag, while "--limit=-1" is accepted and
  // only the command itself fails, with 1, because no server is set.
  const std::vector<Case> cases = {
      {{"help", "spec"}, 0, "Spec trees\n\nUsage: corvctl spec [OPTIONS] <COMMAND>\n...", ""},
      {{"changeset"}, 2, "", "Change sets\n\nUsage: corvctl changeset [OPTIONS] <COMMAND>\n..."},
      {{"-o", "yaml", "status"}, 2, "",
       "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {{"log", "--limit", "-1"}, 2, "",
       "error: unexpected argument '-1' found\n\n  tip: to pass '-1' as a value, use '-- -1'\n\n"
       "Usage: corvctl log [OPTIONS] [PATH]\n" + more},
      // Accepted by the parser; the command itself then fails.
      {{"log", "--limit=-1"}, 1, "", "error: no server: run `corvctl login --server URL`, or set CORVCTL_SERVER\n"},
      {{"-o", "json", "status"}, 1, "", "error: not in a working copy (run `corvctl spec pull` first)\n"},
      // login and context run in the main function itself.
      {{"login", "--server", "https://x"}, 2, "", "error: an API token starts with cvk_\n"},
      {{"context", "list"}, 0, "CURRENT  NAME  SERVER\n", ""},
  };
  // A trailing "..." turns the expectation into a prefix: "Spec trees\n..." matches any output
  // that starts with "Spec trees\n".
  auto matches = [](const std::string& actual, const std::string& expected) {
    if (expected.ends_with("...")) return actual.starts_with(expected.substr(0, expected.size() - 3));
    return actual == expected;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(matches(r.out, c.out)) << r.out;
    EXPECT_TRUE(matches(r.err, c.err)) << r.err;
  }
}

// What a command prints but cannot deliver fails the run, whatever the
// command: help, version, login and context included, whose output was
// sent only when the process ended. A broken pipe ends the run quietly
// (nobody is left to read a message); any other failure names itself.
TEST(MainFunction, AFailedWriteToStandardOutputFailsEveryCommand) {
  cv::testing::TempDir dir;
  // One context "a" with a token, so that context use, context list and login --name b all have a
  // file to work on.
  cv::testing::put(dir.path() / "config.toml",
                   "current = \"a\"\n\n[contexts.a]\nserver = \"https://a.test\"\ntoken = \"cvk_a\"\n");
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text = "";
  };
  const Case cases[] = {
      {{"--version"}},
      {{"--help"}},
      {{"help", "spec"}},
      {{"login", "--server", "https://a.test", "--name", "b"}, "cvk_b\n"},
      {{"context", "list"}},
      {{"-o", "json", "context", "list"}},
      {{"context", "use", "a"}},
      {{"commands", "--json"}},
  };
  struct Failure {
    int errnum;
    std::string err;
  };
  // ENOSPC is named on standard error, while EPIPE leaves it empty: own_command returns 1 for a
  // broken pipe without a message.
  const Failure failures[] = {
      {ENOSPC, "error: writing standard output: No space left on device (os error 28)\n"},
      {EPIPE, ""},
  };
  for (const auto& c : cases)
    for (const auto& failure : failures)
      for (const bool at_flush : {false, true}) {
        SCOPED_TRACE(fmt::format("{} ({}, {})", fmt::join(c.args, " "), failure.errnum, at_flush ? "flush" : "write"));
        auto t = std::make_shared<cv::testing::FakeTransport>();
        t->reply(200, R"({"display_name":"Ann"})");
        cv::testing::CliOptions o;
        o.env = core::Environment{{"HOME", dir.path().string()},
                                  {"CORVCTL_CONFIG", (dir.path() / "config.toml").string()}};
        o.cwd = dir.path();
        o.stdin_text = c.stdin_text;
        // Every case gets the same fake transport, whatever server, token and CA file it is given,
        // so no real connection is made.
        o.make_transport = [t](auto, auto, auto) -> core::Result<commands::TransportHandle> { return t; };
        (at_flush ? o.fail_stdout_flush : o.fail_stdout) = true;
        o.stdout_failure = failure.errnum;
        auto r = run_cli(c.args, std::move(o));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, failure.err);
      }
}

// The environment is passed to parse_cli as well; even with CORVCTL_CONTEXT set, a bare rollout
// must stay a parse error about the missing subcommand, with 2.
TEST(MainFunction, ContextVariableReachesTheParser) {
  cv::testing::CliOptions options;
  options.env["CORVCTL_CONTEXT"] = "prod";
  auto r = run_cli({"rollout"}, std::move(options));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("error: a subcommand is required but one was not provided\n")) << r.err;
}

// Below `ulimit -f`, a file that grows past the limit is an error naming
// the file; the signal would end the process without a word.
TEST(MainFunction, AWritePastTheFileSizeLimitIsAnErrorNamingTheFile) {
  cv::testing::TempDir dir;
  cv::testing::put(dir.path() / ".corvane/base.json", "{\"revision\": 5}\n");
  // The child writes its exit code and standard error into this pipe, and the parent reads them.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    // The child ignores SIGXFSZ before the limit is lowered, so a write past the limit fails with
    // EFBIG instead of a signal ending the child.
    prepare_process();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // A 64-byte limit against the 1000-byte file the route serves, so restoring a.toml must go
    // past it.
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto t = std::make_shared<cv::testing::FakeTransport>();
    t->route(commands::ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=a.toml", 200, std::string(1000, 'x'));
    cv::testing::CliOptions o;
    // The config file is missing, so the server and token come from the variables and the
    // connection succeeds.
    o.env = core::Environment{{"HOME", dir.path().string()},
                              {"CORVCTL_CONFIG", (dir.path() / "missing.toml").string()},
                              {"CORVCTL_SERVER", "https://cv.test"},
                              {"CORVCTL_TOKEN", "cvk_test"}};
    o.cwd = dir.path();
    o.make_transport = [t](std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::filesystem::path>) -> core::Result<commands::TransportHandle> {
      return t;
    };
    auto r = run_cli({"restore", "--revision", "3", "a.toml"}, std::move(o));
    // The exit code goes on the first line and standard error after it, for example "1\nerror:
    // writing <dir>/a.toml: File too large (os error 27)\n".
    const std::string text = fmt::format("{}\n{}", r.exit_code, r.err);
    // A report that is not sent in full exits with 1, which fails the parent's exit-status check;
    // _exit skips the cleanup of the forked test process.
    const bool sent = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  // The parent's write end was closed first, so the read loop sees end of file once the child
  // exits.
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal means SIGXFSZ still ended the process; the message names the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, fmt::format("1\nerror: writing {}: File too large (os error 27)\n", (dir.path() / "a.toml").string()));
}

}  // namespace main_function_test
}  // namespace cv::corvctl
