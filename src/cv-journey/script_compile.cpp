/*
 * Runs the compile check through the engine library's C interface and turns the outcome into a
 * ScriptError. compile_journey_script refuses NUL bytes and failed loads itself, then calls the
 * engine's check_script. A thrown value comes back as a cv_script_exception; facts_of copies it
 * into ExceptionFacts before the engine frees it, and describe_exception picks the line and
 * message. Any other outcome becomes the engine's error text.
 */
#include "cv-journey/script_compile.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cv-core/engine_library.hpp"
#include "cv-core/text.hpp"

namespace cv::journey {

namespace {

std::optional<std::string> take_text(const cv_engine_text& text) {
  // A null data pointer means the property is absent and size is not read; otherwise size bytes
  // are copied, so embedded NULs are kept.
  if (!text.data) return std::nullopt;
  return std::string(text.data, text.size);
}

ExceptionFacts facts_of(const cv_script_exception& e) {
  ExceptionFacts facts;
  facts.is_error = e.is_error != 0;
  facts.name = take_text(e.name);
  facts.message = take_text(e.message);
  facts.stack = take_text(e.stack);
  if (e.has_line) facts.line_number = e.line;
  facts.text = take_text(e.text);
  // A null type name gives "Unknown type", so the message reads "uncaught Unknown type".
  facts.type_name = e.type_name ? e.type_name : "Unknown type";
  return facts;
}

}  // namespace

std::optional<std::uint32_t> exception_line_from_stack(std::string_view stack) {
  constexpr std::string_view kName = "journey.js:";
  auto at = stack.find(kName);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Digits accumulate in 64 bits and are checked after each one, so 4294967295 fits while
  // 4294967296 gives none; leading zeros are allowed, so "000007" is 7.
  for (std::size_t i = at + kName.size(); i < stack.size() && core::is_ascii_digit(stack[i]); ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(stack[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

ScriptError describe_exception(const ExceptionFacts& facts) {
  if (facts.is_error) {
    ScriptError error;
    std::string message = facts.message.value_or("");
    // The stack's line is preferred. The numeric line number is used only when the stack gives
    // none, and only within [0, 2^32-1]: NaN fails both comparisons and gives no line, and 3.9 is
    // truncated to 3.
    if (facts.stack) error.line = exception_line_from_stack(*facts.stack);
    if (!error.line && facts.line_number && *facts.line_number >= 0 &&
        *facts.line_number <= std::numeric_limits<std::uint32_t>::max())
      error.line = static_cast<std::uint32_t>(std::trunc(*facts.line_number));
    if (!facts.name || facts.name->empty() || *facts.name == "Error")
      error.message = std::move(message);
    else
      error.message = fmt::format("{}: {}", *facts.name, message);
    return error;
  }
  if (facts.text) return ScriptError{std::nullopt, *facts.text};
  return ScriptError{std::nullopt, fmt::format("uncaught {}", facts.type_name)};
}

std::optional<ScriptError> compile_journey_script(std::string_view script) {
  if (script.find('\0') != std::string_view::npos) return ScriptError{std::nullopt, "script contains a NUL byte"};
  return compile_journey_script(script, core::engine_library());
}

std::optional<ScriptError> compile_journey_script(std::string_view script, const EngineLibrary& engine) {
  if (script.find('\0') != std::string_view::npos) return ScriptError{std::nullopt, "script contains a NUL byte"};
  if (!engine) return ScriptError{std::nullopt, engine.error().full()};
  const cv_engine_api& api = **engine;
  cv_script_exception exception{};
  char* error = nullptr;
  int end = api.check_script(script.data(), script.size(), kScriptMemoryLimit, &exception, &error);
  if (end == CV_SCRIPT_COMPILED) return std::nullopt;
  if (end == CV_SCRIPT_THREW) {
    // facts_of copies every text into owned strings before free_exception, so nothing used
    // afterwards points into the engine's exception.
    ScriptError described = describe_exception(facts_of(exception));
    api.free_exception(&exception);
    return described;
  }
  // Any outcome other than compiled or threw is described by error, which free_error releases
  // afterwards; a null error gives a fixed text.
  std::string text = error ? error : "the engine gave no verdict";
  if (error) api.free_error(error);
  return ScriptError{std::nullopt, std::move(text)};
}

}  // namespace cv::journey
