#include "cv-spec/provenance.hpp"

#include <gtest/gtest.h>

#include "cv-spec/canonical_value.hpp"
#include "support/json.hpp"

namespace cv::spec {
namespace provenance_test {

TEST(CanonicalValue, Forms) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "\"\""},
      {"true", "true"},
      {"-12", "-12"},
      {"3.0", "3.0"},
      {"0.1", "0.1"},
      {"1e21", "1000000000000000000000.0"},
      {"-0.0", "-0.0"},
      {R"("plain")", R"("plain")"},
      {R"("tab\tquote\"back\\")", R"("tab\tquote\"back\\")"},
      {R"("\u0001\u007f\u000b")", R"("\u0001\u007F\u000B")"},
      {R"("two\nlines")", "'''\ntwo\nlines'''"},
      {R"("two\nlines'")", R"("two\nlines'")"},
      {R"("a'''b\nc")", R"("a'''b\nc")"},
      {R"("cr\r\nlf")", R"("cr\r\nlf")"},
      {"[]", "[]"},
      {R"([1,"a",[true]])", R"([1, "a", [true]])"},
      {"{}", "{}"},
      {R"({"b":1,"a.b":2,"":3,"é":4})", R"({ "" = 3, "a.b" = 2, b = 1, "é" = 4 })"},
      {R"({"format":"x","each":"e","param":"p"})", R"({ param = "p", each = "e", format = "x" })"},
      {R"({"where":"w","targets":"t","a":1})", R"({ targets = "t", where = "w", a = 1 })"},
      {R"({"targets":["t"]})", R"({ targets = ["t"] })"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(write_canonical_value(cv::testing::json_value(in)), want) << in;
}

TEST(Provenance, Lines) {
  ExplainStep winner{.file = "layers/web.toml", .precedence = 400, .value = core::Json("10s")};
  ExplainStep templated{.file = "routes/r.toml",
                        .template_file = "templates/t.toml",
                        .use = "web",
                        .target_sets = {"edge", "core"},
                        .directive = "merge"};
  ExplainStep no_use{.file = "f.toml", .template_file = "t.toml", .precedence = -2, .directive = "append"};
  std::vector<ExplainEntry> entries{
      {.path = "inputs.cpu.interval", .value = core::Json("10s"), .steps = {winner, templated, no_use}},
      {.path = "x", .value = std::nullopt, .steps = {}}};
  EXPECT_EQ(format_provenance_lines(entries),
            "inputs.cpu.interval = \"10s\"\n"
            "  \u2190 layers/web.toml  (400) \"10s\"\n"
            "  \u2190 templates/t.toml via routes/r.toml (use web, reading edge, core)  (route, merge)\n"
            "  \u2190 f.toml  (-2, append)\n"
            "x = (removed)\n");
  EXPECT_EQ(format_provenance_lines({}), "");
}

TEST(Provenance, ReadingSteps) {
  auto s = explain_step_from_json(cv::testing::json_value(
      R"({"file":1,"template_file":"t","use":2,"target_sets":"x","precedence":9223372036854775808,
          "directive":"","value":null})"));
  EXPECT_EQ(s.file, "");
  EXPECT_EQ(s.template_file, "t");
  EXPECT_EQ(s.use, std::nullopt);
  EXPECT_TRUE(s.target_sets.empty());
  EXPECT_EQ(s.precedence, std::nullopt);
  EXPECT_EQ(s.directive, "");
  EXPECT_EQ(s.value, std::nullopt);
  EXPECT_EQ(explain_step_from_json(cv::testing::json_value(R"({"precedence":-5,"directive":"set"})")).precedence, -5);
  EXPECT_EQ(explain_step_from_json(cv::testing::json_value(R"({"directive":"absent"})")).directive, std::nullopt);
  EXPECT_TRUE(explain_entries_from_json(cv::testing::json_value(R"({"entries":null})")).empty());
  auto entries = explain_entries_from_json(cv::testing::json_value(R"({"entries":[{"winner":null,"overridden":[{}]}]})"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].steps.size(), 1u);
}

}  // namespace provenance_test
}  // namespace cv::spec
