#include "cv-spec/import/model.hpp"

#include <memory>

#include <fmt/format.h>

namespace cv::spec {

core::Error import_parse_error(std::string message, std::optional<std::uint32_t> line) {
  return core::Error(std::move(message), std::make_shared<const ImportParseError>(line));
}

core::Error not_toml_error(std::string_view reason) {
  return core::Error(fmt::format("not representable as TOML: {}", reason), std::make_shared<const NotToml>());
}

}  // namespace cv::spec
