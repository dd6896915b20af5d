// The lookup tables of `vector-vrl --table`: a JSON array of objects, or
// comma-separated lines under a header line.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::commands {

/// The rows of a table text, or one of the messages "a JSON table is an
/// array of objects", "an empty table", "row {}: {} cells for {} columns".
/// Blank lines are skipped and not counted as rows.
std::expected<std::vector<core::Json>, std::string> parse_json_or_lines_table(std::string_view text);

}  // namespace cv::commands
