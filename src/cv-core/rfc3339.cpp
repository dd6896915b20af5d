/*
 * Parses and formats RFC 3339 timestamps by hand. parse_rfc3339 walks the text with a Scanner that
 * consumes fixed-width digit groups and single separator characters. It then validates the
 * calendar fields and converts the civil date to days with days_from_civil. format_rfc3339_utc
 * splits seconds into days and time of day, and converts back with civil_from_days. Both day
 * conversions count in 400-year eras of 146097 days, with years starting in March so the leap day
 * falls at the end of a year.
 */
#include "cv-core/rfc3339.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::core {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Shifts January and February into the previous year, so each year runs March to February. For
  // example, 2024-02-29 is day (153*11+2)/5 + 29 - 1 = 365 of year 2023.
  y -= m <= 2;
  // Floors the division for negative years, so year -1 falls in era -1 rather than era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 yields 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t y;
  unsigned m, d;
};
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days so yoe stays within 0..399, even on an era's last day (doe
  // 146096).
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Computed months 1 and 2 belong to the following civil year, hence the +1.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Applies the Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

class Scanner {
 public:
  explicit Scanner(std::string_view t) : t_(t) {}
  // Exactly n digits.
  Result<unsigned> digits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
      // A short input is reported as premature end before any character check, so "2024-01-02"
      // fails at the missing time.
      if (i_ >= t_.size()) return fail("premature end of input");
      char c = t_[i_];
      if (c < '0' || c > '9') return fail("input contains invalid characters");
      v = v * 10 + static_cast<unsigned>(c - '0');
      ++i_;
    }
    return v;
  }
  Status expect(std::string_view any_of) {
    if (i_ >= t_.size()) return fail("premature end of input");
    if (any_of.find(t_[i_]) == std::string_view::npos) return fail("input contains invalid characters");
    ++i_;
    return {};
  }
  bool at(char c) const { return i_ < t_.size() && t_[i_] == c; }
  bool done() const { return i_ >= t_.size(); }
  // No bounds check is done here; callers test at, done or digit_next first.
  char next() { return t_[i_++]; }
  bool digit_next() const { return i_ < t_.size() && is_ascii_digit(t_[i_]); }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Scanner s(text);
  auto year = CV_TRY(s.digits(4));
  CV_TRY(s.expect("-"));
  auto month = CV_TRY(s.digits(2));
  CV_TRY(s.expect("-"));
  auto day = CV_TRY(s.digits(2));
  CV_TRY(s.expect("Tt "));
  auto hour = CV_TRY(s.digits(2));
  CV_TRY(s.expect(":"));
  auto minute = CV_TRY(s.digits(2));
  CV_TRY(s.expect(":"));
  auto second = CV_TRY(s.digits(2));
  std::uint32_t nanos = 0;
  if (s.at('.')) {
    s.next();
    // A dot needs at least one digit after it; "05.Z" fails with invalid characters.
    if (s.done()) return fail("premature end of input");
    if (!s.digit_next()) return fail("input contains invalid characters");
    int n = 0;
    while (s.digit_next()) {
      unsigned d = static_cast<unsigned>(s.next() - '0');
      // Digits beyond the ninth are consumed but dropped, which truncates rather than rounds.
      // Shorter fractions are scaled up below, so ".52" becomes 520000000.
      if (n < 9) nanos = nanos * 10 + d;
      ++n;
    }
    for (; n < 9; ++n) nanos *= 10;
  }
  if (s.done()) return fail("premature end of input");
  std::int32_t offset = 0;
  // After the seconds and optional fraction, a zone must follow. 'Z' or 'z' leaves the offset at
  // zero.
  char sign = s.next();
  if (sign == '+' || sign == '-') {
    auto oh = CV_TRY(s.digits(2));
    CV_TRY(s.expect(":"));
    auto om = CV_TRY(s.digits(2));
    if (oh > 23 || om > 59) return fail("input is out of range");
    // For example, "-08:00" gives -480 minutes.
    offset = static_cast<std::int32_t>(oh * 60 + om) * (sign == '-' ? -1 : 1);
  } else if (sign != 'Z' && sign != 'z') {
    return fail("input contains invalid characters");
  }
  if (!s.done()) return fail("trailing input");
  // The month is range-checked first, and short-circuiting keeps days_in_month's table index
  // within 1..12. Second 60 passes and, through plain arithmetic, lands on the next minute's first
  // second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return fail("input is out of range");
  std::int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // Subtracting the offset turns local time into UTC: 16:39:57-08:00 gains 480 minutes and becomes
  // 00:39:57 the next day.
  return DateTime{seconds - std::int64_t{offset} * 60, nanos, offset};
}

std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanos) {
  // Floors the division so negative instants fall on the day before and keep a non-negative
  // remainder. For example, -1 gives day -1 and rest 86399, which is 1969-12-31T23:59:59.
  std::int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
  std::int64_t rest = unix_seconds - days * 86400;
  Civil c = civil_from_days(days);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.y, c.m, c.d, rest / 3600, rest / 60 % 60,
                                rest % 60);
  // Chooses the shortest of 0, 3, 6 or 9 digits that shows the value exactly; 5000000 ns prints
  // ".005".
  if (nanos == 0) {
  } else if (nanos % 1000000 == 0) {
    out += fmt::format(".{:03}", nanos / 1000000);
  } else if (nanos % 1000 == 0) {
    out += fmt::format(".{:06}", nanos / 1000);
  } else {
    out += fmt::format(".{:09}", nanos);
  }
  out += 'Z';
  return out;
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  // The C++ remainder keeps the sign of ns, so -1 ns is renormalised to secs -1 with 999999999 ns.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  return format_rfc3339_utc(secs, static_cast<std::uint32_t>(frac));
}

}  // namespace cv::core
