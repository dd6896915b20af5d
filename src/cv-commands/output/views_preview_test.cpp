/*
 * Golden tests of the impact report and the explain view, plus direct checks of group_key_cells.
 */
#include "cv-commands/output/views_preview.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_preview_test {

using testing::check_view_cases;
using testing::json_value;

TEST(PreviewViews, ImpactGolden) {
  // The --by keys are copied into a view that has the signature check_view_cases takes.
  auto impact = [](std::vector<std::string> by) {
    return [by](CommandContext& ctx, const core::Json& a) { return render_impact(ctx, a, by); };
  };
  // The full case sorts by_kind as key=value pairs and takes owner and stage from the first group.
  // A requirement with only a rule prints "only rule: ". The by-keys case follows the given order
  // (stage, owner), omits a null count and prints no requirements section for an empty array. A
  // non-object first key gives a blank line and the AGENTS column alone, and a non-object answer
  // prints nothing.
  check_view_cases({
      {"impact full", impact({}),
       R"({"agents_changed":12,"agents_render_error":0,"distinct_artifacts":3,"by_kind":{"vector":10,"telegraf":2},
          "groups":[{"key":{"owner":"ops","stage":"canary"},"count":2,"agents":["a","b"]},
                    {"key":{"owner":"net"},"agents":10},{"key":"x","count":null,"agents":3},{}],
          "requirements":[{"rule":"four eyes on prod","team":"sre","four_eyes":true,"satisfied":true,
                           "reason":"prod hosts"},{"rule":"only rule"},{"team":7,"four_eyes":"yes","reason":"r"}]})",
       "agents changed:     12\n"
       "render errors:      0\n"
       "distinct artifacts: 3\n"
       "by kind:            telegraf=2,vector=10\n"
       "\n"
       "owner  stage   AGENTS\n"
       "ops    canary  2\n"
       "net    -       10\n"
       "-      -       -\n"
       "-      -       -\n"
       "\nrequirements:\n"
       "  four eyes on prod team sre, four eyes (satisfied): prod hosts\n"
       "  only rule: \n"
       "  : r\n"},
      {"impact by keys", impact({"stage", "owner"}),
       R"({"agents_changed":0,"agents_render_error":null,"groups":[{"key":{"owner":"ops","stage":"canary"},"count":2}],
          "requirements":[]})",
       "agents changed: 0\n"
       "\n"
       "stage   owner  AGENTS\n"
       "canary  ops    2\n"},
      {"impact with a first group key that is no object", impact({}), R"({"groups":[{"key":[1],"count":4}]})",
       "\nAGENTS\n4\n"},
      {"impact with empty groups", impact({}), R"({"agents_changed":1,"groups":[]})", "agents changed: 1\n"},
      {"impact of no object", impact({}), R"([1,2])", ""},
  });
}

TEST(PreviewViews, ExplainGolden) {
  // The winner line shows its precedence in parentheses. Entries with a template file read
  // "template via file (use, reading sets)" and are tagged "(route)"; non-string target sets are
  // dropped. A non-object entry still yields an arrow line. A null value prints "(removed)", a
  // multi-line value is printed in triple quotes, and "entries" that is not an array prints
  // nothing.
  check_view_cases({
      {"explain", render_explain,
       R"({"entries":[
          {"path":"inputs.cpu.interval","value":"10s",
           "winner":{"file":"layers/web.toml","precedence":400,"value":"10s","directive":"set"},
           "overridden":[
             {"file":"layers/base.toml","precedence":100,"directive":"merge","value":{"b":1,"a.b":[1.0,true]}},
             {"file":"routes/r.toml","template_file":"templates/t.toml","use":"web","target_sets":["edge",5,"core"],
              "precedence":2.0},
             {"file":"f.toml","template_file":"t.toml","use":"u","target_sets":[],"directive":"absent"},
             {"file":"g.toml","use":"u","precedence":-3,"value":null},
             "not an object"]},
          {"path":"outputs.file.path","value":null},
          {"value":"a\nb"}]})",
       "inputs.cpu.interval = \"10s\"\n"
       "  \u2190 layers/web.toml  (400) \"10s\"\n"
       "  \u2190 layers/base.toml  (100, merge) { \"a.b\" = [1.0, true], b = 1 }\n"
       "  \u2190 templates/t.toml via routes/r.toml (use web, reading edge, core)  (route)\n"
       "  \u2190 t.toml via f.toml (use u)  (route)\n"
       "  \u2190 g.toml  (-3)\n"
       "  \u2190   (route)\n"
       "outputs.file.path = (removed)\n"
       " = '''\na\nb'''\n"},
      {"explain without entries", render_explain, R"({"entries":{}})", ""},
  });
}

TEST(PreviewViews, GroupKeyCells) {
  // A missing member of an object key, or a key that is not an object at all, gives "-" for each
  // requested name.
  EXPECT_EQ(group_key_cells(json_value(R"({"key":{"kind":"vector"}})"), {"kind", "version"}),
            (std::vector<std::string>{"vector", "-"}));
  EXPECT_EQ(group_key_cells(json_value(R"({"key":7})"), {"kind"}), (std::vector<std::string>{"-"}));
}

}  // namespace output_views_preview_test
}  // namespace cv::commands
