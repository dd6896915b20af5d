// Rollout and approval policies: in which stages a new revision reaches the
// hosts of some agent kinds, and what a change set touching some hosts must
// carry. Bake times, window texts and the reference pattern stay texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/kinds.hpp"
#include "cv-core/selector.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// The agent kinds a rollout policy governs, in the given order.
struct AppliesTo {
  std::vector<cv::core::AgentKind> agent_kinds;
  bool operator==(const AppliesTo&) const = default;
};

/// A time window in which a stage may run; only the control plane reads it.
struct Window {
  std::vector<std::string> days;
  std::string from;
  std::string to;
  std::string time_zone;
  bool operator==(const Window&) const = default;
};

/// One stage of a rollout.
struct Stage {
  std::string name;
  cv::core::Selector selector;
  std::optional<std::string> bake_time;
  std::vector<Window> windows;
  bool approval = false;
  bool operator==(const Stage&) const = default;
};

/// Health bounds of the fleet during a rollout, as ratios.
struct Guardrails {
  std::optional<double> min_in_sync_ratio;
  std::optional<double> max_health_regression;
  std::optional<double> max_not_reporting;
  bool operator==(const Guardrails&) const = default;
};

/// The body of kind RolloutPolicy.
struct RolloutPolicy {
  AppliesTo applies_to;
  std::vector<Stage> stages;
  Guardrails guardrails;
  bool operator==(const RolloutPolicy&) const = default;
};

/// The body of kind ApprovalPolicy.
struct ApprovalPolicy {
  cv::core::Selector any_host;
  bool require_external_ref = false;
  std::optional<std::string> external_ref_pattern;
  bool operator==(const ApprovalPolicy&) const = default;
};

const TypedRecord<AppliesTo>& typed_record_of(std::type_identity<AppliesTo>);
const TypedRecord<Window>& typed_record_of(std::type_identity<Window>);
const TypedRecord<Stage>& typed_record_of(std::type_identity<Stage>);
const TypedRecord<Guardrails>& typed_record_of(std::type_identity<Guardrails>);
const TypedRecord<RolloutPolicy>& typed_record_of(std::type_identity<RolloutPolicy>);
const TypedRecord<ApprovalPolicy>& typed_record_of(std::type_identity<ApprovalPolicy>);

}  // namespace cv::spec
