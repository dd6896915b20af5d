// The program itself in a pseudo-terminal, the terminal as its standard
// streams: a signal while a no-echo prompt waits for the typed token or
// secret leaves the terminal as it found it, and a document it prints
// shows its escape sequences as text.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace prompt_terminal_test {

using cv::testing::LoopbackServer;
using cv::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(120);  // a sanitizer build on a busy machine

// The program on a fresh pseudo-terminal, as a job of a shell: a stand-in
// shell leads the terminal's session and runs the program in a process
// group of its own in the foreground, so that Ctrl-Z stops it as it would
// stop any job. The test keeps both ends of the terminal, so its mode can
// be read after the program has gone.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    std::vector<std::string> argv_text{CV_PROGRAM_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    env_ = env;
    for (auto& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    shell_ = ::fork();
    if (shell_ == 0) {
      ::close(report[0]);
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::signal(SIGTTOU, SIG_IGN);  // handing the terminal to the job
      const rlimit no_core{0, 0};  // Ctrl-\ leaves no core file behind
      ::setrlimit(RLIMIT_CORE, &no_core);
      const pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(slave_, ::getpid());
        // As a shell starts a job: with the default action of the signals
        // the test process ignores (SIGPIPE).
        ::signal(SIGTTOU, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        ::close(master_);
        ::close(slave_);
        ::close(report[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      ::setpgid(job, job);
      ::tcsetpgrp(slave_, job);
      (void)::write(report[1], &job, sizeof job);
      ::close(report[1]);
      // Stops are the test's to watch; the shell reports only the end, as
      // 128 and the signal for a program a signal ended.
      int status = 0;
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
    }
    ::close(report[1]);
    if (::read(report[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = -1;
    ::close(report[0]);
    if (pid_ <= 0) throw std::runtime_error("the program did not start");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TerminalRun() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  /// Reads what the program wrote until the text shows, and then until the
  /// terminal's echo is off; false when neither comes in time.
  bool wait_for_prompt(const std::string& text) {
    return wait_until([&] { return seen_.find(text) != std::string::npos && !echo_on(); });
  }
  /// Reads what the program writes until `done` holds; false when it does
  /// not in time.
  template <typename Done>
  bool wait_until(Done done) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      read_available();
      if (done()) return true;
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 10);  // the program's next write or state change
    }
    return false;
  }

  bool echo_on() const { return (mode().c_lflag & ECHO) != 0; }
  termios mode() const {
    termios m{};
    ::tcgetattr(slave_, &m);
    return m;
  }
  /// Whether the program is stopped (its state in /proc is "T").
  bool stopped() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
  }
  void type(std::string_view bytes) { (void)::write(master_, bytes.data(), bytes.size()); }
  void signal(int s) { ::kill(pid_, s); }

  /// How the program ended: its exit code, or 128 and the signal that
  /// ended it; -1 when it did not end in time (it is killed then).
  int wait() {
    int status = 0;
    if (!wait_until([&] { return ::waitpid(shell_, &status, WNOHANG) == shell_; })) {
      ::kill(pid_, SIGKILL);
      ::waitpid(shell_, &status, 0);
      status = -1;
    }
    reaped_ = true;
    read_available();
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  void read_available() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) seen_.append(buffer, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t shell_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::vector<std::string> env_;
  std::string seen_;
};

std::vector<std::string> test_environment(const TempDir& dir, const std::string& server) {
  return {"HOME=" + dir.path().string(), "CORVCTL_CONFIG=" + (dir.path() / "config.toml").string(),
          "CORVCTL_SERVER=" + server, "CORVCTL_TOKEN=cvk_test", "ASAN_OPTIONS=detect_leaks=0"};
}

struct Prompt {
  std::vector<std::string> args;
  std::string text;
  std::string answer;  // typed at the prompt: a token, or a secret and Ctrl-D
};
const Prompt kPrompts[] = {{{"login", "--server", "{server}"}, "API token (", "cvk_typed_secret\n"},
                           {{"secret", "set", "db-password"}, "value of db-password (end with Ctrl-D):",
                            "typed_secret\n\x04"}};

std::vector<std::string> with_server(std::vector<std::string> args, const std::string& server) {
  for (auto& arg : args)
    if (arg == "{server}") arg = server;
  return args;
}

void expect_same_mode(const termios& after, const termios& before) {
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Ctrl-C or Ctrl-\ typed at the prompt, or a signal that ends the process
// sent meanwhile: the program ends by that signal, and the terminal has its
// echo and every other setting back.
TEST(PromptTerminal, ASignalAtANoEchoPromptRestoresTheTerminal) {
  TempDir dir;
  struct Ending {
    const char* name;
    int signal;
    const char* typed;  // on the keyboard rather than a signal sent
  };
  const Ending endings[] = {{"Ctrl-C", SIGINT, "\x03"},      {"Ctrl-\\", SIGQUIT, "\x1c"},
                            {"SIGTERM", SIGTERM, nullptr},    {"SIGHUP", SIGHUP, nullptr},
                            {"SIGQUIT", SIGQUIT, nullptr},    {"SIGUSR1", SIGUSR1, nullptr},
                            {"SIGALRM", SIGALRM, nullptr},    {"SIGUSR2", SIGUSR2, nullptr}};
  for (const auto& prompt : kPrompts)
    for (const auto& ending : endings) {
      SCOPED_TRACE(prompt.args[0] + " " + ending.name);
      TerminalRun run(with_server(prompt.args, "http://127.0.0.1:9"), test_environment(dir, "http://127.0.0.1:9"));
      const termios before = run.mode();
      ASSERT_TRUE(before.c_lflag & ECHO);
      ASSERT_TRUE(run.wait_for_prompt(prompt.text)) << run.seen();
      if (ending.typed) run.type(ending.typed);
      else run.signal(ending.signal);
      EXPECT_EQ(run.wait(), 128 + ending.signal) << run.seen();
      expect_same_mode(run.mode(), before);
    }
}

// Ctrl-Z (or a SIGTSTP sent) at the prompt stops the program with the
// terminal as it was found, for the shell; `fg` (SIGCONT) switches the echo
// off again, so that what is typed next stays unseen, and the prompt takes
// it as if nothing had happened.
TEST(PromptTerminal, AStopAtANoEchoPromptGivesTheTerminalBackUntilTheProgramContinues) {
  TempDir dir;
  for (const auto& prompt : kPrompts)
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(prompt.args[0] + (typed ? " Ctrl-Z" : " SIGTSTP"));
      // Every request is refused at once, its body kept.
      LoopbackServer server(LoopbackServer::Mode::http);
      std::string body;
      const auto refuse = [&](const httplib::Request& req, httplib::Response& res) {
        body = req.body;
        res.status = 404;
      };
      server.routes().Get(".*", refuse).Put(".*", refuse).Post(".*", refuse);
      server.start();
      TerminalRun run(with_server(prompt.args, server.url()), test_environment(dir, server.url()));
      const termios before = run.mode();
      ASSERT_TRUE(run.wait_for_prompt(prompt.text)) << run.seen();
      if (typed) run.type("\x1a");
      else run.signal(SIGTSTP);
      ASSERT_TRUE(run.wait_until([&] { return run.stopped(); })) << run.seen();
      expect_same_mode(run.mode(), before);

      run.signal(SIGCONT);
      ASSERT_TRUE(run.wait_until([&] { return !run.stopped() && !run.echo_on(); })) << run.seen();
      run.type(prompt.answer);
      // The server refuses: the run ends with 1 once it has sent what was
      // typed, and the terminal never showed it.
      EXPECT_EQ(run.wait(), 1) << run.seen();
      EXPECT_EQ(run.seen().find("typed_secret"), std::string::npos) << run.seen();
      const auto seen = server.seen();
      ASSERT_EQ(seen.size(), 1u);
      std::string sent = body;  // the secret, or the token in a header
      for (const auto& [name, value] : seen[0].headers) sent += value;
      EXPECT_NE(sent.find("typed_secret"), std::string::npos) << sent;
      expect_same_mode(run.mode(), before);
    }
}

// A document handed over whole with standard output a real terminal: the
// program finds it is one, and the escape sequences of the server's
// configuration (these would set the clipboard and clear the screen)
// arrive as text, its tabs and line ends as they are.
TEST(PromptTerminal, ADocumentOnTheTerminalShowsItsEscapeSequencesAsText) {
  TempDir dir;
  LoopbackServer server(LoopbackServer::Mode::http);
  server.routes().Get("/api/v1/hosts/web1", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"agents":[{"id":"a1","kind":"vector"}]})", "application/json");
  });
  server.routes().Get("/api/v1/agents/a1/config", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"content":"[a]\n\tk = 1\n\u001b]52;c;SGk=\u0007\u001b[2J\n"})", "application/json");
  });
  server.start();
  TerminalRun run({"agent", "config", "web1"}, test_environment(dir, server.url()));
  EXPECT_EQ(run.wait(), 0) << run.seen();
  // The terminal turns each line feed into a carriage return and a line feed.
  EXPECT_EQ(run.seen(), "[a]\r\n\tk = 1\r\n\\u{1b}]52;c;SGk=\\u{7}\\u{1b}[2J\r\n");
}

}  // namespace prompt_terminal_test
}  // namespace cv::corvctl
