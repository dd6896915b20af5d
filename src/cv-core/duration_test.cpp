/*
 * Table tests of parse_duration: accepted texts with their exact seconds and nanoseconds, and
 * rejected ones with their full messages.
 */
#include "cv-core/duration.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace duration_test {

TEST(Duration, Values) {
  struct Case {
    std::string text;
    std::uint64_t seconds;
    std::uint32_t nanos;
  };
  // Order and repetition of units don't matter: 30m1h and 1d1d add up. 36500d is exactly
  // max_duration_seconds and is still accepted. 0.1ns rounds to 0 nanoseconds. A point alone on
  // either side of the digits is a number. The 400-zero fraction is out of range for from_chars
  // and is taken as 0.
  const Case cases[] = {
      {"0", 0, 0},          {" 0 ", 0, 0},          {"0s", 0, 0},          {"0h", 0, 0},
      {"30s", 30, 0},       {"1h30m", 5400, 0},     {"30m1h", 5400, 0},    {"90m", 5400, 0},
      {"1.5h", 5400, 0},    {"7d", 604800, 0},      {"1d1d", 172800, 0},   {"250ms", 0, 250000000},
      {"0.5s", 0, 500000000}, {"1us", 0, 1000},     {"1\xC2\xB5s", 0, 1000}, {"100ns", 0, 100},
      {"1.s", 1, 0},        {".5s", 0, 500000000},  {"36500d", 3153600000, 0}, {"0.1ns", 0, 0},
      {"\xC2\xA0" "5m\xE3\x80\x80", 300, 0},
      {"0." + std::string(400, '0') + "1s", 0, 0},
  };
  for (const auto& c : cases) {
    auto d = parse_duration(c.text);
    ASSERT_TRUE(d) << c.text << ": " << d.error().message();
    EXPECT_EQ(*d, (Duration{c.seconds, c.nanos})) << c.text;
  }
}

TEST(Duration, Errors) {
  struct Case {
    std::string text;
    std::string message;
  };
  // 00 and 1.2.3 fail on the missing unit before any number is read. 1h 30m fails because the
  // blank after h starts a pair with no number. 1e3s shows that no exponent is read, since e
  // becomes the unit. 400 nines overflow to infinity and count as over 100 years. The message
  // quotes the trimmed input.
  const Case cases[] = {
      {"", "empty duration"},
      {"   ", "empty duration"},
      {"00", R"(missing unit in "00")"},
      {"5", R"(missing unit in "5")"},
      {"1.2.3", R"(missing unit in "1.2.3")"},
      {"5m30", R"(missing unit in "5m30")"},
      {"1h 30m", R"(invalid duration "1h 30m")"},
      {"-5s", R"(invalid duration "-5s")"},
      {"+5s", R"(invalid duration "+5s")"},
      {"1 h", R"(unknown unit " h" in "1 h")"},
      {"1H", R"(unknown unit "H" in "1H")"},
      {"1min", R"(unknown unit "min" in "1min")"},
      {"1y", R"(unknown unit "y" in "1y")"},
      {"1e3s", R"(unknown unit "e" in "1e3s")"},
      {"1\xCE\xBCs", "unknown unit \"\xCE\xBCs\" in \"1\xCE\xBCs\""},
      {".s", R"(invalid number in ".s")"},
      {"1.2.3s", R"(invalid number in "1.2.3s")"},
      {"36500d1s", R"(duration "36500d1s" exceeds 100 years)"},
      {"36501d", R"(duration "36501d" exceeds 100 years)"},
      {std::string(400, '9') + "s", "duration \"" + std::string(400, '9') + "s\" exceeds 100 years"},
      {"  5x ", R"(unknown unit "x" in "5x")"},
  };
  for (const auto& c : cases) {
    auto d = parse_duration(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().message(), c.message) << c.text;
  }
}

}  // namespace duration_test
}  // namespace cv::core
