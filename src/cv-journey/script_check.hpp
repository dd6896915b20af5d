// The local check of a journey script: compiled by the embedded engine
// (never run), then its tokens judged for what cannot work on a runner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-journey/script_error.hpp"

namespace cv::journey {

/// The findings for a person, one line each, in order; empty when the
/// script passes. Never fails: engine and tokenizer problems are findings.
std::vector<std::string> check_script(std::string_view script);

/// The same on the outcome of the compile check already made
/// (compile_journey_script of script_compile.hpp).
std::vector<std::string> check_script(std::string_view script, const std::optional<ScriptError>& compiled);

}  // namespace cv::journey
