// The wording of typed-read failures: how a found value and a list of
// expected names are described in "invalid type: {}, expected {}" and
// "unknown field `{}`, expected {}".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::core {

/// "null", "boolean", "integer", "floating point", "string", "sequence",
/// "map": the kind alone, where the value must not be shown (it may be a
/// secret written in the wrong place).
std::string_view found_kind_words(const Json& value);

/// "null", "boolean `true`", "integer `5`", "floating point `3.0`",
/// "string \"x\"", "sequence", "map".
std::string found_value_words(const Json& value);

/// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names_text(std::span<const std::string_view> names);

/// "invalid type: {found}, expected {expected}".
std::string invalid_type_message(const Json& found, std::string_view expected);

}  // namespace cv::core
