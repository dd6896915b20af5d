/*
 * Reads JSON text into Json values and gives typed readers the steps to walk it themselves.
 * JsonDomParser borrows a JsonReader and advances its cursor p_ between begin_ and end_; its
 * functions return false with err set at the first error. JsonReader's methods each build a
 * short-lived parser over the same cursor, so a caller can mix peek, next_element, next_key,
 * colon, value and skip on one text. Nesting is counted down in depth_left_ by enter. read_json
 * parses one whole value and allows only white space after it. Errors carry a message, a line, a
 * column and a byte offset.
 */
#include "cv-core/json_read.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::core {

namespace {

// The EOF messages must keep their "EOF " prefix: make_error knows them by it and puts their
// offset at the text's length.
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

bool is_eof_message(std::string_view message) { return message.starts_with("EOF "); }

// Only the four white space bytes of JSON count here; a form feed or vertical tab is an error
// wherever a value or separator is expected.
inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Whether the bytes are valid UTF-8; only called when a byte above 0x7F was seen.
bool valid_utf8(std::string_view text) {
  // Steps over ASCII bytes singly and over every other sequence by the length utf8_sequence_length
  // reports, a length of 0 marking the text invalid.
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string JsonReadError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

// The parser proper. Its functions return false with err set; the positions
// follow the reader's rule: an error "at" a byte it consumed names that byte,
// a peeked error names the next byte (or the end of the text).
class JsonDomParser {
 public:
  explicit JsonDomParser(JsonReader& r) : r_(r) {}

  // Set by the function that returned false; the public wrappers move it into their result.
  JsonReadError err;

  // --- errors ----------------------------------------------------------------
  JsonReadError make_error(const char* message, std::size_t index) const {
    // index: bytes up to the error point; column counts them on its line.
    const char* b = r_.begin_;
    const char* at = b + index;
    const void* nl = nullptr;
    // Scans back from the error point for the last newline before it; the line starts one byte
    // after it. Example: in "[1,\n x]" an error peeked at `x` has index 6 and finds the newline at
    // 3. The line therefore starts at 4, the line number is 2 and the column is 6 - 4 = 2, the
    // `x`'s place on its line.
    for (const char* q = at; q > b; --q)
      if (q[-1] == '\n') {
        nl = q - 1;
        break;
      }
    std::size_t start = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1 : 0;
    // Lines are counted from the start of the text only when an error is made, so parsing itself
    // never tracks them.
    std::size_t lines = 1;
    for (const char* q = b; q < b + start; ++q) lines += (*q == '\n');
    JsonReadError e;
    e.message = message;
    e.line = lines;
    e.column = index - start;
    std::size_t len = static_cast<std::size_t>(r_.end_ - b);
    // The offset is 0-based, index - 1: the consumed byte for fail, the next byte for peek_fail.
    // EOF errors put it at the text's length instead.
    e.offset = is_eof_message(message) ? len : (index == 0 ? 0 : index - 1);
    return e;
  }
  bool fail(const char* message) {  // at the last consumed byte
    err = make_error(message, static_cast<std::size_t>(r_.p_ - r_.begin_));
    return false;
  }
  bool peek_fail(const char* message) {  // at the next byte
    std::size_t len = static_cast<std::size_t>(r_.end_ - r_.begin_);
    // One past what is consumed names the byte p_ points at, clamped to the length when p_ is
    // already at the end.
    std::size_t i = static_cast<std::size_t>(r_.p_ - r_.begin_) + 1;
    err = make_error(message, i < len ? i : len);
    return false;
  }

  // --- white space -------------------------------------------------------------
  // The next byte after white space, or -1 at the end.
  int skip_ws() {
    // Works on local copies of the pointers and writes p_ back once; the byte is returned as
    // unsigned so no byte can equal -1.
    const char* p = r_.p_;
    const char* e = r_.end_;
    while (p != e && is_ws(static_cast<unsigned char>(*p))) ++p;
    r_.p_ = p;
    return p == e ? -1 : static_cast<unsigned char>(*p);
  }

  // --- literals ----------------------------------------------------------------
  bool ident(const char* rest) {  // the first letter already consumed
    // Each expected letter is consumed before it is compared, so a mismatch names the wrong byte;
    // "nul" at the end of the text fails with kEofValue.
    for (const char* c = rest; *c; ++c) {
      if (r_.p_ == r_.end_) return fail(kEofValue);
      char got = *r_.p_++;
      if (got != *c) return fail(kExpectedIdent);
    }
    return true;
  }

  // --- strings -----------------------------------------------------------------
  bool hex4(std::uint32_t& out) {
    // With fewer than four bytes left the cursor jumps to the end and the error is EOF, even if a
    // byte among them is not a hex digit.
    if (r_.end_ - r_.p_ < 4) {
      r_.p_ = r_.end_;
      return fail(kEofString);
    }
    // The error stands at the first byte that is not a hex digit.
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int v = hex_digit_value(static_cast<unsigned char>(*r_.p_++));
      if (v < 0) return fail(kInvalidEscape);
      // Four digits fold into 16 bits, e.g. "00e9" gives 0xE9.
      out = out << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
  }

  bool escape(std::string& out) {  // after the backslash
    if (r_.p_ == r_.end_) return fail(kEofString);
    char c = *r_.p_++;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail(kInvalidEscape);
    }
    std::uint32_t n = 0;
    if (!hex4(n)) return false;
    // A trailing surrogate may only follow a leading one; code units outside D800-DFFF are
    // appended as they are.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail(kLoneSurrogate);
    if (n < 0xD800 || n > 0xDBFF) {
      append_code_point(out, static_cast<char32_t>(n));
      return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (char want : {'\\', 'u'}) {
      if (r_.p_ == r_.end_) return fail(kEofString);
      // The byte that is not `\` or `u` is consumed, so the error names it.
      if (*r_.p_++ != want) return fail(kEndOfHexEscape);
    }
    std::uint32_t n2 = 0;
    if (!hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate);
    append_code_point(out, static_cast<char32_t>((((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000));
    return true;
  }

  // After the opening quote.
  bool string(std::string& out) {
    const char* p = r_.p_;
    const char* e = r_.end_;
    const char* start = p;
    // high collects the OR of every byte copied raw, so its top bit is set only if some byte was
    // not ASCII. Only then is the finished string checked for UTF-8.
    unsigned char high = 0;
    // Fast path: no escape at all, one assignment.
    for (;;) {
      if (p == e) {
        r_.p_ = p;
        return fail(kEofString);
      }
      auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out.assign(start, p);
        r_.p_ = p + 1;
        // Validation runs after the closing quote is consumed, so an invalid UTF-8 error names the
        // quote, not the bad byte.
        return !(high & 0x80) || valid_utf8(out) || fail(kInvalidCodePoint);
      }
      if (c == '\\' || c < 0x20) break;
      high |= c;
      ++p;
    }
    // At the first escape or control byte the text so far is kept, and the slower loop appends
    // each run between escapes.
    out.assign(start, p);
    start = p;
    for (;;) {
      if (p == e) {
        r_.p_ = p;
        return fail(kEofString);
      }
      auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out.append(start, p);
        r_.p_ = p + 1;
        return !(high & 0x80) || valid_utf8(out) || fail(kInvalidCodePoint);
      }
      if (c == '\\') {
        out.append(start, p);
        r_.p_ = p + 1;
        if (!escape(out)) return false;
        p = start = r_.p_;
        continue;
      }
      if (c < 0x20) {
        r_.p_ = p + 1;
        // The control byte is consumed first, so the error names it.
        return fail(kControlCharacter);
      }
      high |= c;
      ++p;
    }
  }

  // --- numbers -----------------------------------------------------------------
  // At the first digit; `start` is where the number began (its "-" included).
  bool number(Json& out, bool negative, const char* start) {
    const char* e = r_.end_;
    if (r_.p_ == e) return fail(kEofValue);
    auto c = static_cast<unsigned char>(*r_.p_++);
    std::uint64_t significand = 0;
    bool is_float = false;
    int int_digits = 0;  // digits of the integer part from the first non-zero one
    if (c == '0') {
      // A leading zero followed by a digit, as in "01", fails at the second digit.
      if (r_.p_ != e && is_ascii_digit(*r_.p_)) return peek_fail(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
      significand = c - '0';
      int_digits = 1;
      while (r_.p_ != e && is_ascii_digit(*r_.p_)) {
        std::uint64_t digit = static_cast<unsigned char>(*r_.p_) - '0';
        // Digits stop adding to significand once the next one would pass 2^64 - 1.
        // 18446744073709551615 fits; 18446744073709551616 goes on as a float of integer digits.
        if (!is_float && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) is_float = true;
        if (!is_float) significand = significand * 10 + digit;
        ++int_digits;
        ++r_.p_;
      }
    } else {
      return fail(kInvalidNumber);
    }
    int leading_fraction_zeros = 0;
    // nonzero tells whether any non-zero digit has been seen; zeros after the point and before the
    // first such digit are counted for the magnitude estimate below.
    bool nonzero = significand != 0 || is_float;
    if (r_.p_ != e && *r_.p_ == '.') {
      is_float = true;
      ++r_.p_;
      const char* digits = r_.p_;
      while (r_.p_ != e && is_ascii_digit(*r_.p_)) {
        if (!nonzero) {
          if (*r_.p_ == '0') ++leading_fraction_zeros;
          else nonzero = true;
        }
        ++r_.p_;
      }
      // The point needs a digit after it: "1." at the end is an EOF error, and "1.x" is an invalid
      // number at the `x`.
      if (r_.p_ == digits) return peek_fail(r_.p_ == e ? kEofValue : kInvalidNumber);
    }
    std::int64_t exponent = 0;
    if (r_.p_ != e && (*r_.p_ == 'e' || *r_.p_ == 'E')) {
      is_float = true;
      ++r_.p_;
      bool exp_negative = false;
      if (r_.p_ != e && (*r_.p_ == '+' || *r_.p_ == '-')) exp_negative = *r_.p_++ == '-';
      if (r_.p_ == e) return fail(kEofValue);
      auto d = static_cast<unsigned char>(*r_.p_++);
      // The exponent's first byte is consumed before the check, so the error names it.
      if (d < '0' || d > '9') return fail(kInvalidNumber);
      std::int64_t exp = d - '0';
      bool overflow = false;
      while (r_.p_ != e && is_ascii_digit(*r_.p_)) {
        ++r_.p_;
        if (overflow) continue;
        exp = exp * 10 + (r_.p_[-1] - '0');
        // Past the int32 range the digits are still consumed but no longer added. For example,
        // 1e9999999999 fails at the digit that crosses the range, while 0e9999999999 and
        // 1e-9999999999 read as zero.
        if (exp > std::numeric_limits<std::int32_t>::max()) {
          // A huge exponent: infinity is an error, zero is zero.
          if (nonzero && !exp_negative) return fail(kNumberOutOfRange);
          overflow = true;
        }
      }
      if (overflow) {
        out = negative ? -0.0 : 0.0;
        return true;
      }
      exponent = exp_negative ? -exp : exp;
    }
    if (!is_float) {
      if (!negative) {
        out = significand;
      } else if (significand == 0 && r_.negative_zero_float_) {
        out = -0.0;
      } else if (significand <= (std::uint64_t{1} << 63)) {
        out = static_cast<std::int64_t>(0 - significand);
      } else if (r_.mark_wide_integers_) {
        out = wide_integer(-static_cast<double>(significand));
      } else {
        out = -static_cast<double>(significand);
      }
      return true;
    }
    // Digits alone that did not fit 64 bits.
    const bool wide = r_.mark_wide_integers_ && int_digits > 0 &&
                      std::none_of(start, r_.p_, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    // from_chars re-reads the whole text from start, sign included. wide is true only for an
    // integer, digits with no point or exponent, that did not fit 64 bits.
    double value = 0;
    auto [ptr, ec] = std::from_chars(start, r_.p_, value);
    if (ec == std::errc::result_out_of_range) {
      // Too large is an error; too small rounds to zero.
      std::int64_t magnitude = int_digits > 0 ? exponent + int_digits : exponent - leading_fraction_zeros;
      if (magnitude > 0) return fail(kNumberOutOfRange);
      out = negative ? -0.0 : 0.0;
      return true;
    }
    // Anything from_chars rejected or did not consume is an invalid number.
    if (ec != std::errc() || ptr != r_.p_) return fail(kInvalidNumber);
    out = wide ? wide_integer(value) : Json(value);
    return true;
  }

  // --- values passed over ------------------------------------------------------
  // A value a typed reader does not want is only scanned: its syntax is
  // checked, but not its nesting depth, the range of its numbers, the
  // pairing of its surrogate escapes or the UTF-8 of its strings; errors
  // stand where serde_json's ignore_value puts them. Iterative: no depth
  // of nesting reaches the call stack.
  bool skip_string() {  // after the opening quote
    for (;;) {
      while (r_.p_ != r_.end_) {
        auto c = static_cast<unsigned char>(*r_.p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++r_.p_;
      }
      if (r_.p_ == r_.end_) return fail(kEofString);
      char c = *r_.p_;
      if (c == '"') {
        ++r_.p_;
        return true;
      }
      if (c != '\\') return fail(kControlCharacter);  // not consumed
      ++r_.p_;
      if (r_.p_ == r_.end_) return fail(kEofString);
      switch (*r_.p_++) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': {
          std::uint32_t unused = 0;
          if (!hex4(unused)) return false;
          break;
        }
        default: return fail(kInvalidEscape);
      }
    }
  }

  bool skip_digits() {
    while (r_.p_ != r_.end_ && is_ascii_digit(*r_.p_)) ++r_.p_;
    return true;
  }
  // Unlike number(), the end of the text right after the `e` or its sign is kInvalidNumber, not an
  // EOF error.
  bool skip_exponent() {  // at the "e"
    ++r_.p_;
    if (r_.p_ != r_.end_ && (*r_.p_ == '+' || *r_.p_ == '-')) ++r_.p_;
    if (r_.p_ == r_.end_) return fail(kInvalidNumber);
    if (*r_.p_ < '0' || *r_.p_ > '9') {
      ++r_.p_;
      return fail(kInvalidNumber);
    }
    return skip_digits();
  }
  // After a `-`, a byte that is not a digit is consumed before failing, so the error names it.
  bool skip_number() {  // after a "-", or at the first digit
    if (r_.p_ == r_.end_) return fail(kInvalidNumber);
    char c = *r_.p_;
    if (c < '0' || c > '9') {
      ++r_.p_;
      return fail(kInvalidNumber);
    }
    ++r_.p_;
    if (c == '0') {
      if (r_.p_ != r_.end_ && is_ascii_digit(*r_.p_)) return peek_fail(kInvalidNumber);
    } else {
      skip_digits();
    }
    if (r_.p_ != r_.end_ && *r_.p_ == '.') {
      ++r_.p_;
      if (r_.p_ == r_.end_ || *r_.p_ < '0' || *r_.p_ > '9') return peek_fail(kInvalidNumber);
      skip_digits();
    }
    if (r_.p_ != r_.end_ && (*r_.p_ == 'e' || *r_.p_ == 'E')) return skip_exponent();
    return true;
  }

  bool skip_value() {
    // outer is the stack of brackets still open above frame, so depth costs heap memory, not
    // stack.
    std::vector<char> outer;  // the enclosing brackets of `frame`
    for (;;) {
      char frame = 0;
      int c = skip_ws();
      switch (c) {
        case -1: return peek_fail(kEofValue);
        case 'n': ++r_.p_; if (!ident("ull")) return false; break;
        case 't': ++r_.p_; if (!ident("rue")) return false; break;
        case 'f': ++r_.p_; if (!ident("alse")) return false; break;
        case '-': ++r_.p_; if (!skip_number()) return false; break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          if (!skip_number()) return false;
          break;
        case '"': ++r_.p_; if (!skip_string()) return false; break;
        case '[': case '{': frame = static_cast<char>(c); ++r_.p_; break;
        default: return peek_fail(kExpectedValue);
      }
      // accept_comma is true after a complete value and false right after an opening bracket,
      // where only a closing bracket or the first element or key may come.
      bool accept_comma = frame == 0;
      if (frame == 0) {
        if (outer.empty()) return true;
        frame = outer.back();
        outer.pop_back();
      }
      // Closing brackets, then the separator before the next element.
      for (;;) {
        // Each closing bracket completes a value inside the frame above it, so after popping, a
        // comma or another closing bracket is accepted. Example: [1,{"a":2}] reads `[`, `1`, the
        // comma, `{` with key "a" and its colon, and `2`, then closes `}` and `]` in this loop.
        c = skip_ws();
        if (c == ',' && accept_comma) {
          ++r_.p_;
          break;
        }
        if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
          ++r_.p_;
          if (outer.empty()) return true;
          frame = outer.back();
          outer.pop_back();
          accept_comma = true;
          continue;
        }
        if (c == -1) return peek_fail(frame == '[' ? kEofList : kEofObject);
        if (accept_comma) return peek_fail(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
        // Just after an opening bracket, anything else is left for the next turn to read as the
        // first element; a stray comma after `[` fails there as kExpectedValue.
        break;
      }
      if (frame == '{') {
        c = skip_ws();
        if (c == -1) return peek_fail(kEofObject);
        if (c != '"') return peek_fail(kKeyMustBeString);
        ++r_.p_;
        if (!skip_string()) return false;
        c = skip_ws();
        if (c == -1) return peek_fail(kEofObject);
        if (c != ':') return peek_fail(kExpectedColon);
        ++r_.p_;
      }
      // The frame is pushed before its next element is read, so a scalar element pops it again.
      outer.push_back(frame);
    }
  }

  // --- values ------------------------------------------------------------------
  bool enter() {
    // depth_left_ starts at depth_limit + 1. With a limit of 2, the third nested bracket takes it
    // to zero and fails, naming that bracket.
    if (--r_.depth_left_ == 0) return peek_fail(kRecursionLimit);
    ++r_.p_;
    return true;
  }

  // One value into out; with Build false the value is only checked (the
  // same rules, the same errors) and nothing is kept.
  template <bool Build = true>
  bool value(Json& out) {
    int c = skip_ws();
    switch (c) {
      case -1: return peek_fail(kEofValue);
      case 'n':
        ++r_.p_;
        // The literal is stored before the rest of its word is checked, so on failure out may
        // already hold it.
        if (Build) out = nullptr;
        return ident("ull");
      case 't':
        ++r_.p_;
        if (Build) out = true;
        return ident("rue");
      case 'f':
        ++r_.p_;
        if (Build) out = false;
        return ident("alse");
      case '-': {
        const char* start = r_.p_++;
        if (Build) return number(out, true, start);
        // Unbuilt numbers are still parsed into a temporary, so their range errors match a built
        // read.
        Json n;
        return number(n, true, start);
      }
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        if (Build) return number(out, false, r_.p_);
        Json n;
        return number(n, false, r_.p_);
      }
      case '"':
        ++r_.p_;
        // Unbuilt strings go to scratch_, so escapes and UTF-8 are still checked.
        if (!Build) return string(scratch_);
        // out becomes an empty string first, and string() writes its storage in place.
        out = Json::value_t::string;
        return string(out.get_ref<std::string&>());
      case '[': return array<Build>(out);
      case '{': return object<Build>(out);
      default: return peek_fail(kExpectedValue);
    }
  }

  template <bool Build>
  bool array(Json& out) {
    if (!enter()) return false;
    Json::array_t* items = nullptr;
    if (Build) {
      out = Json::value_t::array;
      items = &out.get_ref<Json::array_t&>();
    }
    bool first = true;
    for (;;) {
      int c = skip_ws();
      if (c == -1) return peek_fail(kEofList);
      if (c == ']') break;
      if (!first) {
        if (c != ',') return peek_fail(kExpectedListCommaOrEnd);
        ++r_.p_;
        c = skip_ws();
        // A `]` right after a comma is a trailing comma; the comma has already been consumed, so
        // the error names the `]`.
        if (c == ']') return peek_fail(kTrailingComma);
        if (c == -1) return peek_fail(kEofValue);
      }
      first = false;
      if (Build) {
        // The element is appended as null and filled in place, so no value is moved; on failure a
        // partial element stays in the list.
        items->emplace_back();
        if (!value<true>(items->back())) return false;
      } else if (!value<false>(out)) {
        return false;
      }
    }
    ++r_.p_;
    // leave is reached only after the closing bracket, pairing with enter.
    r_.leave();
    return true;
  }

  template <bool Build>
  bool object(Json& out) {
    if (!enter()) return false;
    Json::object_t* members = nullptr;
    if (Build) {
      out = Json::value_t::object;
      members = &out.get_ref<Json::object_t&>();
    }
    bool first = true;
    // key is reused: string() assigns, so the moved-from text of the last key is overwritten.
    std::string key;
    for (;;) {
      int c = skip_ws();
      if (c == -1) return peek_fail(kEofObject);
      if (c == '}') break;
      if (!first) {
        if (c != ',') return peek_fail(kExpectedObjectCommaOrEnd);
        ++r_.p_;
        c = skip_ws();
        if (c == '}') return peek_fail(kTrailingComma);
        if (c == -1) return peek_fail(kEofValue);
      }
      first = false;
      if (c != '"') return peek_fail(kKeyMustBeString);
      ++r_.p_;
      if (!string(Build ? key : scratch_)) return false;
      c = skip_ws();
      if (c != ':') return peek_fail(c == -1 ? kEofObject : kExpectedColon);
      ++r_.p_;
      if (!Build) {
        if (!value<false>(out)) return false;
        continue;
      }
      // Servers mostly send keys in order: then the member goes at the end
      // in constant time. A repeated key keeps its place; the later value wins.
      Json::object_t::iterator it;
      // E.g. keys "a", "b", "c" each go after the last member with a hint, while "b" then "a"
      // sends "a" through the ordinary lookup.
      if (members->empty() || members->rbegin()->first < key)
        it = members->emplace_hint(members->end(), std::move(key), nullptr);
      else
        it = members->try_emplace(std::move(key)).first;
      if (!value<true>(it->second)) return false;
    }
    ++r_.p_;
    r_.leave();
    return true;
  }

 private:
  JsonReader& r_;
  std::string scratch_;  // texts that are checked, not kept
};

// --- JsonReader ------------------------------------------------------------------

JsonReader::JsonReader(std::string_view text, JsonReadOptions options)
    : begin_(text.data()),
      p_(text.data()),
      end_(text.data() + text.size()),
      depth_left_(options.depth_limit + 1),
      negative_zero_float_(options.negative_zero_float),
      mark_wide_integers_(options.mark_wide_integers) {}

// Moves p_ past white space but leaves the byte itself unconsumed.
std::optional<unsigned char> JsonReader::peek() {
  int c = JsonDomParser(*this).skip_ws();
  if (c < 0) return std::nullopt;
  return static_cast<unsigned char>(c);
}

JsonReadError JsonReader::error(std::string message) const {
  JsonDomParser parser(const_cast<JsonReader&>(*this));
  // make_error gets an empty message so that no caller text starting with "EOF " moves the offset;
  // the real message is set afterwards.
  JsonReadError e = parser.make_error("", offset());
  e.message = std::move(message);
  e.offset = offset() == 0 ? 0 : offset() - 1;
  return e;
}

JsonReadError JsonReader::peek_error(std::string message) const {
  JsonDomParser parser(const_cast<JsonReader&>(*this));
  std::size_t len = static_cast<std::size_t>(end_ - begin_);
  std::size_t i = offset() + 1;
  JsonReadError e = parser.make_error("", i < len ? i : len);
  e.message = std::move(message);
  // Here the offset is offset() itself, one past the one error() gives.
  e.offset = offset();
  return e;
}

JsonReadResult<void> JsonReader::value(Json& out) {
  JsonDomParser parser(*this);
  if (!parser.value(out)) return std::unexpected(std::move(parser.err));
  return {};
}

JsonReadResult<void> JsonReader::skip() {
  JsonDomParser parser(*this);
  if (!parser.skip_value()) return std::unexpected(std::move(parser.err));
  return {};
}

JsonReadResult<void> JsonReader::string(std::string& out) {
  JsonDomParser parser(*this);
  // Called with p_ at the opening quote, which is stepped over without a check.
  ++p_;
  if (!parser.string(out)) return std::unexpected(std::move(parser.err));
  return {};
}

JsonReadResult<void> JsonReader::ident(std::string_view word) {
  JsonDomParser parser(*this);
  // The first letter is taken as already matched; the rest is copied to get the NUL-terminated
  // text ident() walks.
  std::string rest(word.substr(1));
  ++p_;
  if (!parser.ident(rest.c_str())) return std::unexpected(std::move(parser.err));
  return {};
}

JsonReadResult<void> JsonReader::enter() {
  JsonDomParser parser(*this);
  if (!parser.enter()) return std::unexpected(std::move(parser.err));
  return {};
}

JsonReadResult<bool> JsonReader::next_element(bool& first) {
  JsonDomParser parser(*this);
  int c = parser.skip_ws();
  if (c == -1) return std::unexpected(peek_error(kEofList));
  // `]` ends the list without being consumed. first turns false after the first element, so later
  // calls require a comma.
  if (c == ']') return false;
  if (!first) {
    if (c != ',') return std::unexpected(peek_error(kExpectedListCommaOrEnd));
    ++p_;
    c = parser.skip_ws();
    if (c == ']') return std::unexpected(peek_error(kTrailingComma));
    if (c == -1) return std::unexpected(peek_error(kEofValue));
  }
  first = false;
  return true;
}

JsonReadResult<bool> JsonReader::next_key(bool& first, std::string& key) {
  JsonDomParser parser(*this);
  int c = parser.skip_ws();
  if (c == -1) return std::unexpected(peek_error(kEofObject));
  if (c == '}') return false;
  if (!first) {
    if (c != ',') return std::unexpected(peek_error(kExpectedObjectCommaOrEnd));
    ++p_;
    c = parser.skip_ws();
    if (c == '}') return std::unexpected(peek_error(kTrailingComma));
    if (c == -1) return std::unexpected(peek_error(kEofValue));
  }
  first = false;
  // The key is read here; its colon is not consumed.
  if (c != '"') return std::unexpected(peek_error(kKeyMustBeString));
  ++p_;
  if (!parser.string(key)) return std::unexpected(std::move(parser.err));
  return true;
}

JsonReadResult<void> JsonReader::colon() {
  auto c = peek();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c != ':') return std::unexpected(peek_error(kExpectedColon));
  ++p_;
  return {};
}

JsonReadResult<void> JsonReader::end_array() {
  auto c = peek();
  if (!c) return std::unexpected(peek_error(kEofList));
  if (*c == ']') {
    ++p_;
    return {};
  }
  // When the list goes on past what was read, a `,` followed by `]` is a trailing comma. Anything
  // else is trailing characters, named at the byte after the comma and its white space.
  if (*c == ',') {
    ++p_;
    auto next = peek();
    return std::unexpected(peek_error(next == ']' ? kTrailingComma : kTrailingCharacters));
  }
  return std::unexpected(peek_error(kTrailingCharacters));
}

JsonReadResult<void> JsonReader::end_object() {
  auto c = peek();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c == '}') {
    ++p_;
    return {};
  }
  // Any `,` here is a trailing comma, whatever follows it.
  return std::unexpected(peek_error(*c == ',' ? kTrailingComma : kTrailingCharacters));
}

JsonReadResult<void> JsonReader::finish() {
  // Any byte but white space after the value is an error.
  if (peek()) return std::unexpected(peek_error(kTrailingCharacters));
  return {};
}

// --- whole documents ---------------------------------------------------------------

JsonReadResult<Json> read_json(std::string_view text) { return read_json(text, {}); }

JsonReadResult<Json> read_json(std::string_view text, const JsonReadOptions& options) {
  JsonReader reader(text, options);
  JsonDomParser parser(reader);
  Json out;
  if (!parser.value(out)) return std::unexpected(std::move(parser.err));
  // Only white space may follow the one value: "1 2" fails at the `2`.
  if (parser.skip_ws() != -1) {
    parser.peek_fail(kTrailingCharacters);
    return std::unexpected(std::move(parser.err));
  }
  return out;
}

Result<Json> parse_json(std::string_view text) {
  auto value = read_json(text);
  // The error is flattened into its text, the message with its line and column.
  if (!value) return fail(value.error().text());
  return std::move(*value);
}

}  // namespace cv::core
