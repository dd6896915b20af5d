#include "cv-core/yaml_scalars.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <string>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::core {

namespace yaml_scalars_impl {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kMapTag = "tag:yaml.org,2002:map";
constexpr std::string_view kSeqTag = "tag:yaml.org,2002:seq";
constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";

constexpr const char* kUnsupportedTag = "unsupported tag";
constexpr const char* kTagMismatch = "the scalar does not match its tag";
constexpr const char* kInvalidNumber = "invalid number";

bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit_of_base(c, base)) return false;
  return true;
}

Json text_value(std::string_view s) { return Json(std::string(s)); }

// --- numbers -------------------------------------------------------------------

// A decimal text [-]digits[.digits][e[+-]digits] (digits may be missing on
// either side of the point, not on both) as the nearest double; past the
// range of doubles it is infinite or zero, as strtod has it.
double decimal_double(std::string_view text) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc::result_out_of_range) return value;
  // Decimal magnitude of the first significant digit decides the side.
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const bool negative = i == 1;
  std::int64_t magnitude = 0;
  bool seen_point = false;
  bool significant = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      seen_point = true;
      continue;
    }
    if (!significant && text[i] == '0') {
      if (seen_point) --magnitude;
      continue;
    }
    significant = true;
    if (!seen_point) ++magnitude;
  }
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    for (; i < text.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    if (exp_negative) exponent = -exponent;
  }
  const bool huge = significant && magnitude + exponent > 0;
  const double result = huge ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -result : result;
}

// An integer beyond 64 bits in base 2, 8 or 16 as the nearest double: its
// bits regrouped into hex digits, which from_chars rounds exactly.
double wide_power_of_two_double(std::string_view digits, int base) {
  std::string hex;
  if (base == 16) {
    hex.assign(digits);
  } else {
    const int width = base == 2 ? 1 : 3;
    std::string bits;
    for (char c : digits) {
      const int d = hex_digit_value(c);
      for (int b = width - 1; b >= 0; --b) bits.push_back((d >> b) & 1 ? '1' : '0');
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    for (std::size_t i = 0; i < bits.size(); i += 4) {
      const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
      hex.push_back("0123456789abcdef"[nibble]);
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return value;
}

// An integer as the JSON reader keeps one: not negative in uint64, negative
// in int64 ("-0" is 0), beyond both a wide integer (resolve_yaml_scalar
// makes it a double unless the caller keeps it).
Json integer_value(bool negative, std::string_view digits, int base) {
  std::uint64_t value = 0;
  bool wide = false;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(hex_digit_value(c));
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base)) {
      wide = true;
      break;
    }
    value = value * static_cast<std::uint64_t>(base) + d;
  }
  if (!wide) {
    if (!negative) return Json(value);
    if (value <= (std::uint64_t{1} << 63)) return Json(static_cast<std::int64_t>(0 - value));
    return wide_integer(-static_cast<double>(value));
  }
  double d = 0;
  if (base == 10) {
    d = decimal_double(digits);
  } else {
    d = wide_power_of_two_double(digits, base);
  }
  return wide_integer(negative ? -d : d);
}

// A scalar's value as a double (of a number or a wide integer).
double number_double(const Json& value) {
  return is_wide_integer(value) ? wide_integer_double(value) : value.get<double>();
}

Json float_value(double d) { return Json(d); }

// --- the YAML 1.2 core schema --------------------------------------------------

enum class Kind : std::uint8_t { Null, Bool, Int, Float, Str };

