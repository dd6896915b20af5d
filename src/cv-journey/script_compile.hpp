// The compile check of a journey script: the engine library (V8) compiles
// it as the classic script "journey.js" in a fresh engine with a 64 MiB
// heap and never runs it; what the engine tells of a failure becomes a
// ScriptError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/engine_abi.h"
#include "cv-core/error.hpp"
#include "cv-journey/script_error.hpp"

namespace cv::journey {

/// The engine's heap limit for one check.
inline constexpr std::size_t kScriptMemoryLimit = 67108864;

/// What the engine tells of the value a compilation threw.
struct ExceptionFacts {
  bool is_error = false;               // an Error object
  std::optional<std::string> name;     // its "name", when a string
  std::optional<std::string> message;  // its "message" as text (absent, undefined or null: none)
  std::optional<std::string> stack;    // its "stack" as text, likewise
  std::optional<double> line_number;   // the line the engine gives for it
  std::optional<std::string> text;     // the value, when it is a string
  std::string type_name = "object";    // the kind of any other value ("int", "null", ...)
};

/// The line in a stack text: the digits right after the first "journey.js:".
std::optional<std::uint32_t> exception_line_from_stack(std::string_view stack);

/// The ScriptError of a thrown value: an Error's "{name}: {message}" (the
/// message alone for no, an empty or the name "Error") with the line from
/// its stack or its line number; a string as it is; anything else
/// "uncaught {type}".
ScriptError describe_exception(const ExceptionFacts& facts);

/// The engine library a check uses: the process's own, or a failed load.
using EngineLibrary = core::Result<const cv_engine_api*>;

/// Nothing when the script compiles, else what is wrong. A NUL in the script
/// is refused before any engine is involved; a library that cannot be
/// loaded gives its loader's text.
std::optional<ScriptError> compile_journey_script(std::string_view script);
std::optional<ScriptError> compile_journey_script(std::string_view script, const EngineLibrary& engine);

}  // namespace cv::journey
