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

namespace cv::core {
void PrintTo(const Json& value, std::ostream* os) { *os << json_compact(value); }
}  // namespace cv::core
