/*
 * Turns raw command-line values into typed values held in std::any, or into a ValueError that says
 * why not. utf8_sequence is the single UTF-8 check used here: lossy_utf8 builds on it to show bad
 * bytes as U+FFFD, and scalars uses it to split text into code points for jaro_similarity. The
 * parser classes share the ValueParser interface and are made only through the factory functions
 * at the end. The stateless text, path, bool and unbounded i64 parsers are built once and shared;
 * every other factory call builds a new one.
 */
#include "cv-commands/cli/value_parser.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::commands::cli {

ValueParser::~ValueParser() = default;

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  // The lead byte fixes the length and the smallest code point allowed for it. For example, 0xC3
  // 0xA9 gives n = 2, cp = (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the result is 2.
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n;
  std::uint32_t min;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid.
  if (i + n > s.size()) return 0;
  // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for n = 2, 0x0F for n = 3, 0x07 for n
  // = 4.
  std::uint32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, UTF-16 surrogates and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::vector<std::u32string::value_type> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_sequence(s, i);
    // An invalid byte becomes one U+FFFD and moves on by a single byte, just as lossy_utf8 does.
    if (n == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    auto b = static_cast<unsigned char>(s[i]);
    // utf8_sequence returns only the length, so the code point is decoded again here from bytes
    // already checked.
    char32_t cp = n == 1 ? b : (b & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

class TextParser final : public ValueParser {
 public:
  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    if (!is_valid_utf8(raw)) return std::unexpected(ValueError{ValueError::Kind::InvalidUtf8, lossy_utf8(raw), {}});
    return std::any(std::string(raw));
  }
};

class PathParser final : public ValueParser {
 public:
  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    // Any bytes except an empty value are taken as given, with no UTF-8 check.
    if (raw.empty()) return std::unexpected(ValueError{ValueError::Kind::EmptyValue, {}, {}});
    return std::any(std::filesystem::path(std::string(raw)));
  }
};

class BoolParser final : public ValueParser {
 public:
  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    if (raw == "true") return std::any(true);
    if (raw == "false") return std::any(false);
    return std::unexpected(ValueError{ValueError::Kind::InvalidValue, lossy_utf8(raw), {}});
  }
  std::vector<PossibleValue> possible_values() const override { return {{"true", false}, {"false", false}}; }
};

class ListedTextParser final : public ValueParser {
 public:
  explicit ListedTextParser(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    if (!is_valid_utf8(raw)) return std::unexpected(ValueError{ValueError::Kind::InvalidUtf8, lossy_utf8(raw), {}});
    for (const auto& t : texts_)
      if (t == raw) return std::any(t);
    return std::unexpected(ValueError{ValueError::Kind::InvalidValue, std::string(raw), {}});
  }
  std::vector<PossibleValue> possible_values() const override {
    std::vector<PossibleValue> out;
    for (const auto& t : texts_) out.push_back({t, false});
    return out;
  }

 private:
  std::vector<std::string> texts_;
};

class NamesParser final : public ValueParser {
 public:
  // Only a view of `names` is kept, so the array must outlive the parser. A match passes its index
  // to `make`.
  NamesParser(std::span<const std::string_view> names, std::any (*make)(std::size_t)) : names_(names), make_(make) {}

  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    if (is_valid_utf8(raw))
      for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == raw) return make_(i);
    return std::unexpected(ValueError{ValueError::Kind::InvalidValue, lossy_utf8(raw), {}});
  }

  std::vector<PossibleValue> possible_values() const override {
    std::vector<PossibleValue> out;
    for (std::string_view n : names_) out.push_back({std::string(n), false});
    return out;
  }

 private:
  std::span<const std::string_view> names_;
  std::any (*make_)(std::size_t);
};

template <class T>
class RangeParser final : public ValueParser {
 public:
  // When `bounded` is false the range test is skipped. The shared i64 parser passes the full i64
  // range anyway.
  RangeParser(std::int64_t lo, std::int64_t hi, bool bounded) : lo_(lo), hi_(hi), bounded_(bounded) {}
  std::expected<std::any, ValueError> parse(std::string_view raw) const override {
    auto v = parse_ranged_integer(raw, lo_, hi_, bounded_);
    if (!v) return std::unexpected(std::move(v).error());
    // The value already lies within lo..hi, and the u32 and i32 factories take those bounds as
    // values of T.
    return std::any(static_cast<T>(*v));
  }

