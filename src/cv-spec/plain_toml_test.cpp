// The plain TOML writer: its layout, what has no TOML form, and round trips
// through the TOML reader.
#include "cv-spec/plain_toml.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cv-spec/import/sources.hpp"
#include "support/json.hpp"

namespace cv::spec {
namespace plain_toml_test {

using cv::testing::json_value;

TEST(PlainToml, Layout) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", ""},
      {R"({"b": 1, "a": "x"})", "a = \"x\"\nb = 1\n"},
      // Lines first, then each table under its header, keys ascending.
      {R"({"t": {"k": true}, "z": [1.5, -2], "a": {}})", "z = [1.5, -2]\n\n[a]\n\n[t]\nk = true\n"},
      // A table holding only tables has no header of its own.
      {R"({"a": {"b": {"c": 1}}})", "[a.b]\nc = 1\n"},
      // Arrays of tables under [[ ]]; mixed arrays and tables inside arrays stay inline.
      {R"({"p": [{"x": 1}, {}], "m": [1, {"y": 2}], "e": []})",
       "e = []\nm = [1, { y = 2 }]\n\n[[p]]\nx = 1\n\n[[p]]\n"},
      {R"({"k": [[{"a": {}}]]})", "k = [[{ a = {} }]]\n"},
      // Keys that are not bare, texts with control characters.
      {R"({"a.b": {"": "q\"\u0001\n"}})", "[\"a.b\"]\n\"\" = \"q\\\"\\u0001\\n\"\n"},
      {R"({"f": 1e21, "g": 0.1, "h": -0.0, "i": 9223372036854775807})",
       "f = 1000000000000000000000.0\ng = 0.1\nh = -0.0\ni = 9223372036854775807\n"},
  };
  for (auto [in, want] : cases) {
    auto text = write_plain_toml(json_value(in));
    ASSERT_TRUE(text) << in << ": " << text.error();
    EXPECT_EQ(*text, want) << in;
  }
  core::Json special = core::Json::object();
  special["n"] = std::nan("");
  special["p"] = HUGE_VAL;
  special["q"] = -HUGE_VAL;
  EXPECT_EQ(write_plain_toml(special), "n = nan\np = inf\nq = -inf\n");
}

TEST(PlainToml, NoTomlForm) {
  const std::pair<core::Json, std::string_view> cases[] = {
      {json_value(R"({"a": null})"), "invalid type: null"},
      {json_value(R"({"a": [1, null]})"), "invalid type: null"},
      {json_value(R"({"a": 18446744073709551615})"), "u64 value was too large"},
      {json_value("[1]"), "invalid type: array, expected a table"},
      {core::Json{{"a", std::string("\xff")}}, "a text is not valid UTF-8"},
      {core::Json{{std::string("\xc3"), 1}}, "a key is not valid UTF-8"},
  };
  for (const auto& [value, want] : cases) {
    auto text = write_plain_toml(value);
    ASSERT_FALSE(text) << value;
    EXPECT_EQ(text.error(), want) << value;
  }
}

TEST(PlainToml, ReadsBackAsWritten) {
  const std::string_view trees[] = {
      R"({"spec": {"instances": {"inputs.cpu": {"options": {"percpu": true, "tags": {"a": "b"}}}}}})",
      R"({"a": [{"b": [{"c": [1, 2]}, {"d": {"e": "f"}}]}], "g": [[], [[]], {}], "h": "multi\nline\ttab"})",
      R"({"weird keys": {"x y": {"z.w": 1, "\u00e9": -1.25}}, "0": 0})",
  };
  for (std::string_view tree : trees) {
    const core::Json value = json_value(tree);
    auto text = write_plain_toml(value);
    ASSERT_TRUE(text) << text.error();
    auto read = read_toml_source("x.toml", *text);
    ASSERT_TRUE(read) << read.error().full() << "\n" << *text;
    EXPECT_EQ(*read, value) << *text;
  }
}

// A long value is written into a text allocated once, at its length:
// never doubled past it, escaped or not.
TEST(PlainToml, LongValuesAreWrittenIntoOneAllocation) {
  for (const std::string& value : {std::string(1 << 20, 'a'), std::string(1 << 19, '"') + "\t\x01\xc3\xa9"}) {
    const core::Json tree = {{"spec", {{"k", "v"}, {"instances", {{"long", {{"options", {{"v", value}, {"z", 1}}}}}}}}}};
    auto text = write_plain_toml(tree);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->capacity(), text->size());
    auto read = read_toml_source("x.toml", *text);
    ASSERT_TRUE(read) << read.error().full();
    EXPECT_EQ(*read, tree);
  }
}

}  // namespace plain_toml_test
}  // namespace cv::spec
