#include "cv-core/utf8.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace {

TEST(Utf8, NextDecodesAndReplacesInvalidSequences) {
  std::string_view text = "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80\xFF\xC3";
  std::size_t pos = 0;
  std::vector<char32_t> got;
  while (pos < text.size()) got.push_back(utf8_next(text, pos));
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, 0x2192, 0x1F600, 0xFFFD, 0xFFFD}));
  // Overlong forms and surrogates are invalid.
  for (std::string_view bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80"}) {
    pos = 0;
    EXPECT_EQ(utf8_next(bad, pos), 0xFFFDu);
    EXPECT_EQ(pos, 1u);
  }
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : std::initializer_list<char32_t>{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  // Zero-width space, BOM and Mongolian vowel separator are not White_Space.
  for (char32_t c : {0x08u, 0x1Fu, 0x200Bu, 0xFEFFu, 0x180Eu, 0x200Cu, 0x61u})
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Utf8, Trimming) {
  EXPECT_EQ(trim_whitespace(" \t\xE3\x80\x80x y\xC2\x85\r\n"), "x y");
  EXPECT_EQ(trim_whitespace("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");
  EXPECT_EQ(trim_whitespace(" \xC2\xA0 "), "");
  EXPECT_EQ(trim_end_whitespace("  a b  "), "  a b");
  EXPECT_EQ(trim_end_whitespace("a\xE2\x80\xAF"), "a");
  EXPECT_EQ(trim_end_whitespace(""), "");
  EXPECT_EQ(trim_end_whitespace("\xC3\xA9"), "\xC3\xA9");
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

}  // namespace
}  // namespace cv::core
