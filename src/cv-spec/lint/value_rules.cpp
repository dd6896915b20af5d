/*
 * These predicates decide whether spec text is a well-formed value: slugs and names, label names
 * and values, DNS labels and names, object keys, quantities, extensible attribute names and IPv4
 * networks. Each is a pure function of its input with no shared state. Quantities split off
 * trailing letters as a unit suffix. The number part goes to read_decimal, which keeps only sign,
 * nonzero-ness and decimal magnitude, and negatives go to rounds_below_zero. An IPv4 network
 * splits at its first slash into address and prefix checks.
 */
#include "cv-spec/lint/value_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::spec {

namespace {

// The number part of a quantity: optional sign, digits with an optional
// fraction (at least one digit in all), then an optional exponent.
struct DecimalNumber {
  // Set from the sign character before any digit is read, so it may be set even when parsing then
  // fails.
  bool negative = false;
  // True when any digit of the integer or fraction part is not '0'. So "-0.000e5" stays false.
  bool nonzero = false;
  // Decimal exponent of the leading significant digit (0.d x 10^magnitude),
  // saturated; only meaningful when nonzero.
  std::int64_t magnitude = 0;
};

// The whole text must be a number. Returning true fills nonzero and magnitude, while a false
// return may leave out partly written, and callers then ignore it.
bool read_decimal(std::string_view text, DecimalNumber& out) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  std::size_t digits = 0;
  // This counts the digits before the first nonzero one. In "0.05" it is 1 integer digit plus 1
  // fraction digit, which gives 2.
  std::int64_t leading = 0;  // position of the first nonzero digit relative to the point
  bool seen_nonzero = false;
  std::int64_t integer_digits = 0;
  while (i < text.size() && core::is_ascii_digit(text[i])) {
    if (!seen_nonzero && text[i] != '0') {
      seen_nonzero = true;
      leading = integer_digits;
    }
    ++integer_digits;
    ++digits;
    ++i;
  }
  std::int64_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && core::is_ascii_digit(text[i])) {
      if (!seen_nonzero && text[i] != '0') {
        seen_nonzero = true;
        leading = integer_digits + fraction_digits;
      }
      ++fraction_digits;
      ++digits;
      ++i;
    }
  }
  // Text with no digit, such as "", "+", "." or "e5", is rejected, while ".5" and "5." pass.
  if (digits == 0) return false;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    if (i == text.size() || !core::is_ascii_digit(text[i])) return false;
    for (; i < text.size() && core::is_ascii_digit(text[i]); ++i) {
      // Capping at 10^9 keeps the loop reading every digit without overflowing int64, and still
      // leaves a magnitude large enough to decide overflow.
      exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Any character left after the number, such as a second '.', rejects the whole text.
  if (i != text.size()) return false;
  out.nonzero = seen_nonzero;
  // Magnitude is integer digits minus leading plus exponent. "120" gives 3 - 0 + 0 = 3
  // (0.12×10^3), "0.05" gives 1 - 2 = -1 (0.5×10^-1), and "1.5e2" gives 1 - 0 + 2 = 3.
  out.magnitude = integer_digits - leading + exponent;
  return true;
}

// Whether a negative decimal still reads as a number below zero once rounded
// to a double: values too small for a double round to -0, which is not.
bool rounds_below_zero(std::string_view text, const DecimalNumber& number) {
  // Zero in any spelling, including "-0" and "-0.0e9", is never below zero, so it passes as a
  // quantity.
  if (!number.nonzero) return false;
  double value = 0;
  // Only negative numbers are passed in, so the text starts with '-', which from_chars accepts.
  // The whole text was already checked by read_decimal.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // When the text is out of range, magnitude decides. "-1e400" (magnitude 401) is too large and
  // counts as below zero, while "-1e-400" (magnitude -399) is too small and does not.
  if (result.ec == std::errc::result_out_of_range) return number.magnitude > 0;  // -inf, or -0 on underflow
  // In range, the double's sign decides, so "-0.5" is below zero. Any other parse error is also
  // counted as below zero.
  return result.ec != std::errc() || value < 0;
}

bool is_ipv4_address(std::string_view text) {
  if (text.size() > 15) return false;
  int pieces = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty piece rejects texts like "1..2.3", a trailing dot and "". Each piece holds one to
    // three digits.
    if (piece.empty() || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), core::is_ascii_digit)) return false;
    // A leading zero such as "01" is rejected, while a lone "0" passes.
    if (piece.size() > 1 && piece[0] == '0') return false;
    int value = 0;
    for (char c : piece) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++pieces;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Exactly four pieces are needed, so "1.2.3" and "1.1.1.1.1" fail even though each of their
  // pieces is valid.
  return pieces == 4;
}

