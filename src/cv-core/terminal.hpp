// Reading from the controlling terminal without showing what is typed.
#pragma once

#include <termios.h>

namespace cv::core {

/// Switches the terminal's echo off for the life of the object (the line
/// end still shows), so that a typed token or secret never appears on the
/// screen. Whatever happens meanwhile, the terminal is left as it was
/// found: every signal that would end the process (Ctrl-C, Ctrl-\, SIGTERM,
/// SIGHUP, ...) gives the previous mode back, then ends the process as it
/// would have; a stop (Ctrl-Z) gives it back before the process stops, and
/// the echo goes off again once it continues in the foreground. Signals
/// that something else handles or ignores are left to it. Does nothing when
/// standard input is not a terminal. One at a time.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void release_signals();

  termios saved_{};
  bool active_ = false;
};

}  // namespace cv::core
