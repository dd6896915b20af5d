// The no-echo prompts in a pseudo-terminal: the program itself runs with
// the terminal as its standard streams, and a signal while it waits for the
// typed token or secret leaves the terminal as it found it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace prompt_terminal_test {

using cv::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(120);  // a sanitizer build on a busy machine

// The program on a fresh pseudo-terminal: its session's controlling
// terminal and all three standard streams. The test keeps both ends, so
// the terminal's mode can be read after the program has gone.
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
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  /// Reads what the program wrote until the text shows, and then until the
  /// terminal's echo is off; false when neither comes in time.
  bool wait_for_prompt(const std::string& text) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      read_available();
      if (seen_.find(text) != std::string::npos && !echo_on()) return true;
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
  void type(std::string_view bytes) { (void)::write(master_, bytes.data(), bytes.size()); }
  void signal(int s) { ::kill(pid_, s); }

  /// The wait status once the program has ended.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  const std::string& seen() const { return seen_; }

 private:
  void read_available() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) seen_.append(buffer, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::vector<std::string> env_;
  std::string seen_;
};

// Ctrl-C typed at the prompt, or SIGTERM or SIGHUP sent meanwhile: the
// program ends by that signal, and the terminal has its echo and every
// other setting back.
TEST(PromptTerminal, ASignalAtANoEchoPromptRestoresTheTerminal) {
  TempDir dir;
  const std::vector<std::string> env{"HOME=" + dir.path().string(),
                                     "CORVCTL_CONFIG=" + (dir.path() / "config.toml").string(),
                                     "CORVCTL_SERVER=http://127.0.0.1:9", "CORVCTL_TOKEN=cvk_test",
                                     "ASAN_OPTIONS=detect_leaks=0"};
  struct Prompt {
    std::vector<std::string> args;
    std::string text;
  };
  const Prompt prompts[] = {{{"login", "--server", "http://127.0.0.1:9"}, "API token ("},
                            {{"secret", "set", "db-password"}, "value of db-password (end with Ctrl-D):"}};
  struct Ending {
    const char* name;
    int signal;
    bool typed;  // Ctrl-C on the keyboard rather than a signal sent
  };
  const Ending endings[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}};
  for (const auto& prompt : prompts)
    for (const auto& ending : endings) {
      SCOPED_TRACE(prompt.args[0] + " " + ending.name);
      TerminalRun run(prompt.args, env);
      const termios before = run.mode();
      ASSERT_TRUE(before.c_lflag & ECHO);
      ASSERT_TRUE(run.wait_for_prompt(prompt.text)) << run.seen();
      if (ending.typed) run.type("\x03");
      else run.signal(ending.signal);
      const int status = run.wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << run.seen();
      EXPECT_EQ(WTERMSIG(status), ending.signal);
      const termios after = run.mode();
      EXPECT_TRUE(after.c_lflag & ECHO);
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
      EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

}  // namespace prompt_terminal_test
}  // namespace cv::corvctl
