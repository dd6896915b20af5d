/*
 * Tests parse_rfc3339 and format_rfc3339_utc together. Each accepted text is parsed, reformatted
 * in UTC and compared, along with the offset it kept. Refused texts must produce the exact error
 * message. Formatting must pick 0, 3, 6 or 9 fraction digits.
 */
#include "cv-core/rfc3339.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace rfc3339_test {

// The examples of RFC 3339 section 5.8, then the forms around them.
TEST(Rfc3339, ReadsTheRfcExamplesAndWritesUtc) {
  struct Case {
    const char* text;
    const char* utc;
    std::int32_t offset;
  };
  // The cases cover both leap-second examples landing on the next minute, lowercase separators, a
  // space in place of T, a fraction over nine digits that gets truncated, and an instant before
  // the epoch.
  const Case cases[] = {
      {"1985-04-12T23:20:50.52Z", "1985-04-12T23:20:50.520Z", 0},
      {"1996-12-19T16:39:57-08:00", "1996-12-20T00:39:57Z", -480},
      {"1990-12-31T23:59:60Z", "1991-01-01T00:00:00Z", 0},
      {"1990-12-31T15:59:60-08:00", "1991-01-01T00:00:00Z", -480},
      {"1937-01-01T12:00:27.87+00:20", "1937-01-01T11:40:27.870Z", 20},
      {"2024-01-02T03:04:05+01:00", "2024-01-02T02:04:05Z", 60},
      {"2024-01-02t03:04:05z", "2024-01-02T03:04:05Z", 0},
      {"2024-01-02 03:04:05.000005Z", "2024-01-02T03:04:05.000005Z", 0},
      {"2024-02-29T00:00:00.123456789123Z", "2024-02-29T00:00:00.123456789Z", 0},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z", 0},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().full();
    EXPECT_EQ(format_rfc3339_utc(t->unix_seconds, t->nanos), c.utc) << c.text;
    EXPECT_EQ(t->offset_minutes, c.offset) << c.text;
  }
  // Anchors the epoch at zero, which the round trips above cannot catch alone: a constant error
  // shared by parsing and formatting would cancel out.
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00Z")->unix_seconds, 0);
}

TEST(Rfc3339, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each refusal hits a different check. "2024-01-02T03:04:05" lacks a zone, 2023-02-29 is not a
  // leap day, and +24:00 exceeds the offset hour limit.
  const Case cases[] = {
      {"yesterday", "input contains invalid characters"},
      {"2024-01-02", "premature end of input"},
      {"2024-01-02T03:04:05", "premature end of input"},
      {"2024-01-02T03:04:05.Z", "input contains invalid characters"},
      {"2024-01-02T03:04:05Zx", "trailing input"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2024-13-01T00:00:00Z", "input is out of range"},
      {"2024-01-01T24:00:00Z", "input is out of range"},
      {"2024-01-01T00:00:61Z", "input is out of range"},
      {"2024-01-01T00:00:00+24:00", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().full(), c.message) << c.text;
  }
}

TEST(Rfc3339, FractionDigitsAsTheInstantNeeds) {
  EXPECT_EQ(format_rfc3339_utc(1700000000, 0), "2023-11-14T22:13:20Z");
  EXPECT_EQ(format_rfc3339_utc(1700000000, 5000000), "2023-11-14T22:13:20.005Z");
  EXPECT_EQ(format_rfc3339_utc(1700000000, 5000), "2023-11-14T22:13:20.000005Z");
  EXPECT_EQ(format_rfc3339_utc(1700000000, 5), "2023-11-14T22:13:20.000000005Z");
  // One nanosecond before the epoch exercises the negative-remainder path of the time_point
  // overload.
  EXPECT_EQ(format_rfc3339_utc(std::chrono::system_clock::time_point(std::chrono::nanoseconds(-1))),
            "1969-12-31T23:59:59.999999999Z");
}

}  // namespace rfc3339_test
}  // namespace cv::core
