/*
 * RealSleeper blocks the calling thread for the duration; a zero or negative duration returns at
 * once.
 */
#include "cv-core/sleeper.hpp"

#include <thread>

namespace cv::core {

Sleeper::~Sleeper() = default;

void RealSleeper::sleep(std::chrono::nanoseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

}  // namespace cv::core
