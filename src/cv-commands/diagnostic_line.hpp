// A validation finding as one line of text.
#pragma once

#include <string>

#include "cv-spec/diagnostic.hpp"

namespace cv::commands {

/// "{severity} [{level}] {location}: {message} ({code})", the location and
/// its ": " left out when the finding has none.
std::string format_diagnostic_line(const spec::Diagnostic& d);

}  // namespace cv::commands
