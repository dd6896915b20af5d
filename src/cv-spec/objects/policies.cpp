/*
 * Gives the rollout and approval policy structs their field tables, each built once into a
 * function-local static on first call. The tables nest by type: RolloutPolicy's entries hold an
 * AppliesTo, a vector of Stage and a Guardrails, and each Stage holds a vector of Window, so every
 * nested type has its own accessor here.
 */
#include "cv-spec/objects/policies.hpp"

namespace cv::spec {

const TypedRecord<AppliesTo>& typed_record_of(std::type_identity<AppliesTo>) {
  static const TypedRecord<AppliesTo> r("AppliesTo", {
      required<&AppliesTo::agent_kinds>("agentKinds"),
  });
  return r;
}

const TypedRecord<Window>& typed_record_of(std::type_identity<Window>) {
  static const TypedRecord<Window> r("Window", {
      required<&Window::days>("days"),
      required<&Window::from>("from"),
      required<&Window::to>("to"),
      required<&Window::time_zone>("timeZone"),
  });
  return r;
}

const TypedRecord<Stage>& typed_record_of(std::type_identity<Stage>) {
  // Only name and selector are required for a stage. bakeTime is optional text, while windows and
  // approval are defaulted, with approval starting as false in Stage.
  static const TypedRecord<Stage> r("Stage", {
      required<&Stage::name>("name"),
      required<&Stage::selector>("selector"),
      optional<&Stage::bake_time>("bakeTime"),
      defaulted<&Stage::windows>("windows"),
      defaulted<&Stage::approval>("approval"),
  });
  return r;
}

const TypedRecord<Guardrails>& typed_record_of(std::type_identity<Guardrails>) {
  static const TypedRecord<Guardrails> r("Guardrails", {
      optional<&Guardrails::min_in_sync_ratio>("minInSyncRatio"),
      optional<&Guardrails::max_health_regression>("maxHealthRegression"),
      optional<&Guardrails::max_not_reporting>("maxNotReporting"),
  });
  return r;
}

const TypedRecord<RolloutPolicy>& typed_record_of(std::type_identity<RolloutPolicy>) {
  // guardrails is defaulted even though it is a whole struct. Its three ratios are
  // std::optional<double>, so a default Guardrails holds no bound at all.
  static const TypedRecord<RolloutPolicy> r("RolloutPolicy", {
      required<&RolloutPolicy::applies_to>("appliesTo"),
      required<&RolloutPolicy::stages>("stages"),
      defaulted<&RolloutPolicy::guardrails>("guardrails"),
  });
  return r;
}

const TypedRecord<ApprovalPolicy>& typed_record_of(std::type_identity<ApprovalPolicy>) {
  static const TypedRecord<ApprovalPolicy> r("ApprovalPolicy", {
      required<&ApprovalPolicy::any_host>("anyHost"),
      defaulted<&ApprovalPolicy::require_external_ref>("requireExternalRef"),
      optional<&ApprovalPolicy::external_ref_pattern>("externalRefPattern"),
  });
  return r;
}

}  // namespace cv::spec
