#include "support/json.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"

namespace cv::testing {

core::Json json_value(std::string_view text) {
  auto value = core::read_json(text);
  if (!value) {
    ADD_FAILURE() << "test JSON does not read: " << value.error().text() << "\n" << text;
    return core::Json(core::Json::value_t::discarded);
  }
  return std::move(*value);
}

}  // namespace cv::testing

namespace nlohmann {
void PrintTo(const json& value, std::ostream* os) { *os << cv::core::json_compact(value); }
}  // namespace nlohmann
