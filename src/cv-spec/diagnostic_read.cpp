#include <array>
#include <limits>

#include <fmt/format.h>

#include "cv-spec/diagnostic.hpp"
#include "cv-spec/typed_record.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::spec {
namespace {

using core::Json;
using core::Result;
using core::invalid_type_message;

std::unexpected<core::Error> invalid_type(const Json& found, std::string_view expected) {
  return core::fail(invalid_type_message(found, expected));
}

constexpr std::array<std::string_view, 4> kLevelNames{"syntax", "spec", "schema", "sandbox"};
constexpr std::array<std::string_view, 3> kSeverityNames{"error", "warning", "info"};
constexpr EnumType kLevel{"Level", kLevelNames};
constexpr EnumType kSeverity{"Severity", kSeverityNames};

// The typed reader's enumeration rule; these records are read without paths.
template <class E>
Result<E> enum_from_value(const Json& value, const EnumType& type) {
  auto index = read_enum_value(type, value);
  if (!index) return core::fail(std::move(index).error().message);
  return static_cast<E>(*index);
}

Result<std::string> read_text(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  return std::optional<std::string>(CV_TRY(read_text(value)));
}

Result<std::optional<std::uint32_t>> read_line_field(const Json& value) {
  if (value.is_null()) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(CV_TRY(read_optional_line(value)));
}

// The eleven fields in declaration order; the array form reads by position.
constexpr std::array<const char*, 11> kFields{"level", "severity", "code",       "message",       "file",         "path",
                                              "line",  "host",     "agent_kind", "agent_version", "artifact_hash"};

// Reads field number `index` from `value` into the record.
core::Status read_field(Diagnostic& d, size_t index, const Json& value) {
  switch (index) {
    case 0: d.level = CV_TRY(deserialize_level(value)); break;
    case 1: d.severity = CV_TRY(deserialize_severity(value)); break;
    case 2: d.code = CV_TRY(read_text(value)); break;
    case 3: d.message = CV_TRY(read_text(value)); break;
    case 4: d.file = CV_TRY(read_optional_text(value)); break;
    case 5: d.path = CV_TRY(read_optional_text(value)); break;
    case 6: d.line = CV_TRY(read_line_field(value)); break;
    case 7: d.host = CV_TRY(read_optional_text(value)); break;
    case 8: d.agent_kind = CV_TRY(read_optional_text(value)); break;
    case 9: d.agent_version = CV_TRY(read_optional_text(value)); break;
    case 10: d.artifact_hash = CV_TRY(read_optional_text(value)); break;
  }
  return {};
}

Result<Diagnostic> read_diagnostic_object(const Json& object) {
  Diagnostic d;
  std::array<bool, kFields.size()> seen{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    size_t index = kFields.size();
    for (size_t i = 0; i < kFields.size(); ++i)
      if (it.key() == kFields[i]) index = i;
    if (index == kFields.size()) continue;  // unknown keys are skipped unread
    if (seen[index]) return core::failf("duplicate field `{}`", kFields[index]);
    seen[index] = true;
    CV_TRY(read_field(d, index, it.value()));
  }
  for (size_t i = 0; i < 4; ++i)
    if (!seen[i]) return core::failf("missing field `{}`", kFields[i]);
  return d;
}

}  // namespace

Result<Level> deserialize_level(const Json& value) { return enum_from_value<Level>(value, kLevel); }
Result<Severity> deserialize_severity(const Json& value) { return enum_from_value<Severity>(value, kSeverity); }
Result<Level> deserialize_level_from_map(const Json& object) { return enum_from_value<Level>(object, kLevel); }
Result<Severity> deserialize_severity_from_map(const Json& object) {
  return enum_from_value<Severity>(object, kSeverity);
}

Result<std::uint32_t> read_optional_line(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return core::failf("invalid value: integer `{}`, expected u32", n);
    return static_cast<std::uint32_t>(n);
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
      return core::failf("invalid value: integer `{}`, expected u32", n);
    return static_cast<std::uint32_t>(n);
  }
  return invalid_type(value, "u32");
}

Json serialize_validation_level(Level level) { return Json(level_text(level)); }

Result<Diagnostic> read_diagnostic_array(const Json& elements) {
  const size_t n = elements.size();
  if (n < 4) return core::failf("invalid length {}, expected struct Diagnostic with 11 elements", n);
  Diagnostic d;
  for (size_t i = 0; i < n && i < kFields.size(); ++i) CV_TRY(read_field(d, i, elements[i]));
  if (n > kFields.size()) return core::failf("invalid length {}, expected fewer elements in array", n);
  return d;
}

Result<Diagnostic> read_diagnostic_value(const Json& value) {
  if (value.is_object()) return read_diagnostic_object(value);
  if (value.is_array()) return read_diagnostic_array(value);
  return invalid_type(value, "struct Diagnostic");
}

Result<std::vector<Diagnostic>> read_diagnostic_list(const Json& elements) {
  std::vector<Diagnostic> list;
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
  Diagnostic d = new_diagnostic(Level::syntax, std::move(code), std::move(message));
  d.file = std::move(file);
  return d;
}

}  // namespace cv::spec
