#include "cv-spec/lint/value_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cv::spec {
namespace value_rules_test {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ValueRules, TeamSlug) {
  const std::pair<std::string, bool> rows[] = {
      {"ops", true},          {"0ps-team", true}, {"ops-", true},  {"a", true},
      {repeat("a", 63), true}, {repeat("a", 64), false},          {"", false},
      {"-ops", false},        {"Ops", false},     {"o_ps", false}, {"o.ps", false},
      {"\xc3\xa9", false},
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_team_slug(text), ok) << text;
}

TEST(ValueRules, LabelValueCountsScalarValuesAndRefusesControls) {
  const std::pair<std::string, bool> rows[] = {
      {"", true},
      {repeat("v", 256), true},
      {repeat("v", 257), false},
      {repeat("\xc3\xa9", 256), true},           // 512 bytes, 256 characters
      {repeat("\xf0\x9f\x98\x80", 257), false},  // 257 characters
      {"line\nbreak", false},
      {"tab\t", false},
      {"del\x7f", false},
      {"next\xc2\x85line", false},               // U+0085
      {"\xc4\x80", true},                        // U+0100, second byte 0x80
      {"a\xe2\x80\xa8" "b", true},               // U+2028 is not a control character
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_valid_label_value(text), ok) << text;
}

TEST(ValueRules, LabelName) {
  const std::pair<std::string, bool> rows[] = {
      {"_", true},    {"severity", true}, {"Team_2", true}, {"_x", true}, {"", false},
      {"__x", false}, {"__", false},      {"2team", false}, {"a-b", false}, {"a.b", false},
      {"\xc3\xa9", false},
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_label_name(text), ok) << text;
}

TEST(ValueRules, LowerWord) {
  EXPECT_TRUE(is_lower_word("influxdb_v2", false));
  EXPECT_TRUE(is_lower_word("main-2", true));
  EXPECT_FALSE(is_lower_word("main-2", false));
  EXPECT_FALSE(is_lower_word("", true));
  EXPECT_FALSE(is_lower_word("Cpu", true));
  EXPECT_FALSE(is_lower_word("a.b", true));
}

}  // namespace value_rules_test
}  // namespace cv::spec
