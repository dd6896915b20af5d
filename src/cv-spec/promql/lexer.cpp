/*
 * Turns PromQL text into tokens on demand, one per call. lex skips whitespace and "#" comments,
 * then picks one of three modes from two flags that the tokens just read set and clear. Inside
 * {...} only label names, matchers, strings and commas are lexed. Inside [...] only numbers,
 * durations, one colon and "]" are lexed. Everywhere else the full set of operators, words,
 * numbers and strings is lexed. peek caches one token for next to hand over. The first failure
 * stores its message in error_, and every later call yields nothing.
 */
#include "cv-spec/promql/lexer.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::spec::promql {

namespace {

using core::is_ascii_digit;
// Words (identifiers, keywords) start with a letter or "_" and go on with
// those and digits.
bool is_word_start(char c) { return core::is_ascii_alpha(c) || c == '_'; }
bool is_word_char(char c) { return is_word_start(c) || is_ascii_digit(c); }
// Only these four ASCII characters count as space. A vertical tab or form feed reaches the
// unexpected-character error.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Keyword {
  std::string_view word;
  Tok kind;
};

// lex_word matches these ignoring ASCII case, taking the first match in this order. "end" maps to
// EndKw, which is distinct from End, the end of input.
constexpr std::array<Keyword, 32> keywords = {{
    {"and", Tok::And},
    {"or", Tok::Or},
    {"unless", Tok::Unless},
    {"atan2", Tok::Atan2},
    {"sum", Tok::Sum},
    {"avg", Tok::Avg},
    {"count", Tok::Count},
    {"min", Tok::Min},
    {"max", Tok::Max},
    {"group", Tok::Group},
    {"stddev", Tok::Stddev},
    {"stdvar", Tok::Stdvar},
    {"topk", Tok::Topk},
    {"bottomk", Tok::Bottomk},
    {"count_values", Tok::CountValues},
    {"quantile", Tok::Quantile},
    {"limitk", Tok::Limitk},
    {"limit_ratio", Tok::LimitRatio},
    {"offset", Tok::Offset},
    {"by", Tok::By},
    {"without", Tok::Without},
    {"on", Tok::On},
    {"ignoring", Tok::Ignoring},
    {"group_left", Tok::GroupLeft},
    {"group_right", Tok::GroupRight},
    {"bool", Tok::Bool},
    {"start", Tok::Start},
    {"end", Tok::EndKw},
    {"step", Tok::Step},
    {"range", Tok::Range},
    {"anchored", Tok::Anchored},
    {"smoothed", Tok::Smoothed},
}};


// A duration of units y, w, d, h, m, s, ms, each at most once and largest
// first, in seconds; the error text otherwise.
std::optional<double> parse_duration_seconds(std::string_view s, std::string& error) {
  // A bare "0" is the only duration accepted without a unit. Any other trailing digits without a
  // unit fail below.
  if (s == "0") return 0.0;
  struct Unit {
    std::string_view name;
    std::uint64_t nanos;
  };
  // Each unit in nanoseconds, with a year counted as 365 days. The index doubles as the rank for
  // the largest-first rule, and every unit is a whole number of milliseconds.
  static constexpr std::array<Unit, 7> units = {{
      {"y", 31536000000000000ULL},
      {"w", 604800000000000ULL},
      {"d", 86400000000000ULL},
      {"h", 3600000000000ULL},
      {"m", 60000000000ULL},
      {"s", 1000000000ULL},
      {"ms", 1000000ULL},
  }};
  const std::string_view original = s;
  std::uint64_t total = 0;
  std::size_t last_unit = 0;
  // The total must stay below 2^63 nanoseconds, so it fits a signed 64-bit count.
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  while (!s.empty()) {
    std::size_t i = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    // Up to 19 digits always fit in a uint64_t, so strtoull cannot overflow here.
    if (i == 0 || i > 19) {
      error = fmt::format("not a valid duration string: {}", core::quote_text(original));
      return std::nullopt;
    }
    const std::uint64_t v = std::strtoull(std::string(s.substr(0, i)).c_str(), nullptr, 10);
    s.remove_prefix(i);
    std::size_t j = 0;
    while (j < s.size() && !is_ascii_digit(s[j])) ++j;
    const std::string_view unit = s.substr(0, j);
    s.remove_prefix(j);
    std::size_t k = 0;
    while (k < units.size() && units[k].name != unit) ++k;
    // Digits with no unit after them, as at the end of "5m3", are refused.
    if (unit.empty()) {
      error = fmt::format("not a valid duration string: {}", core::quote_text(original));
      return std::nullopt;
    }
    if (k == units.size()) {
      error = fmt::format("unknown unit {} in duration {}", core::quote_text(unit), core::quote_text(original));
      return std::nullopt;
    }
    // last_unit is one more than the previous unit's index, and 0 before the first unit. A
    // repeated or larger unit fails here: in "1m1h", "m" sets last_unit to 5, and then "h" at
    // index 3 gives 4 ≤ 5, so the text is refused.
    if (k + 1 <= last_unit) {
      error = fmt::format("not a valid duration string: {}", core::quote_text(original));
      return std::nullopt;
    }
    last_unit = k + 1;
    // The first test keeps v times the unit from overflowing, and the second tests the running
    // total. For years, limit / nanos is 292, so "292y" passes and "293y" is out of range.
    if (v > limit / units[k].nanos || (total += v * units[k].nanos) >= limit) {
      error = "duration out of range";
      return std::nullopt;
    }
  }
  // The division to milliseconds is exact, because every unit is a whole number of milliseconds.
  // For example, "1s500ms" gives 1500000000 ns, then 1500 ms, then 1.5 seconds.
  return static_cast<double>(total / 1000000) / 1000.0;
}

