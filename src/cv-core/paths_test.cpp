/*
 * Checks absolute_path_text in five cases: an absent path, relative and absolute paths under an
 * absolute base, a relative base resolved against the current directory, and empty inputs.
 */
#include "cv-core/paths.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace paths_test {

TEST(Paths, AbsolutePathText) {
  EXPECT_EQ(absolute_path_text("/base", std::nullopt), std::nullopt);
  EXPECT_EQ(absolute_path_text("/base", "ca.pem"), "/base/ca.pem");
  EXPECT_EQ(absolute_path_text("/base", "/etc/ca.pem"), "/etc/ca.pem");
  auto rel = absolute_path_text("rel", "f.pem");
  ASSERT_TRUE(rel);
  EXPECT_EQ(*rel, (std::filesystem::current_path() / "rel/f.pem").string());
  EXPECT_EQ(absolute_path_text("", ""), "");
}

}  // namespace paths_test
}  // namespace cv::core
