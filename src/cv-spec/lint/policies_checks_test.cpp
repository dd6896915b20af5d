// RolloutPolicy and Placement documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace policies_checks_test {

using lint_rows_test::Case;
using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// Wraps spec lines in a RolloutPolicy named "waves" that already applies to telegraf, so cases add
// only stages and guardrails.
std::string policy(std::string_view spec) {
  return spec_document("RolloutPolicy", "waves", "appliesTo = { agentKinds = [\"telegraf\"] }\n" + std::string(spec));
}

// Wraps spec lines in a Placement named "canary" with a fixed selector and a count of 3.
std::string placement(std::string_view spec) {
  return spec_document("Placement", "canary",
                       "among = { matchLabels = { tier = \"web\" } }\ncount = 3\n" + std::string(spec));
}

// A stage table left open on purpose: each case closes it with ", bakeTime = ... }" or " }".
const std::string stage = "{ name = \"first\", selector = { matchLabels = { ring = \"0\" } }";

TEST(RolloutChecks, StagesBakeTimesAndGuardrails) {
  // Inclusive bounds 0 and 1 pass; an empty stage list is reported; two bad bake times give two
  // findings, and the third stage has no bakeTime; three out-of-range ratios give three identical
  // findings.
  const std::vector<Case> cases = {
      {"stages = [" + stage + ", bakeTime = \"1h\" }]\nguardrails = { minInSyncRatio = 0, maxNotReporting = 1 }\n", {}},
      {"stages = []\n", {{"rollout.no_stages", "a RolloutPolicy needs at least one stage", "spec.stages"}}},
      // No location, one finding per stage in stage order.
      {"stages = [" + stage + ", bakeTime = \"later\" }, " + stage + ", bakeTime = \"1 h\" }, " + stage + " }]\n",
       {{"spec.invalid_duration", "invalid bakeTime \"1 h\"", ""},
        {"spec.invalid_duration", "invalid bakeTime \"later\"", ""}}},
      {"stages = [" + stage +
           " }]\nguardrails = { minInSyncRatio = 1.5, maxHealthRegression = -0.1, "
           "maxNotReporting = 2 }\n",
       {{"rollout.guardrail_range", "guardrails are ratios between 0 and 1", "spec.guardrails"},
        {"rollout.guardrail_range", "guardrails are ratios between 0 and 1", "spec.guardrails"},
        {"rollout.guardrail_range", "guardrails are ratios between 0 and 1", "spec.guardrails"}}},
  };
  // Each case is checked under the rollout policies path, and the spec is streamed on failure.
  for (const auto& c : cases) EXPECT_EQ(findings_of("policies/rollout/waves.toml", policy(c.spec)), c.want) << c.spec;
}

TEST(PlacementChecks, LabelGraceAndSpread) {
  // The label must have exactly one valid key and value; a bad value with a second key gives both
  // findings. The tests expect the spread check to reject a 129-character key and a key that ends
  // in '-'.
  const std::vector<Case> cases = {
      {"label = { canary = \"yes\" }\ngrace = \"10m\"\nspread = \"topology.kubernetes.io/zone\"\n", {}},
      {"label = {}\n", {{"placement.label", "label sets exactly one key", "spec.label"}}},
      {"label = { a = \"1\", b = \"2\" }\n", {{"placement.label", "label sets exactly one key", "spec.label"}}},
      {"label = { Canary = \"yes\" }\n", {{"placement.label", "invalid label \"Canary\"", "spec.label"}}},
      {"label = { canary = \"yes\", ring = \"a\\nb\" }\n",
       {{"placement.label", "invalid label \"ring\"", "spec.label"},
        {"placement.label", "label sets exactly one key", "spec.label"}}},
      {"label = { canary = \"yes\" }\ngrace = \"a while\"\n",
       {{"spec.invalid_duration", "invalid grace \"a while\"", "spec.grace"}}},
      {"label = { canary = \"yes\" }\nspread = \"" + std::string(129, 'z') + "\"\n",
       {{"placement.spread", "invalid spread key \"" + std::string(129, 'z') + "\"", "spec.spread"}}},
      {"label = { canary = \"yes\" }\nspread = \"zone-\"\n",
       {{"placement.spread", "invalid spread key \"zone-\"", "spec.spread"}}},
  };
  // Each case is checked as a placement file, and the spec is streamed on failure to show which
  // case broke.
  for (const auto& c : cases) EXPECT_EQ(findings_of("placements/canary.toml", placement(c.spec)), c.want) << c.spec;
}

}  // namespace policies_checks_test
}  // namespace cv::spec
