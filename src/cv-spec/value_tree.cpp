#include "cv-spec/value_tree.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace cv::spec {

core::Json convert_value_tree(core::Json value) {
  if (value.is_array()) {
    auto& elements = value.get_ref<core::Json::array_t&>();
    elements = prune_value_array(std::move(elements));
  } else if (value.is_object()) {
    auto& members = value.get_ref<core::Json::object_t&>();
    for (auto it = members.begin(); it != members.end();) {
      if (it->second.is_null()) {
        it = members.erase(it);
      } else {
        it->second = convert_value_tree(std::move(it->second));
        ++it;
      }
    }
  }
  return value;
}

core::Json::array_t prune_value_array(core::Json::array_t elements) {
  core::Json::array_t out;
  out.reserve(elements.size());
  for (core::Json& element : elements) {
    if (element.is_null()) continue;
    if (element.is_object() && element.size() == 1 && element.begin()->is_null()) {
      *element.begin() = core::Json::object();
      out.push_back(std::move(element));
    } else {
      out.push_back(convert_value_tree(std::move(element)));
    }
  }
  return out;
}

namespace {

bool holds_too_large_integer(const core::Json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (value.is_array() || value.is_object())
    for (const auto& element : value)
      if (holds_too_large_integer(element)) return true;
  return false;
}

}  // namespace

std::expected<core::Json, std::string> json_to_toml_value(core::Json document) {
  if (!document.is_object()) return std::unexpected(fmt::format("invalid type: {}, expected a table", document.type_name()));
  document = convert_value_tree(std::move(document));
  if (holds_too_large_integer(document)) return std::unexpected(std::string("u64 value was too large"));
  return document;
}

}  // namespace cv::spec
