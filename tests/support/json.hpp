// JSON values for tests, read by the program's own reader (one JSON parser
// in the tree, compiled once), and their printing in failure messages.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::testing {

/// The value of a JSON text; a text that does not read fails the current
/// test and gives a discarded value.
core::Json json_value(std::string_view text);

/// Where the packaged serde words a float otherwise than the shortest
/// round-trip form our messages use (it writes 3, -0 and 0.0000001 where we
/// write 3.0, -0.0 and 1e-7), ours holds: the value of a serde message is
/// reworded before a comparison, and `rewritten` counts the changes. Both
/// forms read back as the same double.
std::optional<std::string> with_our_float_words(std::optional<std::string> message, int& rewritten);

}  // namespace cv::testing

namespace cv::core {
/// Failure messages show JSON values as compact text.
void PrintTo(const Json& value, std::ostream* os);
}  // namespace cv::core