// The value of a number token as the reference reader takes it: an integer
// in base 0 (0x hexadecimal, leading 0 octal) when it is one, else a float.
std::optional<double> number_value(std::string_view text) {
  // Any case is accepted, e.g. "Inf" or "NaN".
  if (core::equals_ignoring_ascii_case(text, "inf")) return HUGE_VAL;
  if (core::equals_ignoring_ascii_case(text, "nan")) return std::nan("");
  std::string digits;
  digits.reserve(text.size());
  // Underscores are dropped here. The lexer admits them only between two digits.
  for (char c : text)
    if (c != '_') digits += c;
  const bool hex = digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (hex) {
    // "0x" with no digits has no value.
    if (digits.size() == 2) return std::nullopt;
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str() + 2, nullptr, 16);
    // Hex values above the signed 64-bit maximum are refused, and the caller reports the error.
    if (errno == ERANGE || v > 0x7FFFFFFFFFFFFFFFULL) return std::nullopt;
    return static_cast<double>(v);
  }
  // A leading "0" followed only by octal digits is read in base 8, so "012" is 10. "0" alone, "09"
  // and "0.5" fall through to strtod.
  const bool octal = digits.size() > 1 && digits[0] == '0' &&
                     digits.find_first_not_of("01234567") == std::string::npos;
  if (octal) {
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 8);
    // An octal text beyond the signed 64-bit range is not returned here; it is read again below by
    // strtod as a decimal float.
    if (errno != ERANGE && v <= 0x7FFFFFFFFFFFFFFFULL) return static_cast<double>(v);
  }
  errno = 0;
  const double v = std::strtod(digits.c_str(), nullptr);
  // Only overflow to infinity is refused. An underflow that also sets ERANGE still returns its
  // tiny value.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

}  // namespace

// This relies on the order of Tok: every kind at or after And counts as a keyword.
bool is_keyword(Tok t) { return t >= Tok::And; }

bool is_aggregator(Tok t) { return t >= Tok::Sum && t <= Tok::LimitRatio; }

// Used in messages. Operators appear as their quoted text alone, while keywords and value tokens
// get a prefix naming their kind.
std::string describe(const Token& token) {
  switch (token.kind) {
    case Tok::End: return "end of input";
    case Tok::Number: return fmt::format("number {}", core::quote_text(token.text));
    case Tok::Duration: return fmt::format("duration {}", core::quote_text(token.text));
    case Tok::String: return fmt::format("string {}", core::quote_text(token.text));
    case Tok::Identifier:
    case Tok::MetricIdentifier: return fmt::format("identifier {}", core::quote_text(token.text));
    default: break;
  }
  if (is_keyword(token.kind)) return fmt::format("keyword {}", core::quote_text(token.text));
  return core::quote_text(token.text);
}

// Returns nullopt so callers can write return fail(...). Because lex checks error_ first, the
// lexer stays failed after this.
std::optional<Token> Lexer::fail(std::string message) {
  error_ = std::move(message);
  return std::nullopt;
}

Token Lexer::make(Tok kind, std::size_t start) {
  Token t;
  t.kind = kind;
  t.text = input_.substr(start, pos_ - start);
  return t;
}

// A failed lex is cached too, so repeated peeks do not lex again. next then hands over the cached
// result by move.
const std::optional<Token>& Lexer::peek() {
  if (!peeked_) {
    peeked_token_ = lex();
    peeked_ = true;
  }
  return peeked_token_;
}

