/*
 * Registers Level, Severity and Diagnostic with the typed record reader, and exposes the
 * diagnostic read functions as thin wrappers over read_typed. Each wrapper drops the path the
 * typed reader reports and keeps only its message, so callers get one plain error line. A list is
 * read one element at a time and stops at the first failure.
 */
#include <array>

#include "cv-spec/diagnostic.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {
namespace {

using core::Json;
using core::Result;

// Names in the order of Level's enumerators; an unknown-variant error lists them in this order.
constexpr std::array<std::string_view, 4> kLevelNames{"syntax", "spec", "schema", "sandbox"};
constexpr std::array<std::string_view, 3> kSeverityNames{"error", "warning", "info"};

// These records are read without paths: callers name the record.
template <class T>
Result<T> read_without_path(const Json& value) {
  auto read = read_typed<T>(value);
  // Only the message survives, so an error reads e.g. "missing field `code`" with no location
  // before it.
  if (!read) return core::fail(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace

const EnumType& typed_enum_of(std::type_identity<Level>) {
  static const EnumType t{"Level", kLevelNames};
  return t;
}
const EnumType& typed_enum_of(std::type_identity<Severity>) {
  static const EnumType t{"Severity", kSeverityNames};
  return t;
}

// The eleven fields in declaration order; the array form may end after the
// first four. Server answers may carry keys this client does not know: they
// are passed over.
const TypedRecord<Diagnostic>& typed_record_of(std::type_identity<Diagnostic>) {
  // Built once, on first use, and shared by every later read.
  static const TypedRecord<Diagnostic> r("Diagnostic", {
      required<&Diagnostic::level>("level"),
      required<&Diagnostic::severity>("severity"),
      required<&Diagnostic::code>("code"),
      required<&Diagnostic::message>("message"),
      optional<&Diagnostic::file>("file"),
      optional<&Diagnostic::path>("path"),
      optional<&Diagnostic::line>("line"),
      optional<&Diagnostic::host>("host"),
      optional<&Diagnostic::agent_kind>("agent_kind"),
      optional<&Diagnostic::agent_version>("agent_version"),
      optional<&Diagnostic::artifact_hash>("artifact_hash"),
  }, {.unknown_keys = core::UnknownKeys::Skip});
  return r;
}

Result<Level> deserialize_level(const Json& value) { return read_without_path<Level>(value); }
Result<Severity> deserialize_severity(const Json& value) { return read_without_path<Severity>(value); }
Result<std::uint32_t> read_optional_line(const Json& value) { return read_without_path<std::uint32_t>(value); }

Result<Diagnostic> read_diagnostic_value(const Json& value) { return read_without_path<Diagnostic>(value); }
// read_typed tells the array form from the object form by itself, so both readers make the same
// call.
Result<Diagnostic> read_diagnostic_array(const Json& elements) { return read_without_path<Diagnostic>(elements); }

Result<std::vector<Diagnostic>> read_diagnostic_list(const Json& elements) {
  std::vector<Diagnostic> list;
  // CV_TRY returns the failing element's error at once, so a partial list is never returned.
  for (const Json& element : elements) list.push_back(CV_TRY(read_diagnostic_value(element)));
  return list;
}

Diagnostic new_diagnostic(Level level, std::string code, std::string message) {
  Diagnostic d;
  d.level = level;
  d.severity = Severity::error;
  d.code = std::move(code);
  d.message = std::move(message);
  return d;
}

Diagnostic file_diagnostic(std::string code, std::string_view message, std::string file) {
  return file_diagnostic(std::move(code), std::string(message), std::move(file));
}

Diagnostic file_diagnostic(std::string code, std::string&& message, std::string file) {
  // Builds on new_diagnostic, so severity is error and file is the only optional field set.
  Diagnostic d = new_diagnostic(Level::syntax, std::move(code), std::move(message));
  d.file = std::move(file);
  return d;
}

}  // namespace cv::spec
