#include "cv-core/engine_library.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace engine_library_test {

TEST(EngineLibrary, RefusesWhatIsNotThisInterface) {
  auto missing = open_engine_library("/nonexistent/libcv-v8.so");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(),
            "loading the engine library: /nonexistent/libcv-v8.so: cannot open shared object file: No such file or "
            "directory");

  auto old = open_engine_library(CV_OLD_ENGINE_PATH);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().full(), fmt::format("loading the engine library: {}: interface {}, this program needs interface {}",
                                            CV_OLD_ENGINE_PATH, CV_ENGINE_ABI - 1, CV_ENGINE_ABI));

  // A library without the entry point at all.
  auto foreign = open_engine_library("libz.so.1");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().full(),
            fmt::format("loading the engine library: libz.so.1: no engine interface, this program needs interface {}",
                        CV_ENGINE_ABI));
}

}  // namespace engine_library_test
}  // namespace cv::core
