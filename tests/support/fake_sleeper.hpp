#pragma once

#include <chrono>
#include <vector>

#include "cv-core/sleeper.hpp"

namespace cv::testing {

/// Records every pause instead of sleeping.
class FakeSleeper final : public core::Sleeper {
 public:
  void sleep(std::chrono::nanoseconds duration) override;
  std::vector<std::chrono::nanoseconds> pauses;
};

}  // namespace cv::testing
