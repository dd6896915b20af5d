/*
 * Builds the import errors: a parse error carrying its line detail, a message followed by its
 * warnings, and the NotToml error.
 */
#include "cv-spec/import/model.hpp"

#include <memory>

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::spec {

core::Error import_parse_error(std::string message, std::optional<std::uint32_t> line) {
  return core::Error(std::move(message), std::make_shared<const ImportParseError>(line));
}

core::Error error_with_warnings(std::string message, const std::vector<std::string>& warnings) {
  // Each warning adds its own indented line, with its control characters escaped.
  for (const auto& warning : warnings) message += "\n  warning: " + core::shown_text(warning);
  return core::Error(std::move(message));
}

core::Error not_toml_error(std::string_view reason) {
  return core::Error(fmt::format("not representable as TOML: {}", reason), std::make_shared<const NotToml>());
}

}  // namespace cv::spec
