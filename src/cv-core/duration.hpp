// Time spans of spec documents: "30s", "1h30m", "1.5h", "250ms", "7d".
#pragma once

#include <cstdint>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1e9
  bool operator==(const Duration&) const = default;
};

/// Largest accepted duration: 100 years of 365 days.
inline constexpr std::uint64_t max_duration_seconds = 3153600000;

/// Pairs of a decimal number and a unit (d, h, m, s, ms, us, µs, ns) with
/// nothing between them, or "0"; surrounding white space is trimmed.
Result<Duration> parse_duration(std::string_view text);

}  // namespace cv::core
