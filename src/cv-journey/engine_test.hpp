// The journey tests' fixture for the engine library, which the build puts
// beside the program, not beside the test binary.
#pragma once

#include <gtest/gtest.h>

#include "cv-core/engine_library.hpp"

namespace cv::journey::engine_test {

#ifdef CV_ENGINE_PATH
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = core::engine_library(std::filesystem::path(CV_ENGINE_PATH));
    ASSERT_TRUE(loaded) << loaded.error().full();
  }
};
#endif

}  // namespace cv::journey::engine_test
