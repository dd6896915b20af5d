// RFC 3339 date-times: reading with offsets, writing in UTC with "Z".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// An instant with the offset it was written with.
struct DateTime {
  std::int64_t unix_seconds = 0;  // UTC, since 1970-01-01T00:00:00Z
  std::uint32_t nanos = 0;        // below 1,000,000,000
  std::int32_t offset_minutes = 0;
  bool operator==(const DateTime&) const = default;
};

/// "YYYY-MM-DD" "T"/"t"/" " "hh:mm:ss" [".fraction"] ("Z"/"z" or "+hh:mm"/
/// "-hh:mm"); second 60 (a leap second) reads as the next minute's first.
/// Errors: "premature end of input", "input contains invalid characters",
/// "input is out of range", "trailing input".
Result<DateTime> parse_rfc3339(std::string_view text);

/// "YYYY-MM-DDThh:mm:ss" with a fraction of none, 3, 6 or 9 digits (as few
/// as the nanoseconds need) and "Z".
std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanos);
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace cv::core