// [-+]?( "." digits | digits ("." digits*)? ) ([eE][-+]?digits)?, which is
// also yaml.v2's float pattern.
bool is_core_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++int_digits;
  std::size_t fraction_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++fraction_digits;
    if (int_digits == 0 && fraction_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

Json core_plain(std::string_view s, Kind& kind) {
  kind = Kind::Null;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Json();
  kind = Kind::Bool;
  if (s == "true" || s == "True" || s == "TRUE") return Json(true);
  if (s == "false" || s == "False" || s == "FALSE") return Json(false);
  kind = Kind::Int;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_digits(s.substr(2), 8))
    return integer_value(false, s.substr(2), 8);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_digits(s.substr(2), 16))
    return integer_value(false, s.substr(2), 16);
  const bool sign = s[0] == '+' || s[0] == '-';
  if (all_digits(s.substr(sign ? 1 : 0), 10)) return integer_value(s[0] == '-', s.substr(sign ? 1 : 0), 10);
  kind = Kind::Float;
  std::string_view unsigned_part = s.substr(sign ? 1 : 0);
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF")
    return float_value(s[0] == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity());
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return float_value(std::numeric_limits<double>::quiet_NaN());
  if (is_core_float(s)) return float_value(decimal_double(s.substr(s[0] == '+' ? 1 : 0)));
  kind = Kind::Str;
  return text_value(s);
}

Result<Json> resolve_core(const YamlScalar& scalar) {
  Kind kind = Kind::Str;
  if (scalar.tag.empty()) return scalar.plain ? core_plain(scalar.text, kind) : text_value(scalar.text);
  if (scalar.tag == "!" || scalar.tag == kStrTag) return text_value(scalar.text);
  const bool typed =
      scalar.tag == kNullTag || scalar.tag == kBoolTag || scalar.tag == kIntTag || scalar.tag == kFloatTag;
  if (!typed) return fail(kUnsupportedTag);
  Json value = core_plain(scalar.text, kind);
  if (scalar.tag == kNullTag && kind == Kind::Null) return value;
  if (scalar.tag == kBoolTag && kind == Kind::Bool) return value;
  if (scalar.tag == kIntTag && kind == Kind::Int) return value;
  if (scalar.tag == kFloatTag && kind == Kind::Float) return value;
  if (scalar.tag == kFloatTag && kind == Kind::Int) return Json(number_double(value));
  return fail(kTagMismatch);
}

// --- Puppet: Psych's scalar scanner --------------------------------------------
//
// Psych's patterns are Ruby regexes whose "^" and "$" anchor at every line;
// a plain scalar holds a line break only where it was folded over a blank
// line, and every such text takes the first branch below. Psych's patterns
// match only ASCII where it matters, so ASCII classes decide alike.

// [[:alpha:]_\s!@#$%^&*(){}<>|/\\~;=] of Psych's string test.
bool in_string_class(char c) {
  if (is_ascii_alpha(c)) return true;
  return std::string_view("_ \t\r\n\f\v!@#$%^&*(){}<>|/\\~;=").find(c) != std::string_view::npos;
}

bool in_number_start(char c) { return is_ascii_digit(c) || c == '.' || c == ':' || c == '-'; }

// Each line of the text (split at "\n"), with whether it is the last.
template <class Fn>
bool any_line(std::string_view s, Fn&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = s.find('\n', start);
    if (fn(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
           end == std::string_view::npos))
      return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool line_is_one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  return any_line(s, [&](std::string_view line, bool) {
    for (auto w : words)
      if (equals_ignoring_ascii_case(line, w)) return true;
    return false;
  });
}

