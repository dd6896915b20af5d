// Whether a JSON value reads as a label selector in table form
// ({"matchLabels": {...}, "matchExpressions": [...]}), and whether that
// selector is empty. The full selector reader takes this place when the
// selector module lands; glob patterns are not compiled here.
#pragma once

#include <optional>

#include "cv-core/json_text.hpp"

namespace cv::core {

/// Nothing when the value is not a valid selector table; otherwise true for
/// the empty selector (no labels and no expressions).
std::optional<bool> selector_table_is_empty(const Json& value);

/// The label-key rule: 1 to 128 bytes of [a-z0-9-./_], starting and ending
/// with a lower-case letter or digit.
bool is_valid_label_key(std::string_view key);

}  // namespace cv::core
