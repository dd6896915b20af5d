#include "support/fake_sleeper.hpp"

namespace cv::testing {

void FakeSleeper::sleep(std::chrono::nanoseconds duration) { pauses.push_back(duration); }

}  // namespace cv::testing
