#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "cv-core/sleeper.hpp"

namespace cv::testing {

/// Records every pause instead of sleeping.
class FakeSleeper final : public core::Sleeper {
 public:
  void sleep(std::chrono::nanoseconds duration) override;
  std::vector<std::chrono::nanoseconds> pauses;
  /// Runs at each pause once it is recorded: a test acts at the moment the
  /// code waits (for a lock another command holds, for instance).
  std::function<void(std::chrono::nanoseconds)> on_pause;
};

}  // namespace cv::testing
