// Reading from the controlling terminal without showing what is typed.
#pragma once

#include <termios.h>

namespace cv::core {

/// Switches the terminal's echo off for the life of the object (the line
/// end still shows), so that a typed token or secret never appears on the
/// screen; restores the previous mode whatever happens, also when SIGINT
/// (Ctrl-C), SIGTERM or SIGHUP arrives meanwhile: the mode comes back, then
/// the signal ends the process as it would have. Does nothing when standard
/// input is not a terminal. One at a time.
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