// Ruby's String#to_i on a sexagesimal part: a sign, then digits with single
// underscores between them; stops at anything else. `end` is where it
// stopped.
std::string ruby_integer_prefix(std::string_view s, bool& negative, std::size_t& end) {
  std::size_t i = 0;
  negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;
  while (i < s.size()) {
    if (is_ascii_digit(s[i])) {
      digits.push_back(s[i++]);
    } else if (s[i] == '_' && !digits.empty() && i + 1 < s.size() && is_ascii_digit(s[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  end = i;
  return digits;
}

// Ruby's String#to_f on a sexagesimal part (its integer prefix, then a
// fraction when a digit follows the point), as a text for decimal_double.
std::string ruby_float_prefix(std::string_view s) {
  bool negative = false;
  std::size_t end = 0;
  std::string out = ruby_integer_prefix(s, negative, end);
  if (!out.empty() && end + 1 < s.size() && s[end] == '.' && is_ascii_digit(s[end + 1])) {
    bool unused = false;
    std::size_t unused_end = 0;
    out += '.';
    out += ruby_integer_prefix(s.substr(end + 1), unused, unused_end);
  }
  if (out.empty()) out.push_back('0');
  return negative ? "-" + out : out;
}

// ^[-+]?[0-9][0-9_]*(:[0-5]?[0-9]){1,2} followed by the end, or (with a
// fraction) by "." and [0-9_]* to the end.
bool is_sexagesimal(std::string_view s, bool fraction) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !is_ascii_digit(s[i])) return false;
  ++i;
  while (i < s.size() && (is_ascii_digit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (groups < 2 && i < s.size() && s[i] == ':') {
    if (i + 2 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '5' && is_ascii_digit(s[i + 2])) {
      i += 3;
    } else if (i + 1 < s.size() && is_ascii_digit(s[i + 1])) {
      i += 2;
    } else {
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (!fraction) return i == s.size();
  if (i >= s.size() || s[i] != '.') return false;
  for (++i; i < s.size(); ++i)
    if (!is_ascii_digit(s[i]) && s[i] != '_') return false;
  return true;
}

Json sexagesimal_value(std::string_view s, bool fraction) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = s.find(':', start);
    parts.push_back(s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Psych weighs part e by 60 ** |e - 2|, whatever the number of parts.
  static constexpr std::int64_t kWeights[] = {3600, 60, 1};
  if (fraction) {
    double sum = 0;
    for (std::size_t e = 0; e < parts.size(); ++e)
      sum += decimal_double(ruby_float_prefix(parts[e])) * static_cast<double>(kWeights[e]);
    return Json(sum);
  }
  // Ruby's integers have no bound; past 64 bits the sum is a wide integer,
  // as integer_value keeps one.
  __int128 sum = 0;
  double wide_sum = 0;
  bool wide = false;
  for (std::size_t e = 0; e < parts.size(); ++e) {
    bool negative = false;
    std::size_t end = 0;
    const std::string digits = ruby_integer_prefix(parts[e], negative, end);
    const double part = decimal_double(digits);
    wide_sum += (negative ? -part : part) * static_cast<double>(kWeights[e]);
    if (digits.size() > 30) {
      wide = true;
      continue;
    }
    __int128 v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    sum += (negative ? -v : v) * kWeights[e];
  }
  if (wide) return wide_integer(wide_sum);
  if (sum > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()) ||
      sum < static_cast<__int128>(std::numeric_limits<std::int64_t>::min()))
    return wide_integer(static_cast<double>(sum));
  if (sum >= 0) return Json(static_cast<std::uint64_t>(sum));
  return Json(static_cast<std::int64_t>(sum));
}

// ^[-+]?([0-9][0-9_,]*)?\.[0-9]*([eE][-+][0-9]+)?$
bool is_psych_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && is_ascii_digit(s[i]))
    while (i < s.size() && (is_ascii_digit(s[i]) || s[i] == '_' || s[i] == ',')) ++i;
  if (i >= s.size() || s[i] != '.') return false;
  ++i;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
    ++i;
    if (i >= s.size() || !is_ascii_digit(s[i])) return false;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  return i == s.size();
}

// Float(text.gsub(/[,_]|\.([Ee]|$)/, '\1')): separators go, a point before
// the exponent or at the end goes; Ruby then needs a digit before it.
Result<Json> psych_float(std::string_view s) {
  std::string cleaned;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',' || s[i] == '_') continue;
    if (s[i] == '.' && (i + 1 == s.size() || s[i + 1] == 'e' || s[i + 1] == 'E')) continue;
    if (s[i] == '+' && i == 0) continue;
    cleaned.push_back(s[i]);
  }
  const std::size_t mantissa_start = cleaned.starts_with('-') ? 1 : 0;
  if (mantissa_start >= cleaned.size() || !(is_ascii_digit(cleaned[mantissa_start]) || cleaned[mantissa_start] == '.'))
    return fail(kInvalidNumber);
  return Json(decimal_double(cleaned));
}

// The alternatives of Psych's INTEGER, then Ruby's Integer() of the text
// without "," and "_".
Result<std::optional<Json>> psych_integer(std::string_view s) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) ++i;
  const std::string_view body = s.substr(i);
  auto only = [](std::string_view text, int base) {
    for (char c : text)
      if (c != '_' && c != ',' && !is_digit_of_base(c, base)) return false;
    return !text.empty();
  };
  auto cleaned = [](std::string_view text) {
    std::string out;
    for (char c : text)
      if (c != '_' && c != ',') out.push_back(c);
    return out;
  };
  int base = 0;
  std::string_view digits;
  if (body.starts_with("0b") && only(body.substr(2), 2)) {
    base = 2;
    digits = body.substr(2);
  } else if (body.starts_with("0x") && only(body.substr(2), 16)) {
    base = 16;
    digits = body.substr(2);
  } else if (body.size() > 1 && body[0] == '0' && only(body.substr(1), 8)) {
    base = 8;
    digits = body.substr(1);
  } else if (body == "0") {
    return std::optional<Json>(Json(std::uint64_t{0}));
  } else if (!body.empty() && body[0] >= '1' && body[0] <= '9') {
    // [1-9](?:[0-9]|,[0-9]|_[0-9])*
    for (std::size_t k = 1; k < body.size(); ++k) {
      if (is_ascii_digit(body[k])) continue;
      if ((body[k] == ',' || body[k] == '_') && k + 1 < body.size() && is_ascii_digit(body[k + 1])) continue;
      return std::optional<Json>();
    }
    base = 10;
    digits = body;
  } else {
    return std::optional<Json>();
  }
  const std::string plain = cleaned(digits);
  if (plain.empty()) {
    // "0_" is Integer("0"); "0b_" and "0x_" are Integer("0b") and fail.
    if (base == 8) return std::optional<Json>(Json(std::uint64_t{0}));
    return fail(kInvalidNumber);
  }
  return std::optional<Json>(integer_value(negative, plain, base));
}