std::optional<Token> Lexer::next() {
  if (peeked_) {
    peeked_ = false;
    return std::move(peeked_token_);
  }
  return lex();
}

// A "#" comment runs to the end of the line. The newline itself is consumed as space on the next
// pass.
void Lexer::skip_space_and_comments() {
  while (pos_ < input_.size()) {
    if (is_space(input_[pos_])) {
      ++pos_;
    } else if (input_[pos_] == '#') {
      while (pos_ < input_.size() && input_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

std::optional<Token> Lexer::lex() {
  if (!error_.empty()) return std::nullopt;
  skip_space_and_comments();
  // The mode is chosen after space is skipped, so whitespace and comments are allowed inside
  // braces and brackets too.
  if (brace_open_) return lex_inside_braces();
  if (bracket_open_) return lex_inside_brackets();
  return lex_statement();
}

std::optional<Token> Lexer::lex_statement() {
  const std::size_t start = pos_;
  // End carries empty text, and every further call at the end returns End again.
  if (pos_ >= input_.size()) return make(Tok::End, start);
  const char c = input_[pos_];
  // n is a one-character lookahead that is '\0' past the end. A real NUL byte in the input looks
  // the same.
  const char n = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
  const auto one = [&](Tok kind) {
    ++pos_;
    return make(kind, start);
  };
  const auto two = [&](Tok kind) {
    pos_ += 2;
    return make(kind, start);
  };
  switch (c) {
    case ',': return one(Tok::Comma);
    case '*': return one(Tok::Mul);
    case '/': return one(Tok::Div);
    case '%': return one(Tok::Mod);
    case '+': return one(Tok::Add);
    case '-': return one(Tok::Sub);
    case '^': return one(Tok::Pow);
    case '@': return one(Tok::At);
    case '(': return one(Tok::LeftParen);
    case ')': return one(Tok::RightParen);
    case '=':
      if (n == '=') return two(Tok::EqlC);
      // "=~" is only valid inside braces.
      if (n == '~') return fail("unexpected character after '=': '~'");
      return one(Tok::Eql);
    case '!':
      if (n == '=') return two(Tok::Neq);
      return fail(fmt::format("unexpected character after '!': {}",
                              n == '\0' ? std::string("end of input") : core::quote_char(static_cast<unsigned char>(n))));
    case '<': return n == '=' ? two(Tok::Lte) : one(Tok::Lss);
    case '>': return n == '=' ? two(Tok::Gte) : one(Tok::Gtr);
    case '"':
    case '\'':
    case '`': return lex_string(c);
    case '{':
      // From here until "}", lex_inside_braces handles all input.
      brace_open_ = true;
      return one(Tok::LeftBrace);
    case '[':
      bracket_open_ = true;
      // Reset on each "[", so every bracket admits exactly one colon, as in "[5m]" or "[5m:1m]".
      got_colon_ = false;
      return one(Tok::LeftBracket);
    default: break;
  }
  // ".5" starts a number, while a lone "." falls through to the error below.
  if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(n))) return lex_number_or_duration();
  // A word may start with ":", and any colon in it makes it a MetricIdentifier.
  if (is_word_start(c) || c == ':') return lex_word();
  std::size_t p = pos_;
  // next_code_point reads the whole UTF-8 character for the message. It works on a copy, so pos_
  // is left unchanged.
  return fail(fmt::format("unexpected character: {}", core::quote_char(core::next_code_point(input_, p))));
}

std::optional<Token> Lexer::lex_inside_braces() {
  const std::size_t start = pos_;
  if (pos_ >= input_.size()) return fail("unexpected end of input inside braces");
  const char c = input_[pos_];
  const char n = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
  // Words inside braces are always plain Identifiers, never keywords and never containing ":", so
  // "by" is a label name here.
  if (is_word_start(c)) {
    while (pos_ < input_.size() && is_word_char(input_[pos_])) ++pos_;
    return make(Tok::Identifier, start);
  }
  switch (c) {
    case ',': ++pos_; return make(Tok::Comma, start);
    case '"':
    case '\'':
    case '`': return lex_string(c);
    case '=':
      // "=~" is a regex match and "=" an equality. "==" lexes as two Eql tokens.
      pos_ += n == '~' ? 2 : 1;
      return make(n == '~' ? Tok::EqlRegex : Tok::Eql, start);
    case '!':
      if (n == '~' || n == '=') {
        pos_ += 2;
        return make(n == '~' ? Tok::NeqRegex : Tok::Neq, start);
      }
      return fail("unexpected character after '!' inside braces");
    case '}':
      ++pos_;
      brace_open_ = false;
      return make(Tok::RightBrace, start);
    default: break;
  }
  std::size_t p = pos_;
  return fail(fmt::format("unexpected character inside braces: {}", core::quote_char(core::next_code_point(input_, p))));
}

std::optional<Token> Lexer::lex_inside_brackets() {
  const std::size_t start = pos_;
  if (pos_ >= input_.size()) return fail("unexpected end of input in range or subquery");
  const char c = input_[pos_];
  const char n = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
  // Inside brackets only numbers and durations are lexed, so an identifier or sign reaches the
  // error below.
  if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(n))) return lex_number_or_duration();
  // A second colon in the same bracket reaches the error below.
  if (c == ':' && !got_colon_) {
    got_colon_ = true;
    ++pos_;
    return make(Tok::Colon, start);
  }
  if (c == ']') {
    ++pos_;
    bracket_open_ = false;
    return make(Tok::RightBracket, start);
  }
  std::size_t p = pos_;
  return fail(fmt::format("unexpected character in range or subquery: {}, expected a number or duration",
                          core::quote_char(core::next_code_point(input_, p))));
}

