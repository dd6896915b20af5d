// A validation finding as one line of text, and the reading of findings from
// server answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-spec/diagnostic.hpp"

namespace cv::commands {

/// "{severity} [{level}] {location}: {message} ({code})", the location and
/// its ": " left out when the finding has none.
std::string format_diagnostic_line(const spec::Diagnostic& d);

/// One finding read from its object form (members by name) or its array
/// form (the eleven fields in order); nothing when it does not read (a
/// required field missing, a field of the wrong type, an unknown level or
/// severity). The reasons are not reported: callers skip such elements.
std::optional<spec::Diagnostic> diagnostic_from_json(const core::Json& value);

/// The findings of an array that read, in order; empty for anything else.
std::vector<spec::Diagnostic> diagnostics_from_json(const core::Json& value);

}  // namespace cv::commands