Result<Json> psych_tokenize(std::string_view s) {
  if (s.empty()) return Json();
  const bool multiline = s.find('\n') != std::string_view::npos;
  const bool string_branch =
      multiline || in_string_class(s[0]) || (!in_number_start(s[0]) && s.size() > 1 && in_string_class(s[1]));
  if (string_branch) {
    if (utf8_length(s) > 5) return text_value(s);
    // /^[^ytonf~]/i: a line start followed by any other character.
    for (std::size_t p = 0; p < s.size();) {
      if (std::string_view("ytonfYTONF~").find(s[p]) == std::string_view::npos) return text_value(s);
      const std::size_t nl = s.find('\n', p);
      if (nl == std::string_view::npos) break;
      p = nl + 1;
    }
    if (s == "~" || line_is_one_of(s, {"null"})) return Json();
    if (line_is_one_of(s, {"yes", "true", "on"})) return Json(true);
    if (line_is_one_of(s, {"no", "false", "off"})) return Json(false);
    return text_value(s);
  }
  // Dates, times and symbols (":name") stay text; none of them matches a
  // pattern below.
  if (equals_ignoring_ascii_case(s, ".inf") || equals_ignoring_ascii_case(s, "+.inf"))
    return Json(std::numeric_limits<double>::infinity());
  if (equals_ignoring_ascii_case(s, "-.inf")) return Json(-std::numeric_limits<double>::infinity());
  if (equals_ignoring_ascii_case(s, ".nan")) return Json(std::numeric_limits<double>::quiet_NaN());
  if (is_sexagesimal(s, false)) return sexagesimal_value(s, false);
  if (is_sexagesimal(s, true)) return sexagesimal_value(s, true);
  if (is_psych_float(s)) {
    if (s == "." || s == "+." || s == "-.") return text_value(s);
    return psych_float(s);
  }
  auto integer = psych_integer(s);
  if (!integer) return fail(integer.error());
  if (*integer) return std::move(**integer);
  return text_value(s);
}

