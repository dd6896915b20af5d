// Rollout policy and placement checks: stages, bake times, guardrails; the
// placement's label, grace period and spread key.
#include <fmt/format.h>

#include "cv-core/duration.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

using core::quote_text;

void lint_rollout_policy(Findings& findings, const RolloutPolicy& policy) {
  // An empty stage list gets this one finding; the bake-time loop then has nothing to do.
  if (policy.stages.empty()) {
    findings.add("rollout.no_stages", "a RolloutPolicy needs at least one stage", "spec.stages");
  }
  for (const auto& stage : policy.stages) {
    // A stage without a bakeTime is not checked; each bad one gives its own finding.
    if (stage.bake_time && !core::parse_duration(*stage.bake_time)) {
      // No location is passed, so the tests expect these findings to carry an empty location.
      findings.add("spec.invalid_duration", fmt::format("invalid bakeTime {}", quote_text(*stage.bake_time)));
    }
  }
  const auto& guardrails = policy.guardrails;
  // The three optional ratios share one loop, so each one out of range gives its own finding, all
  // with the same text.
  for (const auto* ratio :
       {&guardrails.min_in_sync_ratio, &guardrails.max_health_regression, &guardrails.max_not_reporting}) {
    // An absent ratio is skipped. The bounds are inclusive, so 0 and 1 pass while 1.5 and -0.1
    // fail.
    if (*ratio && !(**ratio >= 0.0 && **ratio <= 1.0)) {  // a NaN fails both comparisons
      findings.add("rollout.guardrail_range", "guardrails are ratios between 0 and 1", "spec.guardrails");
    }
  }
}

void lint_placement(Findings& findings, const Placement& placement) {
  // The count check and the per-key check are separate: two keys, one of them invalid, give two
  // findings.
  if (placement.label.size() != 1) findings.add("placement.label", "label sets exactly one key", "spec.label");
  for (const auto& [key, value] : placement.label) {
    // A bad key or a bad value each gives the finding, which quotes only the key.
    if (!core::check_label_key(key) || !is_valid_label_value(value)) {
      findings.add("placement.label", fmt::format("invalid label {}", quote_text(key)), "spec.label");
    }
  }
  // grace and spread are optional; each is checked only when present.
  if (placement.grace && !core::parse_duration(*placement.grace)) {
    findings.add("spec.invalid_duration", fmt::format("invalid grace {}", quote_text(*placement.grace)), "spec.grace");
  }
  if (placement.spread && !core::check_label_key(*placement.spread)) {
    findings.add("placement.spread", fmt::format("invalid spread key {}", quote_text(*placement.spread)),
                 "spec.spread");
  }
}

}  // namespace cv::spec
