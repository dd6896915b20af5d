/*
 * Checks that usage_error_from_text keeps the text unchanged and marks it as a usage error.
 */
#include "cv-commands/errors.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace errors_test {

TEST(Errors, UsageErrorFromText) {
  core::Error e = usage_error_from_text("give --user or --team");
  EXPECT_TRUE(core::is_usage_error(e));
  EXPECT_EQ(e.full(), "give --user or --team");
}

}  // namespace errors_test
}  // namespace cv::commands