std::optional<Token> Lexer::lex_number_or_duration() {
  const std::size_t start = pos_;
  const auto at = [&](std::size_t i) { return i < input_.size() ? input_[i] : '\0'; };
  // A run of digits in which "_" may stand between two digits.
  const auto digit_run = [&](bool (*digit)(char32_t)) {
    const std::size_t from = pos_;
    while (digit(at(pos_)) || (at(pos_) == '_' && pos_ > from && digit(at(pos_ - 1)) && digit(at(pos_ + 1)))) ++pos_;
    return pos_ > from;
  };
  const auto bad = [&] {
    // The character that caused the error is included in the quoted text when one exists.
    if (pos_ < input_.size()) ++pos_;
    return fail(fmt::format("bad number or duration syntax: {}", core::quote_text(input_.substr(start, pos_ - start))));
  };
  bool plain_digits = true;
  if (at(pos_) == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X')) {
    pos_ += 2;
    // One underscore is allowed right after the prefix, as in "0x_1F".
    if (at(pos_) == '_') ++pos_;
    if (!digit_run(core::is_ascii_hex_digit)) return bad();
    // Something like "0x1g" or "0x1.5" is refused rather than split into two tokens.
    if (is_word_char(at(pos_)) || at(pos_) == '.') return bad();
    Token t = make(Tok::Number, start);
    const auto v = number_value(t.text);
    if (!v) return fail(fmt::format("error parsing number {}", core::quote_text(t.text)));
    t.number = *v;
    return t;
  }
  digit_run(is_ascii_digit);
  if (at(pos_) == '.') {
    plain_digits = false;
    ++pos_;
    digit_run(is_ascii_digit);
  }
  // An exponent counts only when digits follow it. In "1e" the "e" is left in place and then fails
  // as a duration unit.
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    const char after = at(pos_ + 1);
    const char after2 = at(pos_ + 2);
    if (is_ascii_digit(after) || ((after == '+' || after == '-') && is_ascii_digit(after2))) {
      plain_digits = false;
      pos_ += is_ascii_digit(after) ? 1 : 2;
      digit_run(is_ascii_digit);
    }
  }
  // Rejects a second point, as in "1.2.3".
  if (at(pos_) == '.') return bad();
  if (!is_word_char(at(pos_))) {
    Token t = make(Tok::Number, start);
    const auto v = number_value(t.text);
    if (!v) return fail(fmt::format("error parsing number {}: value out of range", core::quote_text(t.text)));
    t.number = *v;
    return t;
  }
  // Digits followed by a letter: a duration such as 1h30m, nothing else.
  if (!plain_digits || input_.substr(start, pos_ - start).find('_') != std::string_view::npos) return bad();
  // Accepts one letter from first, optionally followed by "s". "ms" passes this way, and so do
  // "hs" or "ss", which parse_duration_seconds later refuses as unknown units.
  const auto unit = [&](std::string_view first) {
    if (first.find(at(pos_)) == std::string_view::npos || at(pos_) == '\0') return false;
    ++pos_;
    if (at(pos_) == 's') ++pos_;
    return true;
  };
  if (!unit("smhdwy")) return bad();
  while (is_ascii_digit(at(pos_))) {
    while (is_ascii_digit(at(pos_))) ++pos_;
    // "y" is allowed only as the first unit, so "1d1y" is refused here.
    if (!unit("smhdw")) return bad();
  }
  // For example, "5min" fails here on the "i".
  if (is_word_char(at(pos_))) return bad();
  Token t = make(Tok::Duration, start);
  std::string error;
  // The order of units and the range are checked there, and the token's number is its length in
  // seconds.
  const auto seconds = parse_duration_seconds(t.text, error);
  if (!seconds) return fail(error);
  t.number = *seconds;
  return t;
}

