// One validation finding, from the local checks or from a server answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::spec {

enum class Level : std::uint8_t { syntax, spec, schema, sandbox };
enum class Severity : std::uint8_t { error, warning, info };

const char* level_text(Level level);
const char* severity_text(Severity severity);

struct Diagnostic {
  Level level = Level::syntax;
  Severity severity = Severity::error;
  std::string code;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::string> path;
  std::optional<std::uint32_t> line;
  std::optional<std::string> host;
  std::optional<std::string> agent_kind;
  std::optional<std::string> agent_version;
  std::optional<std::string> artifact_hash;

  bool operator==(const Diagnostic&) const = default;
};

// Readers of the records that server answers carry. An object is read by
// field name, an array by field position; a read gives a whole record or one
// error line ("invalid type: ..., expected ...", "missing field `code`"),
// never a partial record.

/// One record: an object or an array; anything else is an invalid type.
core::Result<Diagnostic> read_diagnostic_value(const core::Json& value);
/// The array form: the eleven fields in declaration order, the last seven
/// optional.
core::Result<Diagnostic> read_diagnostic_array(const core::Json& elements);
/// Every element in order, or the error of the first one that fails.
core::Result<std::vector<Diagnostic>> read_diagnostic_list(const core::Json& elements);

/// A level or severity from its text form or a one-key object {"name": null}.
core::Result<Level> deserialize_level(const core::Json& value);
core::Result<Severity> deserialize_severity(const core::Json& value);
/// The line of a record from a value that is not null: an integer that fits
/// 32 unsigned bits.
core::Result<std::uint32_t> read_optional_line(const core::Json& value);

/// A finding of the given level, severity error, every optional field absent.
Diagnostic new_diagnostic(Level level, std::string code, std::string message);
/// A syntax error finding about one file.
Diagnostic file_diagnostic(std::string code, std::string_view message, std::string file);
Diagnostic file_diagnostic(std::string code, std::string&& message, std::string file);

/// The findings' messages, in order.
std::vector<std::string> diagnostic_messages(const std::vector<Diagnostic>& diagnostics);

}  // namespace cv::spec
