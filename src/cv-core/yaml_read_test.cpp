#include "cv-core/yaml_read.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::core {
namespace yaml_read_test {

TEST(YamlRead, Smoke) {
  auto doc = read_yaml("a: 1\nb: [x, 2.5]\n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(*doc->value, cv::testing::json_value(R"({"a":1,"b":["x",2.5]})"));
}

}  // namespace yaml_read_test
}  // namespace cv::core
