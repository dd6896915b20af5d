/*
 * Turns a validation finding into one display line and reads findings out of server JSON. Parsing
 * is left to spec::read_diagnostic_value, and entries that fail to read are dropped without a
 * reason.
 */
#include "cv-commands/diagnostic_line.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"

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
  // The host keeps its leading space even when nothing comes before it, so a finding with only a
  // host shows "[spec]  [h1]:".
  if (d.host) location += fmt::format(" [{}]", *d.host);
  // The agent tag appears only when zip_opt_texts yields a pair, so a kind without a version adds
  // nothing.
  if (auto kind_version = core::zip_opt_texts(d.agent_kind, d.agent_version))
    location += fmt::format(" [{} {}]", kind_version->first, kind_version->second);
  // Findings also come from the server: the line is one line, and nothing
  // in it reaches the terminal raw.
  if (location.empty())
    return core::shown_text(
        fmt::format("{} [{}] {} ({})", spec::severity_text(d.severity), spec::level_text(d.level), d.message, d.code));
  return core::shown_text(fmt::format("{} [{}] {}: {} ({})", spec::severity_text(d.severity),
                                                     spec::level_text(d.level), location, d.message, d.code));
}

}  // namespace cv::commands

namespace cv::commands {
std::optional<spec::Diagnostic> diagnostic_from_json(const core::Json& value) {
  auto read = spec::read_diagnostic_value(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::vector<spec::Diagnostic> diagnostics_from_json(const core::Json& value) {
  std::vector<spec::Diagnostic> out;
  if (!value.is_array()) return out;
  for (const auto& e : value)
    if (auto d = diagnostic_from_json(e)) out.push_back(std::move(*d));
  return out;
}

}  // namespace cv::commands
