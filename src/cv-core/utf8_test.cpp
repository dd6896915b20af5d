#include "cv-core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cv::core {
namespace utf8_test {

TEST(Utf8, TrimEnd) {
  EXPECT_EQ(trim_end_white_space("  a b  "), "  a b");
  EXPECT_EQ(trim_end_white_space("a\xE2\x80\xAF\xE3\x80\x80\xC2\x85\r\n"), "a");
  EXPECT_EQ(trim_end_white_space("a\xE2\x80\x8B"), "a\xE2\x80\x8B");  // zero-width space is no White_Space
  EXPECT_EQ(trim_end_white_space(" \xC2\xA0 "), "");
  EXPECT_EQ(trim_end_white_space(""), "");
  EXPECT_EQ(trim_end_white_space("\xC3\xA9"), "\xC3\xA9");
  // Long ASCII padding after text that needs decoding.
  EXPECT_EQ(trim_end_white_space("\xC3\xA9\xC2\xA0" + std::string(300, ' ')), "\xC3\xA9");
  EXPECT_EQ(trim_end_white_space("a\xC2\x85" "b\t\n" + std::string(300, ' ')), "a\xC2\x85" "b");
}

TEST(Utf8, Validity) {
  // A fault at every position around the eight-byte ASCII steps.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    EXPECT_TRUE(is_valid_utf8(text));
    text[at] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(text)) << at;
    EXPECT_EQ(first_invalid_utf8(text), at);
    text[at] = '\xC3';  // cut off unless a continuation follows
    EXPECT_FALSE(is_valid_utf8(text)) << at;
    EXPECT_EQ(first_invalid_utf8(text), at);
    text.replace(at, 1, "\xC3\xA9");
    EXPECT_TRUE(is_valid_utf8(text)) << at;
  }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_EQ(first_invalid_utf8("\xC3\xA9"), std::nullopt);
  EXPECT_FALSE(is_valid_utf8("abcdefgh\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("abcdefghij\xC0\xAF"));    // overlong
}

TEST(Utf8, FullUpperCasing) {
  EXPECT_EQ(utf8_to_upper("region"), "REGION");
  EXPECT_EQ(utf8_to_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(utf8_to_upper("r\xC3\xA9gion-\xCE\xB1"), "R\xC3\x89GION-\xCE\x91");
  EXPECT_EQ(utf8_to_upper("\xEF\xAC\x81"), "FI");  // the "fi" ligature
  EXPECT_EQ(utf8_to_upper(""), "");
  EXPECT_EQ(utf8_to_upper("a\xFF"), "A\xEF\xBF\xBD");
}

TEST(Utf8, FullLowerCasing) {
  EXPECT_EQ(utf8_to_lower("Web Logs"), "web logs");
  // ASCII maps without ICU: the letters only, not their neighbours.
  EXPECT_EQ(utf8_to_lower("@AZ[`az{"), "@az[`az{");
  EXPECT_EQ(utf8_to_upper("@AZ[`az{"), "@AZ[`AZ{");
  EXPECT_EQ(utf8_to_lower("R\xC3\x89GION-\xCE\x91"), "r\xC3\xA9gion-\xCE\xB1");
  EXPECT_EQ(utf8_to_lower("\xC4\xB0"), "i\xCC\x87");             // dotted capital I: two code points
  EXPECT_EQ(utf8_to_lower("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82");  // final sigma in context
  EXPECT_EQ(utf8_to_lower(""), "");
  EXPECT_EQ(utf8_to_lower("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8, LengthPrefixBoundary) {
  EXPECT_EQ(utf8_length("M\xC3\xBCller"), 6u);
  std::string five;
  for (int k = 0; k < 5; ++k) five += "M\xC3\xBCller\xE2\x82\xAC";  // seven characters, ten bytes
  EXPECT_EQ(utf8_length(five), 35u);
  EXPECT_EQ(utf8_length(std::string(17, '\x80')), 0u);  // continuation bytes alone
  EXPECT_EQ(utf8_length(std::string(17, '\xC0')), 17u);
  EXPECT_EQ(utf8_prefix("M\xC3\xBCller", 2), "M\xC3\xBC");
  EXPECT_TRUE(utf8_is_boundary("a\xC3\xA9", 1));
  EXPECT_FALSE(utf8_is_boundary("a\xC3\xA9", 2));
  EXPECT_TRUE(utf8_is_boundary("a", 5));
}

}  // namespace utf8_test
}  // namespace cv::core
