#include "cv-spec/provenance.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace provenance_test {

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
