// Which texts owners, label values and label names may hold; the object
// checks and the template checks turn a false answer into their own finding.
#pragma once

#include <string_view>

namespace cv::spec {

/// 1 to 63 bytes of lower-case ASCII letters, digits and "-", the first a
/// letter or a digit (a trailing "-" is allowed).
bool is_team_slug(std::string_view text);

/// At most 256 characters (Unicode scalar values; the empty text passes),
/// none a control character.
bool is_valid_label_value(std::string_view text);

/// A non-empty run of lower-case ASCII letters, digits, "_" and, when
/// `hyphen` is set, "-": the plugin and name pieces of instance keys.
bool is_lower_word(std::string_view text, bool hyphen);

/// A label name of alerting: non-empty, ASCII letters, digits and "_", not
/// starting with a digit, not starting with "__" (reserved for the system).
bool is_label_name(std::string_view text);

}  // namespace cv::spec
