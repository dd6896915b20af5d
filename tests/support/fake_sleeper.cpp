#include "support/fake_sleeper.hpp"

#include <thread>

namespace cv::testing {

// Returns at once; a yield lets another thread of the test (one holding a
// lock this one waits for) go on.
void FakeSleeper::sleep(std::chrono::nanoseconds duration) {
  pauses.push_back(duration);
  if (on_pause) on_pause(duration);
  std::this_thread::yield();
}

}  // namespace cv::testing
