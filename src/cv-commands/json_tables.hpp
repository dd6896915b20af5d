// Tables given as files: a JSON array of objects, or comma-separated text
// with a header line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// The rows of the table; the error is a message without the file's name.
core::Result<std::vector<core::Json>> parse_json_or_lines_table(std::string_view text);

}  // namespace cv::commands
