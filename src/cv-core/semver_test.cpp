#include "cv-core/semver.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cv::core {
namespace semver_test {

TEST(SemVer, PrecedenceOfTheSemverOrgExamples) {
  // semver.org, item 11, ascending.
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                              "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0",
                                              "1.9.0",        "1.10.0",        "2.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(version_text_less(ascending[i], ascending[i + 1])) << ascending[i];
    EXPECT_FALSE(version_text_less(ascending[i + 1], ascending[i])) << ascending[i];
  }
}

TEST(SemVer, ATotalOrderWithOtherTexts) {
  for (const char* bad : {"1.0", "01.0.0", "1.0.0-01", "1.0.0-", "v1.0.0", "1.0.0+", ""})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  ASSERT_TRUE(parse_semver("1.2.3-rc.1+build.7"));
  std::vector<std::string> v = {"1.10.0", "latest", "1.0.0+b", "1.9.0", "1.0.0+a", "", "2024.1"};
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return version_text_less(a, b); });
  EXPECT_EQ(v, (std::vector<std::string>{"", "2024.1", "latest", "1.0.0+a", "1.0.0+b", "1.9.0", "1.10.0"}));
}

}  // namespace semver_test
}  // namespace cv::core
