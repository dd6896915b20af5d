#include "cv-spec/value_tree.hpp"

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

}  // namespace cv::spec
