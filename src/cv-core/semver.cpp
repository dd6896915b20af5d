/*
 * Parses strict semantic versions and comma-separated version requirements with one cursor over
 * the text, and orders versions by precedence. read_version and read_comparator consume from the
 * Cursor in grammar order, and the public parsers then require the whole text to be used. Errors
 * name the part being read and the offending character. version_text_less falls back to byte order
 * when text does not parse or precedence ties.
 */
#include "cv-core/semver.hpp"

#include <algorithm>

#include "cv-core/text.hpp"

namespace cv::core {

namespace {

bool is_identifier_char(char c) {
  return is_ascii_alnum(c) || c == '-';
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  // Returning '\0' past the end lets the digit and identifier loops stop without their own bounds
  // checks.
  char peek() const { return done() ? '\0' : text_[pos_]; }
  bool take(char c) {
    // The done() test keeps take('\0') from succeeding at the end of input.
    if (peek() != c || done()) return false;
    ++pos_;
    return true;
  }
  void skip_spaces() {
    while (!done() && peek() == ' ') ++pos_;
  }
  std::unexpected<Error> unexpected(std::string_view what) const {
    if (done()) return failf("unexpected end of input while parsing {}", what);
    std::size_t at = pos_;
    // The full code point is decoded, so a multi-byte character such as 'é' is quoted whole.
    return failf("unexpected character {} while parsing {}", quote_char(next_code_point(text_, at)), what);
  }

  Result<std::uint64_t> number(std::string_view what) {
    if (!is_ascii_digit(peek())) return unexpected(what);
    const std::size_t start = pos_;
    std::uint64_t n = 0;
    while (is_ascii_digit(peek())) {
      const auto d = static_cast<std::uint64_t>(peek() - '0');
      // The check runs before multiplying. At n = 1844674407370955161, a digit 5 gives exactly
      // UINT64_MAX and passes. A digit 6 makes (UINT64_MAX - 6) / 10 = 1844674407370955160, which
      // is smaller than n, so it fails.
      if (n > (UINT64_MAX - d) / 10) return failf("value of {} exceeds the largest number", what);
      n = n * 10 + d;
      ++pos_;
    }
    // Checked after the digits are read, so a lone "0" passes and "01" fails.
    if (text_[start] == '0' && pos_ - start > 1) return failf("invalid leading zero in {}", what);
    return n;
  }

  // Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading
  // zeros when `numeric_rule`.
  Result<std::string> identifiers(std::string_view what, bool numeric_rule) {
    const std::size_t start = pos_;
    while (true) {
      const std::size_t from = pos_;
      bool all_digits = true;
      while (is_identifier_char(peek())) {
        all_digits = all_digits && is_ascii_digit(peek());
        ++pos_;
      }
      if (pos_ == from) return failf("empty identifier segment in {}", what);
      // Only all-digit segments longer than one character are checked, so "0A" in a pre-release
      // and "007" in build metadata pass.
      if (numeric_rule && all_digits && pos_ - from > 1 && text_[from] == '0')
        return failf("invalid leading zero in {}", what);
      if (!take('.')) break;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

Result<SemVersion> read_version(Cursor& c) {
  SemVersion v;
  v.major = CV_TRY(c.number("major version number"));
  if (!c.take('.')) return c.unexpected("major version number");
  v.minor = CV_TRY(c.number("minor version number"));
  if (!c.take('.')) return c.unexpected("minor version number");
  v.patch = CV_TRY(c.number("patch version number"));
  if (c.take('-')) v.pre = CV_TRY(c.identifiers("pre-release identifier", true));
  if (c.take('+')) v.build = CV_TRY(c.identifiers("build metadata", false));
  return v;
}

bool take_wildcard(Cursor& c) { return c.take('*') || c.take('x') || c.take('X'); }

Result<VersionComparator> read_comparator(Cursor& c) {
  VersionComparator out;
  bool has_op = true;
  if (c.take('>')) out.op = c.take('=') ? VersionOp::GreaterEq : VersionOp::Greater;
  else if (c.take('<')) out.op = c.take('=') ? VersionOp::LessEq : VersionOp::Less;
  else if (c.take('=')) out.op = VersionOp::Exact;
  else if (c.take('~')) out.op = VersionOp::Tilde;
  else if (c.take('^')) out.op = VersionOp::Caret;
  else has_op = false;
  // Spaces may sit between the operator and the version, as in "> 1".
  c.skip_spaces();
  if (take_wildcard(c)) {
    if (has_op) return fail("a wildcard cannot follow an operator");
    out.op = VersionOp::Wildcard;
    return out;
  }
  // Without an operator, op keeps the struct's Caret default, so a bare "1.2" reads as ^1.2.
  out.major = CV_TRY(c.number("major version number"));
  bool wildcard = false;
  const char* parts[] = {"minor version number", "patch version number"};
  std::optional<std::uint64_t>* slots[] = {&out.minor, &out.patch};
  // At most minor and patch are read; once a wildcard appears no number may follow it, so "1.*.3"
  // fails.
  for (int i = 0; i < 2 && c.take('.'); ++i) {
    if (take_wildcard(c)) {
      wildcard = true;
    } else if (wildcard) {
      return failf("unexpected number after a wildcard in {}", parts[i]);
    } else {
      *slots[i] = CV_TRY(c.number(parts[i]));
    }
  }
  // "1.*" alone is a wildcard comparator; after an operator (">=1.*") the
  // wildcard parts are simply left out.
  if (wildcard && !has_op) out.op = VersionOp::Wildcard;
  if (c.take('-')) {
    // A pre-release is allowed only when patch was given as a number, which rejects "1.2-rc" and
    // "1.*-rc".
    if (!out.patch) return fail("a pre-release needs a full version");
    out.pre = CV_TRY(c.identifiers("pre-release identifier", true));
  }
  if (c.take('+')) {
    if (wildcard) return fail("build metadata cannot follow a wildcard");
    // Build metadata is checked for form and then discarded; the comparator has no field for it.
    CV_TRY(c.identifiers("build metadata", false));
  }
  return out;
}

}  // namespace

Result<SemVersion> parse_semver(std::string_view text) {
  Cursor c(text);
  SemVersion v = CV_TRY(read_version(c));
  if (!c.done()) return c.unexpected("the end of the version");
  return v;
}

Result<VersionRequirement> parse_version_requirement(std::string_view text) {
  Cursor c(text);
  VersionRequirement req;
  c.skip_spaces();
  while (true) {
    req.comparators.push_back(CV_TRY(read_comparator(c)));
    c.skip_spaces();
    if (c.done()) break;
    if (!c.take(',')) return c.unexpected("a comparator");
    c.skip_spaces();
  }
  const bool has_star = std::any_of(req.comparators.begin(), req.comparators.end(),
                                    [](const VersionComparator& k) { return !k.major; });
  if (has_star && req.comparators.size() > 1) return fail("a wildcard * must be the only comparator");
  return req;
}

namespace {

std::vector<std::string_view> pre_identifiers(std::string_view pre) {
  std::vector<std::string_view> out;
  while (!pre.empty()) {
    auto dot = pre.find('.');
    out.push_back(pre.substr(0, dot));
    pre = dot == std::string_view::npos ? std::string_view() : pre.substr(dot + 1);
  }
  return out;
}

bool numeric_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int semver_precedence(const SemVersion& a, const SemVersion& b) {
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A pre-release ranks below its release.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  auto x = pre_identifiers(a.pre), y = pre_identifiers(b.pre);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    bool xn = numeric_identifier(x[i]), yn = numeric_identifier(y[i]);
    int c = 0;
    // Parsed numeric identifiers carry no leading zeros, so the shorter one is the smaller number:
    // "2" ranks below "11" on length before any bytes are compared.
    if (xn && yn) c = x[i].size() != y[i].size() ? three_way(x[i].size(), y[i].size()) : three_way(x[i], y[i]);
    else if (xn != yn) c = xn ? -1 : 1;
    else c = three_way(x[i], y[i]);
    if (c) return c;
  }
  // When all shared identifiers match, the longer list ranks higher: "alpha" is below "alpha.1".
  return three_way(x.size(), y.size());
}

bool version_text_less(std::string_view a, std::string_view b) {
  auto x = parse_semver(a), y = parse_semver(b);
  if (x && y) {
    if (int c = semver_precedence(*x, *y)) return c < 0;
  } else if (x || y) {
    // Exactly one side parsed, and a is less only when b is the semantic version.
    return y.has_value();
  }
  // Equal precedence, as with "1.0.0+a" and "1.0.0+b", or two unparsable texts, fall back to byte
  // order so the order stays total.
  return a < b;
}

}  // namespace cv::core
