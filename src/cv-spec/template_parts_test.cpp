// Uses, use defaults, parameters, alerts and forEach rules read by their
// field tables: defaults, paths inside the maps that hold them, array forms.
#include "cv-spec/template_parts.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace template_parts_test {

using cv::core::Json;
using cv::testing::json_value;

// The helper yields nothing when the read succeeds, so a case that should fail but reads cleanly
// compares unequal to its wanted message.
template <class T>
std::optional<std::string> read_error(const char* json) {
  auto read = read_typed_value<T>(json_value(json));
  if (read) return std::nullopt;
  return read.error().message();
}

using Uses = std::map<std::string, Use>;
using Params = std::map<std::string, Param>;
using Alerts = std::map<std::string, Alert>;

// Each message carries the path to the fault inside the map being read, such as web.tags.team or
// cpu.values[1]. Array forms fail on their length: two elements leave Alert's required window
// unset, and three elements are more than UseDefaults' two fields.
TEST(TemplateParts, Refusals) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {read_error<Uses>(R"({"web": {"with": {}}})"), "web: missing field `template`"},
      {read_error<Uses>(R"({"web": {"template": "t", "tags": {"team": 1}}})"),
       "web.tags.team: invalid type: integer `1`, expected a string"},
      {read_error<ForEach>(R"({"tag": "site"})"), "missing field `param`"},
      {read_error<Params>(R"({"cpu": {"type": "string", "values": ["a", 1]}})"),
       "cpu.values[1]: invalid type: integer `1`, expected a string"},
      {read_error<Params>(R"({"cpu": {"type": "string", "required": "yes"}})"),
       R"(cpu.required: invalid type: string "yes", expected a boolean)"},
      {read_error<Params>(R"({"cpu": {"type": "String"}})"),
       "cpu.type: unknown variant `String`, expected one of `string`, `integer`, `number`, `boolean`, `duration`, "
       "`list`, `table`, `secret`"},
      {read_error<Alerts>(R"({"down": {"expr": "up == 0"}})"), "down: missing field `window`"},
      {read_error<Alerts>(R"({"down": {"window": "5m"}})"), "down: missing field `for`"},
      {read_error<Alert>(R"(["up == 0", "up"])"), "invalid length 2, expected struct Alert with 7 elements"},
      {read_error<Use>("[]"), "invalid length 0, expected struct Use with 5 elements"},
      {read_error<ForEach>("[]"), "invalid length 0, expected struct ForEach with 2 elements"},
      {read_error<UseDefaults>(R"([{}, {}, {}])"), "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(TemplateParts, DefaultsAndValuesKept) {
  auto use = read_typed_value<Use>(json_value(R"({"template": "t"})"));
  ASSERT_TRUE(use);
  // Use{"t"} sets only template_name, so the read filled every other field with its default.
  // Writing it back leaves all of those fields out.
  EXPECT_EQ(*use, Use{"t"});
  EXPECT_EQ(use_to_json(*use), json_value(R"({"template": "t"})"));

  auto with = read_typed_value<Use>(json_value(R"({"template": "t", "with": {"b": true, "n": {"z": [1, 2], "a": 1.5}}})"));
  ASSERT_TRUE(with);
  // Nested with values are kept as given. The compact form lists keys in sorted order, a before z.
  EXPECT_EQ(cv::core::json_compact(with->with.at("n")), R"({"a":1.5,"z":[1,2]})");
  EXPECT_EQ(with->with.at("b"), Json(true));

  // An empty table and an empty array both read as a UseDefaults with empty maps.
  for (const char* text : {"{}", "[]"}) {
    auto defaults = read_typed_value<UseDefaults>(json_value(text));
    ASSERT_TRUE(defaults) << text;
    EXPECT_EQ(*defaults, UseDefaults{}) << text;
  }

  auto duration = read_typed_value<Param>(json_value(R"({"type": "duration"})"));
  ASSERT_TRUE(duration);
  EXPECT_EQ(*duration, Param{ParamType::Duration});
  EXPECT_EQ(param_to_json(*duration), json_value(R"({"type": "duration"})"));

  // A default of the wrong kind is the template check's business.
  auto loose = read_typed_value<Param>(json_value(R"({"type": "string", "default": 5})"));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->default_value, Json(5));

  // The array form fills fields in table order, so a single element sets type and the rest take
  // their defaults.
  auto from_list = read_typed_value<Param>(json_value(R"(["string"])"));
  ASSERT_TRUE(from_list);
  EXPECT_EQ(*from_list, Param{ParamType::String});

  // Likewise, a single element sets ForEach's param and leaves tag unset.
  auto for_each = read_typed_value<ForEach>(json_value(R"(["sites"])"));
  ASSERT_TRUE(for_each);
  EXPECT_EQ(*for_each, (ForEach{"sites", std::nullopt}));
}

}  // namespace template_parts_test
}  // namespace cv::spec