// Ruby's Float() of a text: white space around, a sign, digits with single
// "_" between them, a fraction after a digit, an exponent.
Result<Json> ruby_float_of_text(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  std::string out;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out.push_back('-');
    ++i;
  }
  auto digits = [&](bool required) {
    const std::size_t before = out.size();
    while (i < s.size()) {
      if (is_ascii_digit(s[i])) {
        out.push_back(s[i++]);
      } else if (s[i] == '_' && out.size() > before && i + 1 < s.size() && is_ascii_digit(s[i + 1])) {
        ++i;
      } else {
        break;
      }
    }
    return !required || out.size() > before;
  };
  digits(false);
  const bool int_digits = !out.empty() && out != "-";
  if (i < s.size() && s[i] == '.') {
    out.push_back('.');
    ++i;
    if (!digits(true)) return fail(kTagMismatch);
  } else if (!int_digits) {
    return fail(kTagMismatch);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
    if (!digits(true)) return fail(kTagMismatch);
  }
  if (i != s.size()) return fail(kTagMismatch);
  return Json(decimal_double(out));
}

Result<Json> resolve_puppet(const YamlScalar& scalar) {
  // Psych keeps quoted and block scalars as written unless they carry a tag.
  if (scalar.tag.empty()) return scalar.plain ? psych_tokenize(scalar.text) : text_value(scalar.text);
  if (scalar.tag == kStrTag || scalar.tag == "!str" || scalar.tag == "!ruby/string") return text_value(scalar.text);
  if (scalar.tag == kFloatTag || scalar.tag == "!float") {
    auto value = psych_tokenize(scalar.text);
    if (!value) return value;
    if (value->is_number() || is_wide_integer(*value)) return Json(number_double(*value));
    if (value->is_string()) return ruby_float_of_text(value->get_ref<const std::string&>());
    return fail(kTagMismatch);
  }
  // Binary, Ruby classes and other classes Psych builds are no data.
  if (scalar.tag == kBinaryTag || scalar.tag == "!binary" || scalar.tag.starts_with("!ruby/") ||
      scalar.tag.starts_with("!str:") || scalar.tag == kMapTag || scalar.tag == kSeqTag)
    return fail(kUnsupportedTag);
  // Any other tag, the standard ones included, scans the text as untagged.
  return psych_tokenize(scalar.text);
}

// --- Beats: gopkg.in/yaml.v2 into an interface{} -----------------------------
//
// The Beats load their configuration with yaml.v2 (YAML 1.1 words, Go's
// number syntax). Its resolver looks at the first byte: a sign or a digit
// may be a number, "yYnNtTfFoO~" a word, "." a float; anything else is text.

constexpr std::string_view kTimestampTag = "tag:yaml.org,2002:timestamp";

enum class GoHint : std::uint8_t { None, Sign, Word, Point };

GoHint go_hint(std::string_view s) {
  if (s.empty()) return GoHint::Word;  // "" is null, in the word list
  const char c = s[0];
  if (c == '+' || c == '-' || is_ascii_digit(c)) return GoHint::Sign;
  if (c == '.') return GoHint::Point;
  if (std::string_view("yYnNtTfFoO~").find(c) != std::string_view::npos) return GoHint::Word;
  return GoHint::None;
}

