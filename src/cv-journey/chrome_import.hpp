// The import of Chrome DevTools Recorder recordings: a recording becomes a
// Journey document whose script replays its steps through the journey API.
// Steps it cannot carry over faithfully stay visible as "// TODO(import): "
// lines and as notes naming the step; recorded passwords never reach the
// file. Pure: reads no file and keeps no state.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::journey {

struct ChromeImportOptions {
  std::string name;   // the journey's name and file name
  std::string owner;  // metadata.owner
  std::optional<std::string> interval;  // as typed; "5m" when absent
  /// The runner selector in its table form ("matchLabels",
  /// "matchExpressions"); role=synthetic-runner when absent.
  std::optional<core::Json> selector;
};

/// A literal value the script types into a field.
struct TypedValue {
  std::string selector;  // the field's locator as the script writes it
  std::uint64_t length = 0;  // in Unicode scalar values
  std::uint32_t line = 0;    // 1-based script line of the fill
  bool operator==(const TypedValue&) const = default;
};

struct ImportedJourney {
  std::string path;     // "journeys/{name}.toml"
  std::string content;  // the canonical TOML text
  std::vector<std::string> notes;
  std::vector<TypedValue> typed_values;
  /// Recorded passwords left out: password-like typed values and the
  /// credentials of URLs.
  std::uint32_t dropped_passwords = 0;
};

struct ChromeImportError {
  enum class Kind { Recording, Journey };
  Kind kind = Kind::Recording;
  std::string message;

  /// "invalid recording: {}" or "invalid journey: {}".
  std::string text() const;
  bool operator==(const ChromeImportError&) const = default;
};

/// The journey script checker: one text per problem found. An empty
/// function checks nothing.
using ScriptChecker = std::function<std::vector<std::string>(std::string_view script)>;

/// Converts a parsed recording. Each finding of `check_script` on the
/// generated script becomes a note "script check: {}"; findings never
/// refuse the import. The recording is released before the check, so that
/// a long one is not held beside the checker's engine.
std::expected<ImportedJourney, ChromeImportError> import_chrome_recording(const ChromeImportOptions& options,
                                                                          core::Json recording,
                                                                          const ScriptChecker& check_script);

}  // namespace cv::journey
