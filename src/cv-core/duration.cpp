#include "cv-core/duration.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "cv-core/text.hpp"

namespace cv::core {
namespace {

bool is_number_char(char c) { return is_ascii_digit(c) || c == '.'; }

std::optional<double> unit_factor(std::string_view unit) {
  if (unit == "d") return 86400.0;
  if (unit == "h") return 3600.0;
  if (unit == "m") return 60.0;
  if (unit == "s") return 1.0;
  if (unit == "ms") return 0.001;
  if (unit == "us" || unit == "\xC2\xB5s") return 0.000001;
  if (unit == "ns") return 0.000000001;
  return std::nullopt;
}

// A run of digits and dots as a decimal number: digits with at most one
// point and at least one digit ("1." and ".5" are numbers).
std::optional<double> decimal(std::string_view run) {
  std::size_t points = 0, digits = 0;
  for (char c : run) (c == '.' ? points : digits)++;
  if (points > 1 || digits == 0) return std::nullopt;
  std::string text(run);
  if (text.front() == '.') text.insert(text.begin(), '0');
  if (text.back() == '.') text.pop_back();
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Without an exponent, out of range means too many integer digits, or
    // a fraction too small for a double.
    const auto point = text.find('.');
    return text.substr(0, point).find_first_not_of('0') != std::string::npos ? HUGE_VAL : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

Result<Duration> parse_duration(std::string_view text) {
  const std::string_view input = trim_white_space(text);
  if (input.empty()) return fail("empty duration");
  if (input == "0") return Duration{};
  double sum = 0;
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t end = i;
    while (end < input.size() && is_number_char(input[end])) ++end;
    if (end == input.size()) return fail("missing unit in " + quote_text(input));
    if (end == i) return fail("invalid duration " + quote_text(input));
    const auto number = decimal(input.substr(i, end - i));
    if (!number) return fail("invalid number in " + quote_text(input));
    // The unit runs to the next digit or point; a blank after unit letters
    // ends it, so that "1h 30m" fails on the blank that starts a pair while
    // "1 h" names the unit " h".
    std::size_t unit_end = end;
    bool letters = false;
    while (unit_end < input.size() && !is_number_char(input[unit_end])) {
      std::size_t next = unit_end;
      const bool blank = is_white_space(next_code_point(input, next));
      if (blank && letters) break;
      letters = letters || !blank;
      unit_end = next;
    }
    const std::string_view unit = input.substr(end, unit_end - end);
    const auto factor = unit_factor(unit);
    if (!factor) return failf("unknown unit {} in {}", quote_text(unit), quote_text(input));
    sum += *number * *factor;
    i = unit_end;
  }
  if (!std::isfinite(sum) || sum > static_cast<double>(max_duration_seconds))
    return failf("duration {} exceeds 100 years", quote_text(input));
  double whole = std::floor(sum);
  double nanos = std::nearbyint((sum - whole) * 1e9);  // ties to even in the default rounding mode
  if (nanos >= 1e9) {
    whole += 1;
    nanos -= 1e9;
  }
  return Duration{static_cast<std::uint64_t>(whole), static_cast<std::uint32_t>(nanos)};
}

}  // namespace cv::core
