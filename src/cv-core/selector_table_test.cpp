/*
 * Table-driven tests of selector_table_is_empty, pairing each JSON text with its expected verdict:
 * true for empty, false for non-empty and nullopt for rejected. Boundary cases of the label-key
 * rule follow.
 */
#include "cv-core/selector_table.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace {

TEST(SelectorTable, ReadsAndTellsEmpty) {
  // Empty arrays and objects still count as empty, and Exists with an explicit empty values array
  // is accepted. Each rejected row breaks one rule: wrong top-level type, unknown field, wrong
  // field type, upper-case key, lower-case operator name, missing or wrong-count values, a float
  // value, an extra expression field, or a key starting with a dash.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"{}", true},
      {R"({"matchLabels":{},"matchExpressions":[]})", true},
      {R"({"matchLabels":{"env":"prod","k8s.io/app":"x"}})", false},
      {R"({"matchExpressions":[{"key":"n","operator":"Gt","values":[5]}]})", false},
      {R"({"matchExpressions":[{"key":"n","operator":"Lt","values":["-007"]}]})", false},
      {R"({"matchExpressions":[{"key":"a","operator":"Exists","values":[]}]})", false},
      {R"({"matchExpressions":[{"key":"a","operator":"DoesNotExist"}]})", false},
      {R"({"matchExpressions":[{"key":"a","operator":"NotGlob","values":["web-*"]}]})", false},
      {"null", std::nullopt},
      {R"("env=prod")", std::nullopt},
      {R"({"aaa":1})", std::nullopt},
      {R"({"matchLabels":[]})", std::nullopt},
      {R"({"matchLabels":{"env":1}})", std::nullopt},
      {R"({"matchLabels":{"Env":"x"}})", std::nullopt},
      {R"({"matchExpressions":{}})", std::nullopt},
      {R"({"matchExpressions":[{}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"in","values":["x"]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":[]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":[1.5]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"Exists","values":["x"]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"Gt","values":["1","2"]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"Gt","values":["x1"]}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":["x"],"extra":1}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"-a","operator":"In","values":["x"]}]})", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(selector_table_is_empty(Json::parse(text)), want) << text;
}

TEST(SelectorTable, LabelKeys) {
  EXPECT_TRUE(is_valid_label_key("a"));
  EXPECT_TRUE(is_valid_label_key("corvane.io/tier_2"));
  EXPECT_FALSE(is_valid_label_key(""));
  // A trailing dash fails even though a dash is allowed inside a key.
  EXPECT_FALSE(is_valid_label_key("a-"));
  // 128 bytes is the largest accepted length; 129 fails.
  EXPECT_FALSE(is_valid_label_key(std::string(129, 'a')));
  EXPECT_TRUE(is_valid_label_key(std::string(128, 'a')));
}

}  // namespace
}  // namespace cv::core
