/*
 * Checks the choice of default version: ties on count go to the greater string, rows without a
 * version are skipped, a missing count is 0, and an empty summary gives no version.
 */
#include "cv-commands/cmds/default_version.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::commands {
namespace default_version_test {

using cv::testing::json_value;

TEST(DefaultVersion, MostCommonVersion) {
  // "1.30.0" and "1.29.4" tie at 5, and the greater string wins. The empty version (99) and the
  // missing version (50) are ignored despite higher counts.
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[
      {"key":{"version":"1.30.0"},"count":5},{"key":{"version":"1.29.4"},"count":5},
      {"key":{"version":"1.31.0"},"count":2},{"key":{"version":""},"count":99},{"key":{},"count":50}]})")),
            "1.30.0");
  // "2.0" has no count and so counts 0, so "1.0" with 1 wins.
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[{"key":{"version":"2.0"}},{"key":{"version":"1.0"},"count":1}]})")),
            "1.0");
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[{"key":{"version":""}}]})")), std::nullopt);
  EXPECT_EQ(most_common_version_of(json_value("{}")), std::nullopt);
  EXPECT_EQ(version_count_row(json_value(R"({"key":{"version":"1"},"count":1.5})")), (VersionCount{0, "1"}));
  // Equal rows: the later one wins.
  EXPECT_EQ(most_common_version({3, "a"}, {3, "a"}), (VersionCount{3, "a"}));
  EXPECT_EQ(most_common_version({3, "b"}, {3, "a"}), (VersionCount{3, "b"}));
  // Counts are signed, so -1 loses to 0.
  EXPECT_EQ(most_common_version({-1, "z"}, {0, "a"}), (VersionCount{0, "a"}));
}

}  // namespace default_version_test
}  // namespace cv::commands