// Accepts an optional '+' and any number of leading zeros, so "+8", "00" and "032" pass. What is
// left after the zeros must be at most two digits with a value of 32 or less.
bool is_prefix_length(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), core::is_ascii_digit)) return false;
  const auto significant = text.find_first_not_of('0');
  // All zeros, as in "0" or "000", is prefix length 0.
  if (significant == std::string_view::npos) return true;
  text.remove_prefix(significant);
  if (text.size() > 2) return false;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value <= 32;
}

}  // namespace

// A slug is 1 to 63 characters of [a-z0-9-] whose first character is not '-'. A trailing hyphen is
// allowed.
bool is_team_slug(std::string_view text) {
  if (text.empty() || text.size() > 63 || !core::is_ascii_lower_or_digit(text.front())) return false;
  for (char c : text)
    if (!core::is_ascii_lower_or_digit(c) && c != '-') return false;
  return true;
}

bool is_valid_label_value(std::string_view text) {
  // Length is counted in UTF-8 code points, not bytes, so 256 multi-byte characters still pass.
  // Any control code point fails, including U+0085.
  return core::utf8_length(text) <= 256 && !core::has_control_code_point(text);
}

// Underscore is always allowed, and hyphen only when the flag is set. Empty text is never a word.
bool is_lower_word(std::string_view text, bool hyphen) {
  if (text.empty()) return false;
  for (char c : text)
    if (!core::is_ascii_lower_or_digit(c) && c != '_' && !(hyphen && c == '-')) return false;
  return true;
}

bool is_lower_identifier(std::string_view text) {
  // Size is checked first, and is_lower_word rejects empty text before front() is read. The first
  // character must be a lowercase letter, so "9x" and "_x" fail.
  return text.size() <= 63 && is_lower_word(text, false) && core::is_ascii_lower(text.front());
}

// Both letter cases are allowed. A leading "__" is rejected, but a single "_" passes, so "__meta",
// "9lives" and "a-b" fail.
bool is_label_name(std::string_view text) {
  if (text.empty() || text.starts_with("__")) return false;
  if (!core::is_ascii_alpha(text.front()) && text.front() != '_') return false;
  for (char c : text)
    if (!core::is_ascii_alpha(c) && !core::is_ascii_digit(c) && c != '_') return false;
  return true;
}

// max is the caller's length limit. Only lowercase letters, digits and inner hyphens are allowed.
bool is_dns_label(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  if (text.front() == '-' || text.back() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return core::is_ascii_lower(c) || core::is_ascii_digit(c) || c == '-'; });
}

bool is_dns_name(std::string_view text) {
  // 253 caps the whole name. Empty text, a leading or trailing dot, or ".." yields an empty label,
  // which fails.
  if (text.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    if (!is_dns_label(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start), 63)) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool is_object_key(std::string_view text) {
  // "." and ".." are rejected outright, but longer runs of dots such as "..." pass the character
  // rule. Letters of both cases are allowed.
  if (text.empty() || text.size() > 253 || text == "." || text == "..") return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return core::is_ascii_alpha(c) || core::is_ascii_digit(c) || c == '-' || c == '.' || c == '_'; });
}

// The suffix is the run of trailing letters. "1.5Gi" splits into "1.5" and "Gi", and "5e" into "5"
// and "e", which then fails as an unknown suffix. "1e5" has no suffix.
bool is_quantity(std::string_view text) {
  std::size_t split = text.size();
  while (split > 0 && core::is_ascii_alpha(text[split - 1])) --split;
  if (split == 0) return false;  // empty, or letters only
  const auto number = text.substr(0, split);
  const auto suffix = text.substr(split);
  DecimalNumber decimal;
  if (!read_decimal(number, decimal)) return false;
  // A negative quantity is allowed only when it rounds to a double that is not below zero. So "-0"
  // and "-1e-400" pass, but "-1" fails.
  if (decimal.negative && rounds_below_zero(number, decimal)) return false;
  if (suffix.empty()) return true;
  // Two-letter suffixes are case-sensitive, so "ki" fails while "Ki" passes.
  if (suffix.size() == 2) return suffix == "Ki" || suffix == "Mi" || suffix == "Gi" || suffix == "Ti";
  // A one-letter suffix must be one of k, m, M, G or T, matched case-sensitively.
  if (suffix.size() == 1) return suffix.find_first_of("kmMGT") == 0;
  return false;
}

bool is_valid_extensible_attribute_name(std::string_view text) {
  // 1 to 128 bytes, with none of '=', '~', ',' or '&' and no control code point.
  return !text.empty() && text.size() <= 128 && text.find_first_of("=~,&") == std::string_view::npos &&
         !core::has_control_code_point(text);
}

bool is_ipv4_network(std::string_view text) {
  // The split is at the first slash, so a second slash ends up in the prefix and fails the digit
  // check there.
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return is_ipv4_address(text.substr(0, slash)) && is_prefix_length(text.substr(slash + 1));
}

}  // namespace cv::spec
