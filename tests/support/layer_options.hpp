// What the importers' tests compare: the options of each instance of a
// written layer.
#pragma once

#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::testing {

/// Instance key to options, as the layer's TOML holds them (an instance
/// without options maps to an empty object); null, with a test failure,
/// when the text is no layer.
core::Json layer_options(std::string_view content);

}  // namespace cv::testing