// yaml.v2's table of words: YAML 1.1's booleans in three casings and y/n,
// null, and the float specials.
std::optional<std::pair<Kind, Json>> go_word(std::string_view s) {
  struct Word {
    std::string_view text;
    Kind kind;
    int value;  // 1 true, 0 false; for floats 1 inf, -1 -inf, 0 nan
  };
  static constexpr Word kWords[] = {
      {"y", Kind::Bool, 1},       {"Y", Kind::Bool, 1},       {"yes", Kind::Bool, 1},    {"Yes", Kind::Bool, 1},
      {"YES", Kind::Bool, 1},     {"true", Kind::Bool, 1},    {"True", Kind::Bool, 1},   {"TRUE", Kind::Bool, 1},
      {"on", Kind::Bool, 1},      {"On", Kind::Bool, 1},      {"ON", Kind::Bool, 1},     {"n", Kind::Bool, 0},
      {"N", Kind::Bool, 0},       {"no", Kind::Bool, 0},      {"No", Kind::Bool, 0},     {"NO", Kind::Bool, 0},
      {"false", Kind::Bool, 0},   {"False", Kind::Bool, 0},   {"FALSE", Kind::Bool, 0},  {"off", Kind::Bool, 0},
      {"Off", Kind::Bool, 0},     {"OFF", Kind::Bool, 0},     {"", Kind::Null, 0},       {"~", Kind::Null, 0},
      {"null", Kind::Null, 0},    {"Null", Kind::Null, 0},    {"NULL", Kind::Null, 0},   {".nan", Kind::Float, 0},
      {".NaN", Kind::Float, 0},   {".NAN", Kind::Float, 0},   {".inf", Kind::Float, 1},  {".Inf", Kind::Float, 1},
      {".INF", Kind::Float, 1},   {"+.inf", Kind::Float, 1},  {"+.Inf", Kind::Float, 1}, {"+.INF", Kind::Float, 1},
      {"-.inf", Kind::Float, -1}, {"-.Inf", Kind::Float, -1}, {"-.INF", Kind::Float, -1},
  };
  for (const Word& w : kWords) {
    if (w.text != s) continue;
    if (w.kind == Kind::Null) return std::pair{Kind::Null, Json()};
    if (w.kind == Kind::Bool) return std::pair{Kind::Bool, Json(w.value == 1)};
    const double inf = std::numeric_limits<double>::infinity();
    return std::pair{Kind::Float, Json(w.value == 0 ? std::numeric_limits<double>::quiet_NaN() : w.value * inf)};
  }
  return std::nullopt;
}

// Go's strconv.ParseUint(s, 0, 64) on a text without "_": "0b", "0o" and
// "0x" (either case) prefixes with at least one digit after them, a
// leading "0" for octal, else decimal. Nothing on a syntax error or past
// 64 bits.
std::optional<std::uint64_t> go_parse_uint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s[0] == '0') {
    const char prefix = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
    base = prefix == 'b' ? 2 : prefix == 'o' ? 8 : prefix == 'x' ? 16 : 8;
    s.remove_prefix(base == 8 && prefix != 'o' ? 1 : 2);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    if (!is_digit_of_base(c, base)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(hex_digit_value(c));
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base)) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + d;
  }
  return value;
}

// Go's strconv.ParseInt(s, 0, 64): a sign, then ParseUint's text, within
// int64. Kept as the JSON reader keeps integers.
std::optional<Json> go_parse_int(std::string_view s) {
  const bool negative = s.starts_with('-');
  if (s.starts_with('+') || negative) s.remove_prefix(1);
  const auto magnitude = go_parse_uint(s);
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  if (!magnitude || (!negative && *magnitude >= kCutoff) || (negative && *magnitude > kCutoff)) return std::nullopt;
  if (negative) return Json(static_cast<std::int64_t>(0 - *magnitude));
  return Json(*magnitude);
}

// Go's ParseFloat of a decimal text: past the range of doubles it fails
// (the scalar stays text); below it, it is zero.
std::optional<Json> go_parse_float(std::string_view s) {
  const double d = decimal_double(s.substr(s.starts_with('+') ? 1 : 0));
  if (std::isinf(d)) return std::nullopt;
  return Json(d);
}

