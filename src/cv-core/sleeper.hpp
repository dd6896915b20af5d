// What waits (retry pauses, operation polls) goes through a Sleeper so that
// tests never sleep for real.
#pragma once

#include <chrono>

namespace cv::core {

class Sleeper {
 public:
  virtual ~Sleeper();
  virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

class RealSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::nanoseconds duration) override;
};

}  // namespace cv::core
