/*
 * Tests the provenance reader and formatter on hand-built structs and on JSON answers shaped like
 * server output. These cover how badly typed or out-of-range fields degrade to absent and the
 * exact text each case produces.
 */
#include "cv-spec/provenance.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace provenance_test {

// Covers one step of each display form and an entry with no value and no steps.
TEST(Provenance, Lines) {
  ExplainStep winner{.file = "layers/web.toml", .precedence = 400, .value = core::Json("10s")};
  ExplainStep templated{.file = "routes/r.toml",
                        .template_file = "templates/t.toml",
                        .use = "web",
                        .target_sets = {"edge", "core"},
                        .directive = "merge"};
  // A template file without a use prints only the file. The negative precedence is shown beside
  // the directive.
  ExplainStep no_use{.file = "f.toml", .template_file = "t.toml", .precedence = -2, .directive = "append"};
  std::vector<ExplainEntry> entries{
      {.path = "inputs.cpu.interval", .value = core::Json("10s"), .steps = {winner, templated, no_use}},
      {.path = "x", .value = std::nullopt, .steps = {}}};
  // The winner has a precedence but no directive, so it prints "(400)". The templated step has
  // none, so it prints "(route, merge)". Entry "x" prints only its "(removed)" header.
  EXPECT_EQ(format_provenance_lines(entries),
            "inputs.cpu.interval = \"10s\"\n"
            "  \u2190 layers/web.toml  (400) \"10s\"\n"
            "  \u2190 templates/t.toml via routes/r.toml (use web, reading edge, core)  (route, merge)\n"
            "  \u2190 f.toml  (-2, append)\n"
            "x = (removed)\n");
  // An empty entry list gives an empty string.
  EXPECT_EQ(format_provenance_lines({}), "");
}

// Bounds used here: 9223372036854775807 is the largest int64 and is kept. 9223372036854775808 is
// one past it and falls back to "route". -9223372036854775808 is read as a signed integer and
// kept.
TEST(Provenance, EdgeCases) {
  // Steps as the server sends them: precedence as a float, a string or
  // beyond the signed 64-bit range counts as absent; a template file
  // without a use (or a use without a template file) shows the file alone.
  const core::Json answer = cv::testing::json_value(R"({"entries":[
    {"path":"script","value":"line one\nline two","winner":{"file":"a.toml","precedence":1.5,"value":"x\ny"},
     "overridden":[{"file":"b.toml","precedence":"7"},
                   {"file":"c.toml","precedence":9223372036854775808,"directive":"merge"},
                   {"file":"d.toml","template_file":"t.toml","precedence":9223372036854775807},
                   {"file":"e.toml","use":"web","precedence":-9223372036854775808,"directive":"set"},
                   {"file":"f.toml","template_file":"t.toml","use":"web","target_sets":[1,"edge"]},
                   {"file":"g.toml","template_file":"t.toml","use":"web","target_sets":[],"directive":"absent",
                    "value":{"b":1.0,"a":[null]}}]},
    {"path":"gone","value":null,"winner":{"file":"h.toml","precedence":0,"value":null}},
    {"path":"alone","value":{"param":"p","format":"f"}}]})");
  // Multi-line strings render in ''' form, both for the entry and for the winner's value. The
  // directive "set" on e.toml and "absent" on g.toml print nothing. The non-string target set is
  // dropped. The empty target_sets on g.toml prints "(use web)" alone. A null winner value prints
  // nothing after "(0)". "alone" has neither winner nor overridden, so it gets only its header
  // line.
  EXPECT_EQ(format_provenance_lines(explain_entries_from_json(answer)),
            "script = '''\n"
            "line one\n"
            "line two'''\n"
            "  \u2190 a.toml  (route) '''\n"
            "x\n"
            "y'''\n"
            "  \u2190 b.toml  (route)\n"
            "  \u2190 c.toml  (route, merge)\n"
            "  \u2190 d.toml  (9223372036854775807)\n"
            "  \u2190 e.toml  (-9223372036854775808)\n"
            "  \u2190 t.toml via f.toml (use web, reading edge)  (route)\n"
            "  \u2190 t.toml via g.toml (use web)  (route) { a = [\"\"], b = 1.0 }\n"
            "gone = (removed)\n"
            "  \u2190 h.toml  (0)\n"
            "alone = { param = \"p\", format = \"f\" }\n");
}

// Each field of the wrong JSON type falls back to its empty or absent form, without failing the
// read.
TEST(Provenance, ReadingSteps) {
  auto s = explain_step_from_json(cv::testing::json_value(
      R"({"file":1,"template_file":"t","use":2,"target_sets":"x","precedence":9223372036854775808,
          "directive":"","value":null})"));
  EXPECT_EQ(s.file, "");
  EXPECT_EQ(s.template_file, "t");
  EXPECT_EQ(s.use, std::nullopt);
  EXPECT_TRUE(s.target_sets.empty());
  EXPECT_EQ(s.precedence, std::nullopt);
  // The empty directive survives, because only "set" and "absent" are filtered.
  EXPECT_EQ(s.directive, "");
  EXPECT_EQ(s.value, std::nullopt);
  // Precedence is still read when the directive is dropped.
  EXPECT_EQ(explain_step_from_json(cv::testing::json_value(R"({"precedence":-5,"directive":"set"})")).precedence, -5);
  EXPECT_EQ(explain_step_from_json(cv::testing::json_value(R"({"directive":"absent"})")).directive, std::nullopt);
  EXPECT_TRUE(explain_entries_from_json(cv::testing::json_value(R"({"entries":null})")).empty());
  // The null winner adds no step, while the empty overridden object still becomes one step with
  // all defaults.
  auto entries = explain_entries_from_json(cv::testing::json_value(R"({"entries":[{"winner":null,"overridden":[{}]}]})"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].steps.size(), 1u);
}

}  // namespace provenance_test
}  // namespace cv::spec