// yaml.v2's resolve(): the kind and value of a scalar's text for an
// untagged plain scalar or one tagged !!bool, !!int, !!float or !!null.
std::pair<Kind, Json> go_resolve(std::string_view s) {
  const GoHint hint = go_hint(s);
  if (hint == GoHint::None) return {Kind::Str, text_value(s)};
  if (auto word = go_word(s)) return std::move(*word);
  if (hint == GoHint::Point) {
    // ParseFloat of the text as written: a "_" makes it text.
    if (is_core_float(s))
      if (auto value = go_parse_float(s)) return {Kind::Float, std::move(*value)};
  } else if (hint == GoHint::Sign) {
    // Dates come first in yaml.v2 and are strings in an interface{}; no
    // date is also a number, so they fall through to text here. "_" goes
    // anywhere in a number.
    std::string plain;
    for (char c : s)
      if (c != '_') plain.push_back(c);
    if (auto value = go_parse_int(plain)) return {Kind::Int, std::move(*value)};
    if (!plain.starts_with('+') && !plain.starts_with('-'))
      if (auto value = go_parse_uint(plain)) return {Kind::Int, Json(*value)};
    if (is_core_float(plain))
      if (auto value = go_parse_float(plain)) return {Kind::Float, std::move(*value)};
  }
  return {Kind::Str, text_value(s)};
}

Result<Json> resolve_beats(const YamlScalar& scalar) {
  if (scalar.tag.empty()) return scalar.plain ? go_resolve(scalar.text).second : text_value(scalar.text);
  if (scalar.tag == kStrTag) return text_value(scalar.text);
  // Binary and dates, which yaml.v2 decodes, are no settings any Beat
  // reads from its configuration.
  if (scalar.tag == kBinaryTag || scalar.tag == kTimestampTag) return fail(kUnsupportedTag);
  const bool typed =
      scalar.tag == kNullTag || scalar.tag == kBoolTag || scalar.tag == kIntTag || scalar.tag == kFloatTag;
  // Any other tag, "!" included, leaves the text as it is.
  if (!typed) return text_value(scalar.text);
  auto [kind, value] = go_resolve(scalar.text);
  if (scalar.tag == kNullTag && kind == Kind::Null) return std::move(value);
  if (scalar.tag == kBoolTag && kind == Kind::Bool) return std::move(value);
  if (scalar.tag == kIntTag && kind == Kind::Int) return std::move(value);
  if (scalar.tag == kFloatTag && kind == Kind::Float) return std::move(value);
  // An int64 becomes a float; yaml.v2 refuses a uint64 beyond it.
  if (scalar.tag == kFloatTag && kind == Kind::Int &&
      (value.is_number_integer() && !(value.is_number_unsigned() &&
                                       value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())))
    return Json(value.get<double>());
  return fail(kTagMismatch);
}

}  // namespace yaml_scalars_impl

Result<Json> resolve_yaml_scalar(const YamlScalar& scalar, YamlScalars rules, bool mark_wide_integers) {
  using namespace yaml_scalars_impl;
  auto value = rules == YamlScalars::Core     ? resolve_core(scalar)
               : rules == YamlScalars::Puppet ? resolve_puppet(scalar)
                                              : resolve_beats(scalar);
  if (value && !mark_wide_integers && is_wide_integer(*value)) *value = Json(wide_integer_double(*value));
  return value;
}

bool yaml_collection_tag_allowed(std::string_view tag, bool mapping, YamlScalars rules) {
  using namespace yaml_scalars_impl;
  if (tag.empty() || tag == "!" || tag == (mapping ? kMapTag : kSeqTag)) return true;
  if (rules == YamlScalars::Core) return false;
  // yaml.v2 reads a collection whatever its tag.
  if (rules == YamlScalars::Beats) return true;
  constexpr std::string_view kClassTags[] = {"!ruby/", "!map:", "!seq:", "!omap", "!set", "!str", "!binary", "!float"};
  for (auto prefix : kClassTags)
    if (tag.starts_with(prefix)) return false;
  return !tag.starts_with("tag:yaml.org,2002:");
}

}  // namespace cv::core
