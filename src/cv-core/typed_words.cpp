/*
 * Builds the words of typed-read failure messages from a parsed JSON value. found_kind_words names
 * only the value's kind, found_value_words adds the value itself for scalars, and
 * invalid_type_message joins that with the expected text. Signed and unsigned integers both read
 * as "integer", so the two look alike in a message.
 */
#include "cv-core/typed_words.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::core {

std::string_view found_kind_words(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "floating point";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "sequence";
    // Objects, and any kind not listed above, read as "map".
    default:
      return "map";
  }
}

std::string found_value_words(const Json& value) {
  const std::string_view kind = found_kind_words(value);
  switch (value.type()) {
    case Json::value_t::boolean:
      // fmt writes a bool as `true` or `false`.
      return fmt::format("{} `{}`", kind, value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("{} `{}`", kind, value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("{} `{}`", kind, value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("{} `{}`", kind, float_text(value.get<double>()));
    case Json::value_t::string:
      // Strings use quote_text instead of backticks, so quotes, backslashes and line breaks stay
      // escaped, as the tests show.
      return fmt::format("{} {}", kind, quote_text(value.get_ref<const std::string&>()));
    default:
      return std::string(kind);
  }
}

std::string expected_names_text(std::span<const std::string_view> names) {
  // An empty span falls through to the loop and yields "one of " alone.
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string invalid_type_message(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found_value_words(found), expected);
}

}  // namespace cv::core