// Appends the decoded escape to out. It returns false only after fail has recorded the message.
bool Lexer::read_escape(char quote, std::string& out) {
  // pos_ is just after the backslash.
  if (pos_ >= input_.size()) {
    fail("escape sequence not terminated");
    return false;
  }
  const char c = input_[pos_++];
  int digits = 0;
  unsigned base = 16;
  std::uint32_t max = 0x10FFFF;
  switch (c) {
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'v': out += '\v'; return true;
    case '\\': out += '\\'; return true;
    case 'x': digits = 2; max = 255; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default:
      // Only the quote that opened the string can be escaped, so \' inside "..." is an unknown
      // escape.
      if (c == quote) {
        out += c;
        return true;
      }
      if (c >= '0' && c <= '7') {
        // The first octal digit is read again as one of three, so "\101" gives 65. "\777" is 511,
        // above 255, and fails the range check below.
        --pos_;
        digits = 3;
        base = 8;
        max = 255;
        break;
      }
      {
        std::size_t p = pos_ - 1;
        fail(fmt::format("unknown escape sequence {}", core::quote_char(core::next_code_point(input_, p))));
      }
      return false;
  }
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    if (pos_ >= input_.size()) {
      fail("escape sequence not terminated");
      return false;
    }
    const char d = input_[pos_];
    const int digit = core::hex_digit_value(d);
    // A non-hex character maps to 16, which fails against either base. For octal, "8" also fails
    // because 8 ≥ 8.
    const unsigned dv = digit < 0 ? 16 : static_cast<unsigned>(digit);
    if (dv >= base) {
      std::size_t p = pos_;
      fail(fmt::format("illegal character {} in escape sequence", core::quote_char(core::next_code_point(input_, p))));
      return false;
    }
    v = v * base + dv;
    ++pos_;
  }
  // Values above the maximum are refused, and so are UTF-16 surrogates from 0xD800 to 0xDFFF.
  if (v > max || (v >= 0xD800 && v < 0xE000)) {
    fail("escape sequence is an invalid Unicode code point");
    return false;
  }
  // \x and octal escapes give a byte, \u and \U a character.
  if (max == 255) out += static_cast<char>(v);
  else core::append_code_point(out, v);
  return true;
}

std::optional<Token> Lexer::lex_string(char quote) {
  const std::size_t start = pos_++;
  std::string value;
  while (true) {
    // Backtick strings have no escapes and may span lines. The other two quote kinds end with an
    // error at a newline.
    if (pos_ >= input_.size()) return fail(quote == '`' ? "unterminated raw string" : "unterminated quoted string");
    const char c = input_[pos_];
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '\n' && quote != '`') return fail("unterminated quoted string");
    if (c == '\\' && quote != '`') {
      ++pos_;
      if (!read_escape(quote, value)) return std::nullopt;
      continue;
    }
    // A length of 0 means the bytes at pos_ are not valid UTF-8.
    const std::size_t n = core::utf8_sequence_length(input_, pos_);
    // U+FFFD is refused as well: the reference reader cannot tell it from a
    // broken sequence.
    if (n == 0 || input_.substr(pos_, n) == "\xEF\xBF\xBD") return fail("invalid UTF-8 rune");
    value.append(input_.substr(pos_, n));
    pos_ += n;
  }
  // The token text keeps the quotes and escapes as written, and value holds the decoded content.
  Token t = make(Tok::String, start);
  t.value = std::move(value);
  return t;
}

std::optional<Token> Lexer::lex_word() {
  const std::size_t start = pos_;
  while (pos_ < input_.size() && (is_word_char(input_[pos_]) || input_[pos_] == ':')) ++pos_;
  Token t = make(Tok::Identifier, start);
  // A name with a colon is never a keyword, inf or nan.
  if (t.text.find(':') != std::string_view::npos) {
    t.kind = Tok::MetricIdentifier;
    return t;
  }
  if (core::equals_ignoring_ascii_case(t.text, "inf") || core::equals_ignoring_ascii_case(t.text, "nan")) {
    t.kind = Tok::Number;
    // number_value always succeeds for these two words.
    t.number = *number_value(t.text);
    return t;
  }
  for (const auto& k : keywords)
    if (core::equals_ignoring_ascii_case(t.text, k.word)) {
      t.kind = k.kind;
      break;
    }
  return t;
}

}  // namespace cv::spec::promql
