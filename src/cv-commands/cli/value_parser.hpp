// Value parsers of the command-line engine: each turns one raw value (bytes as
// the operating system gave them) into a typed value, or says why not. The
// engine renders the refusal into the user's error message.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/utf8.hpp"

namespace cv::commands::cli {

struct PossibleValue {
  std::string name;
  bool hidden = false;
};

/// Why a value was refused; the engine adds the argument and the usage.
struct ValueError {
  enum class Kind : std::uint8_t {
    InvalidValue,  // not one of the possible values (they are listed)
    Validation,    // "invalid value '{}' for '{}': {cause}"
    InvalidUtf8,
    EmptyValue,
  };
  Kind kind = Kind::InvalidValue;
  std::string value;  // as shown to the user (invalid UTF-8 replaced)
  std::string cause;  // Validation only
};

class ValueParser {
 public:
  virtual ~ValueParser();
  virtual std::expected<std::any, ValueError> parse(std::string_view raw) const = 0;
  /// The values listed in help and error messages, in matching order.
  virtual std::vector<PossibleValue> possible_values() const { return {}; }
};

using ValueParserHandle = std::shared_ptr<const ValueParser>;

using core::is_valid_utf8;
/// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
/// Jaro similarity of two texts, by Unicode scalar values.
double jaro_similarity(std::string_view a, std::string_view b);

/// Any valid UTF-8 text, as typed; yields std::string.
ValueParserHandle text_parser();
/// Any non-empty path, bytes as given; yields std::filesystem::path.
ValueParserHandle path_parser();
/// "true" or "false"; yields bool (the value of on/off flags).
ValueParserHandle bool_parser();
/// One of the texts, matched exactly; yields the matched std::string.
ValueParserHandle listed_text_parser(std::vector<std::string> texts);

/// A decimal signed 64-bit number within inclusive bounds, narrowed to T.
ValueParserHandle new_u32_range_parser(std::uint32_t lo = 0, std::uint32_t hi = UINT32_MAX);
ValueParserHandle new_i32_range_parser(std::int32_t lo = INT32_MIN, std::int32_t hi = INT32_MAX);
ValueParserHandle new_i64_range_parser();

/// Reads a ranged integer the way the integer parsers do; bounds as i64.
std::expected<std::int64_t, ValueError> parse_ranged_integer(std::string_view raw, std::int64_t lo, std::int64_t hi,
                                                             bool bounded);

/// A value enumeration of the command line: specialise with
/// `static constexpr std::array<std::string_view, N> names` in value order.
template <class E>
struct ValueEnum;

/// Matches a raw value against the names of E, exactly, in order.
template <class E>
std::expected<E, ValueError> parse_enum_value(std::string_view raw) {
  if (is_valid_utf8(raw)) {
    const auto& names = ValueEnum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == raw) return static_cast<E>(i);
  }
  return std::unexpected(ValueError{ValueError::Kind::InvalidValue, lossy_utf8(raw), {}});
}

template <class E>
std::vector<PossibleValue> enum_possible_values() {
  std::vector<PossibleValue> out;
  for (std::string_view n : ValueEnum<E>::names) out.push_back({std::string(n), false});
  return out;
}

template <class E>
std::string_view enum_name(E value) {
  return ValueEnum<E>::names[static_cast<std::size_t>(value)];
}

/// Matches a raw value against `names` as parse_enum_value does; `make` turns
/// the index of the matched name into the typed value. `names` must outlive
/// the parser.
ValueParserHandle names_parser(std::span<const std::string_view> names, std::any (*make)(std::size_t index));

template <class E>
ValueParserHandle enum_parser() {
  // The matching is the same for every E; only the typed value is made here.
  static const ValueParserHandle parser =
      names_parser(ValueEnum<E>::names, [](std::size_t index) { return std::any(static_cast<E>(index)); });
  return parser;
}

}  // namespace cv::commands::cli
