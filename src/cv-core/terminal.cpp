#include "cv-core/terminal.hpp"

#include <signal.h>
#include <unistd.h>

namespace cv::core {
namespace {

// What a signal handler needs to put the terminal back: written before the
// handlers are installed, read only by them.
termios g_saved_mode{};
volatile sig_atomic_t g_restore_on_signal = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
bool g_handled[3] = {false, false, false};

int signal_slot(int signal) {
  for (int k = 0; k < 3; ++k)
    if (kEndingSignals[k] == signal) return k;
  return -1;
}

// Ctrl-C (or a hang-up, or a kill) while the echo is off: the terminal gets
// its mode back, then the signal does what it would have done. Only
// async-signal-safe calls.
void restore_and_resend(int signal) {
  if (g_restore_on_signal) {
    g_restore_on_signal = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  }
  const int slot = signal_slot(signal);
  if (slot >= 0) ::sigaction(signal, &g_previous[slot], nullptr);
  // Blocked while this handler runs: delivered as soon as it returns.
  ::raise(signal);
}

}  // namespace

EchoOff::EchoOff() {
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  g_saved_mode = saved_;
  g_restore_on_signal = 1;
  // A signal someone ignores (nohup's SIGHUP) stays ignored.
  for (int k = 0; k < 3; ++k) {
    struct sigaction current {};
    g_handled[k] = false;
    if (::sigaction(kEndingSignals[k], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = restore_and_resend;
    sigemptyset(&handler.sa_mask);
    g_handled[k] = ::sigaction(kEndingSignals[k], &handler, &g_previous[k]) == 0;
  }
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  if (!active_) release_signals();
}

EchoOff::~EchoOff() {
  if (!active_) return;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  release_signals();
}

void EchoOff::release_signals() {
  g_restore_on_signal = 0;
  for (int k = 0; k < 3; ++k)
    if (g_handled[k]) {
      ::sigaction(kEndingSignals[k], &g_previous[k], nullptr);
      g_handled[k] = false;
    }
}

}  // namespace cv::core
