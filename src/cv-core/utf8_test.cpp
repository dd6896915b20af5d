#include "cv-core/utf8.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace utf8_test {

TEST(Utf8, TrimEnd) {
  EXPECT_EQ(trim_end_white_space("  a b  "), "  a b");
  EXPECT_EQ(trim_end_white_space("a\xE2\x80\xAF\xE3\x80\x80\xC2\x85\r\n"), "a");
  EXPECT_EQ(trim_end_white_space("a\xE2\x80\x8B"), "a\xE2\x80\x8B");  // zero-width space is no White_Space
  EXPECT_EQ(trim_end_white_space(" \xC2\xA0 "), "");
  EXPECT_EQ(trim_end_white_space(""), "");
  EXPECT_EQ(trim_end_white_space("\xC3\xA9"), "\xC3\xA9");
}

TEST(Utf8, FullUpperCasing) {
  EXPECT_EQ(utf8_to_upper("region"), "REGION");
  EXPECT_EQ(utf8_to_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(utf8_to_upper("r\xC3\xA9gion-\xCE\xB1"), "R\xC3\x89GION-\xCE\x91");
  EXPECT_EQ(utf8_to_upper("\xEF\xAC\x81"), "FI");  // the "fi" ligature
  EXPECT_EQ(utf8_to_upper(""), "");
  EXPECT_EQ(utf8_to_upper("a\xFF"), "A\xEF\xBF\xBD");
}

TEST(Utf8, LengthPrefixBoundary) {
  EXPECT_EQ(utf8_length("M\xC3\xBCller"), 6u);
  EXPECT_EQ(utf8_prefix("M\xC3\xBCller", 2), "M\xC3\xBC");
  EXPECT_TRUE(utf8_is_boundary("a\xC3\xA9", 1));
  EXPECT_FALSE(utf8_is_boundary("a\xC3\xA9", 2));
  EXPECT_TRUE(utf8_is_boundary("a", 5));
}

}  // namespace utf8_test
}  // namespace cv::core
