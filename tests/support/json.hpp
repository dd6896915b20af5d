// JSON values for tests, read by the program's own reader (one JSON parser
// in the tree, compiled once), and their printing in failure messages.
#pragma once

#include <iosfwd>
#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::testing {

/// The value of a JSON text; a text that does not read fails the current
/// test and gives a discarded value.
core::Json json_value(std::string_view text);

}  // namespace cv::testing

namespace cv::core {
/// Failure messages show JSON values as compact text.
void PrintTo(const Json& value, std::ostream* os);
}  // namespace cv::core
