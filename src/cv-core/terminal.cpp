#include "cv-core/terminal.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace cv::core {
namespace {

// What the signal handlers need: written before they are installed, read
// only by them.
termios g_saved_mode{};
termios g_quiet_mode{};
volatile sig_atomic_t g_echo_is_off = 0;

// The handlers installed for one prompt, and what each replaced.
struct sigaction g_previous[NSIG];
bool g_handled[NSIG] = {};

// Whether the default action of `signal` is to stop or to go on rather
// than to end the process (SIGKILL and SIGSTOP cannot be caught at all).
bool keeps_the_process(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return true;
    default:
      return false;
  }
}

// A fault of an instruction comes again when the instruction runs again.
bool is_fault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

// The terminal is ours to change only while this process's group is its
// foreground job: in the background the mode belongs to the shell.
bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

void set_mode(const termios& mode) {
  if (g_echo_is_off && in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// A signal that ends the process while the echo is off: the terminal gets
// its mode back, then the signal does what it would have done. Only
// async-signal-safe calls.
void restore_and_end(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  set_mode(g_saved_mode);
  g_echo_is_off = 0;
  ::sigaction(signal, &g_previous[signal], nullptr);
  // A fault comes again by itself; any other signal is sent again, blocked
  // while this handler runs and delivered as soon as it returns.
  if (!(is_fault(signal) && info != nullptr && info->si_code > 0)) ::raise(signal);
  errno = saved_errno;
}

// Ctrl-Z: the terminal as it was found for the shell and whatever runs
// next, then the stop itself; on continuing, the echo goes off again.
void restore_and_stop(int) {
  const int saved_errno = errno;
  set_mode(g_saved_mode);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &g_previous[SIGTSTP], &ours);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
  ::sigaction(SIGTSTP, &ours, nullptr);
  // Also where no stop came (a process group without a job-control shell
  // is not stopped by the terminal).
  set_mode(g_quiet_mode);
  errno = saved_errno;
}

// `fg` (or any continue while in the foreground): the echo off again.
void quiet_again(int) {
  const int saved_errno = errno;
  set_mode(g_quiet_mode);
  errno = saved_errno;
}

using Handler = void (*)(int, siginfo_t*, void*);

// Installs the handler of `signal` where the signal would do its default:
// one that something else handles or ignores (nohup's SIGHUP) is left.
void install(int signal, void (*plain)(int), Handler with_info) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
      current.sa_handler != SIG_DFL)
    return;
  struct sigaction handler {};
  if (with_info) {
    handler.sa_sigaction = with_info;
    handler.sa_flags = SA_SIGINFO;
  } else {
    handler.sa_handler = plain;
  }
  // The read goes on across a stop; no handler interrupts another.
  handler.sa_flags |= SA_RESTART;
  sigfillset(&handler.sa_mask);
  g_handled[signal] = ::sigaction(signal, &handler, &g_previous[signal]) == 0;
}

// Blocks every signal in this thread while the handlers and the mode change
// together, so that none finds them half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

EchoOff::EchoOff() {
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  {
    const SignalsHeld held;
    g_saved_mode = saved_;
    g_quiet_mode = quiet;
    for (int signal = 1; signal < NSIG; ++signal) {
      g_handled[signal] = false;
      if (signal == SIGTSTP) install(signal, restore_and_stop, nullptr);
      else if (signal == SIGCONT) install(signal, quiet_again, nullptr);
      else if (!keeps_the_process(signal)) install(signal, nullptr, restore_and_end);
    }
    g_echo_is_off = 1;
  }
  // Outside the held signals: started in the background, the process stops
  // here (SIGTTOU) until it is brought to the foreground.
  active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  if (!active_) release_signals();
}

EchoOff::~EchoOff() {
  if (!active_) return;
  // The mode back before the handlers go: a signal meanwhile waits, and
  // then finds the terminal as it was.
  const SignalsHeld held;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  release_signals();
}

void EchoOff::release_signals() {
  const SignalsHeld held;
  g_echo_is_off = 0;
  for (int signal = 1; signal < NSIG; ++signal)
    if (g_handled[signal]) {
      ::sigaction(signal, &g_previous[signal], nullptr);
      g_handled[signal] = false;
    }
}

}  // namespace cv::core
