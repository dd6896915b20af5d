#include "cv-commands/diagnostic_line.hpp"

#include <fmt/format.h>

namespace cv::commands {

std::string format_diagnostic_line(const spec::Diagnostic& d) {
  std::string location;
  if (d.file) {
    location += *d.file;
    if (d.line) location += fmt::format(":{}", *d.line);
  }
  if (d.path) {
    if (!location.empty()) location += ' ';
    location += *d.path;
  }
  if (d.host) location += fmt::format(" [{}]", *d.host);
  if (d.agent_kind && d.agent_version) location += fmt::format(" [{} {}]", *d.agent_kind, *d.agent_version);
  if (location.empty())
    return fmt::format("{} [{}] {} ({})", spec::severity_text(d.severity), spec::level_text(d.level), d.message, d.code);
  return fmt::format("{} [{}] {}: {} ({})", spec::severity_text(d.severity), spec::level_text(d.level), location,
                     d.message, d.code);
}

}  // namespace cv::commands

namespace cv::commands {
namespace {

// A level or severity: its text, or a one-key object {"text": null}.
template <class E>
std::optional<E> read_enum(const core::Json& v, std::initializer_list<std::pair<const char*, E>> names) {
  std::string_view name;
  if (v.is_object()) {
    if (v.size() != 1 || !v.begin().value().is_null()) return std::nullopt;
    name = v.begin().key();
  } else if (v.is_string()) {
    name = v.get_ref<const std::string&>();
  } else {
    return std::nullopt;
  }
  for (const auto& [text, value] : names)
    if (name == text) return value;
  return std::nullopt;
}

std::optional<spec::Level> read_level(const core::Json& v) {
  return read_enum<spec::Level>(v, {{"syntax", spec::Level::syntax},
                                    {"spec", spec::Level::spec},
                                    {"schema", spec::Level::schema},
                                    {"sandbox", spec::Level::sandbox}});
}

std::optional<spec::Severity> read_severity(const core::Json& v) {
  return read_enum<spec::Severity>(
      v, {{"error", spec::Severity::error}, {"warning", spec::Severity::warning}, {"info", spec::Severity::info}});
}

enum class Field { level, severity, code, message, file, path, line, host, agent_kind, agent_version, artifact_hash };
constexpr const char* field_names[] = {"level",    "severity",   "code",          "message",
                                       "file",     "path",       "line",          "host",
                                       "agent_kind", "agent_version", "artifact_hash"};

bool read_optional_text(const core::Json& v, std::optional<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// Reads one field; false when its value does not read.
bool read_field(Field f, const core::Json& v, spec::Diagnostic& d) {
  switch (f) {
    case Field::level: {
      auto l = read_level(v);
      if (!l) return false;
      d.level = *l;
      return true;
    }
    case Field::severity: {
      auto s = read_severity(v);
      if (!s) return false;
      d.severity = *s;
      return true;
    }
    case Field::code:
    case Field::message:
      if (!v.is_string()) return false;
      (f == Field::code ? d.code : d.message) = v.get<std::string>();
      return true;
    case Field::line:
      if (v.is_null()) return true;
      if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFu) {
        d.line = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        return true;
      }
      if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0 &&
          v.get<std::int64_t>() <= 0xFFFFFFFFll) {
        d.line = static_cast<std::uint32_t>(v.get<std::int64_t>());
        return true;
      }
      return false;
    case Field::file: return read_optional_text(v, d.file);
    case Field::path: return read_optional_text(v, d.path);
    case Field::host: return read_optional_text(v, d.host);
    case Field::agent_kind: return read_optional_text(v, d.agent_kind);
    case Field::agent_version: return read_optional_text(v, d.agent_version);
    case Field::artifact_hash: return read_optional_text(v, d.artifact_hash);
  }
  return false;
}

}  // namespace

std::optional<spec::Diagnostic> diagnostic_from_json(const core::Json& value) {
  spec::Diagnostic d;
  if (value.is_object()) {
    bool seen[4] = {false, false, false, false};
    for (const auto& [key, v] : value.items()) {
      for (int i = 0; i < 11; ++i) {
        if (key != field_names[i]) continue;
        if (!read_field(static_cast<Field>(i), v, d)) return std::nullopt;
        if (i < 4) seen[i] = true;
      }
    }
    for (bool s : seen)
      if (!s) return std::nullopt;
    return d;
  }
  if (value.is_array()) {
    if (value.size() < 4 || value.size() > 11) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i)
      if (!read_field(static_cast<Field>(i), value[i], d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

std::vector<spec::Diagnostic> json_array_items(const core::Json& value) {
  std::vector<spec::Diagnostic> out;
  if (!value.is_array()) return out;
  for (const auto& e : value)
    if (auto d = diagnostic_from_json(e)) out.push_back(std::move(*d));
  return out;
}

}  // namespace cv::commands