 private:
  std::int64_t lo_, hi_;
  bool bounded_;
};

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Each invalid byte grows to three output bytes, so the output can be longer than this
  // reservation.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  auto a = scalars(a_text);
  auto b = scalars(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  // The match window is max(len) / 2 - 1, floored at 0. For "martha" and "marhta" this gives 6 / 2
  // - 1 = 2.
  std::size_t window = std::max(a.size(), b.size()) / 2;
  window = window > 0 ? window - 1 : 0;
  std::vector<bool> a_used(a.size()), b_used(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t lo = i > window ? i - window : 0;
    std::size_t hi = std::min(b.size(), i + window + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      // Each scalar of `b` can be matched only once, and the first free equal one inside the
      // window is taken.
      if (!b_used[j] && a[i] == b[j]) {
        a_used[i] = b_used[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  std::size_t transpositions = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_used[i]) continue;
    while (!b_used[k]) ++k;
    if (a[i] != b[k]) ++transpositions;
    ++k;
  }
  double m = static_cast<double>(matches);
  // Transpositions count mismatched positions, and half of them count as swaps. For "martha" and
  // "marhta": 6 matches and 2 mismatches give (1 + 1 + 5/6) / 3 ≈ 0.944.
  return (m / a.size() + m / b.size() + (m - transpositions / 2.0) / m) / 3.0;
}

std::expected<std::int64_t, ValueError> parse_ranged_integer(std::string_view raw, std::int64_t lo, std::int64_t hi,
                                                             bool bounded) {
  if (!is_valid_utf8(raw)) return std::unexpected(ValueError{ValueError::Kind::InvalidUtf8, lossy_utf8(raw), {}});
  // By this point `raw` is valid UTF-8, so it is shown as given.
  auto fail = [&](std::string cause) {
    return std::unexpected(ValueError{ValueError::Kind::Validation, std::string(raw), std::move(cause)});
  };
  if (raw.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = raw;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A sign on its own, such as "-", is refused the same way as a stray character.
  if (digits.empty()) return fail("invalid digit found in string");
  for (char c : digits)
    if (!core::is_ascii_digit(c)) return fail("invalid digit found in string");
  // Accumulate towards the sign so that the most negative number fits.
  std::int64_t value = 0;
  for (char c : digits) {
    int d = c - '0';
    if (negative) {
      // Both tests run before the multiply, so `value` never overflows. "-9223372036854775808"
      // ends at exactly INT64_MIN.
      if (value < (INT64_MIN + d) / 10) return fail("number too small to fit in target type");
      value = value * 10 - d;
    } else {
      if (value > (INT64_MAX - d) / 10) return fail("number too large to fit in target type");
      value = value * 10 + d;
    }
  }
  // For example, the default u32 parser given "-1" fails with "-1 is not in 0..=4294967295".
  if (bounded && (value < lo || value > hi)) return fail(fmt::format("{} is not in {}..={}", value, lo, hi));
  return value;
}

// All callers share the same instance. These parsers hold no state.
ValueParserHandle text_parser() {
  static const ValueParserHandle p = std::make_shared<TextParser>();
  return p;
}
ValueParserHandle path_parser() {
  static const ValueParserHandle p = std::make_shared<PathParser>();
  return p;
}
ValueParserHandle bool_parser() {
  static const ValueParserHandle p = std::make_shared<BoolParser>();
  return p;
}
ValueParserHandle names_parser(std::span<const std::string_view> names, std::any (*make)(std::size_t index)) {
  return std::make_shared<NamesParser>(names, make);
}

ValueParserHandle listed_text_parser(std::vector<std::string> texts) {
  return std::make_shared<ListedTextParser>(std::move(texts));
}
// Bounds differ per call, so each call makes a new parser.
ValueParserHandle new_u32_range_parser(std::uint32_t lo, std::uint32_t hi) {
  return std::make_shared<RangeParser<std::uint32_t>>(lo, hi, true);
}
ValueParserHandle new_i32_range_parser(std::int32_t lo, std::int32_t hi) {
  return std::make_shared<RangeParser<std::int32_t>>(lo, hi, true);
}
ValueParserHandle new_i64_range_parser() {
  static const ValueParserHandle p = std::make_shared<RangeParser<std::int64_t>>(INT64_MIN, INT64_MAX, false);
  return p;
}

}  // namespace cv::commands::cli
