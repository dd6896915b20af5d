#include "cv-spec/objects/policies.hpp"

namespace cv::spec {

const SpecRecord<AppliesTo>& spec_record_of(std::type_identity<AppliesTo>) {
  static const SpecRecord<AppliesTo> r("AppliesTo", {
      required<&AppliesTo::agent_kinds>("agentKinds"),
  });
  return r;
}

const SpecRecord<Window>& spec_record_of(std::type_identity<Window>) {
  static const SpecRecord<Window> r("Window", {
      required<&Window::days>("days"),
      required<&Window::from>("from"),
      required<&Window::to>("to"),
      required<&Window::time_zone>("timeZone"),
  });
  return r;
}

const SpecRecord<Stage>& spec_record_of(std::type_identity<Stage>) {
  static const SpecRecord<Stage> r("Stage", {
      required<&Stage::name>("name"),
      required<&Stage::selector>("selector"),
      optional<&Stage::bake_time>("bakeTime"),
      defaulted<&Stage::windows>("windows"),
      defaulted<&Stage::approval>("approval"),
  });
  return r;
}

const SpecRecord<Guardrails>& spec_record_of(std::type_identity<Guardrails>) {
  static const SpecRecord<Guardrails> r("Guardrails", {
      optional<&Guardrails::min_in_sync_ratio>("minInSyncRatio"),
      optional<&Guardrails::max_health_regression>("maxHealthRegression"),
      optional<&Guardrails::max_not_reporting>("maxNotReporting"),
  });
  return r;
}

const SpecRecord<RolloutPolicy>& spec_record_of(std::type_identity<RolloutPolicy>) {
  static const SpecRecord<RolloutPolicy> r("RolloutPolicy", {
      required<&RolloutPolicy::applies_to>("appliesTo"),
      required<&RolloutPolicy::stages>("stages"),
      defaulted<&RolloutPolicy::guardrails>("guardrails"),
  });
  return r;
}

const SpecRecord<ApprovalPolicy>& spec_record_of(std::type_identity<ApprovalPolicy>) {
  static const SpecRecord<ApprovalPolicy> r("ApprovalPolicy", {
      required<&ApprovalPolicy::any_host>("anyHost"),
      defaulted<&ApprovalPolicy::require_external_ref>("requireExternalRef"),
      optional<&ApprovalPolicy::external_ref_pattern>("externalRefPattern"),
  });
  return r;
}

std::expected<RolloutPolicy, SpecFieldError> deserialize_rollout_policy(const SpecValue& spec) {
  return read_typed<RolloutPolicy>(spec);
}
std::expected<ApprovalPolicy, SpecFieldError> deserialize_approval_policy(const SpecValue& spec) {
  return read_typed<ApprovalPolicy>(spec);
}

SpecValue rollout_policy_to_json(const RolloutPolicy& policy) { return typed_to_json(policy); }
SpecValue approval_policy_to_json(const ApprovalPolicy& policy) { return typed_to_json(policy); }
SpecValue applies_to_to_json(const AppliesTo& applies_to) { return typed_to_json(applies_to); }
SpecValue stage_to_json(const Stage& stage) { return typed_to_json(stage); }
SpecValue window_to_json(const Window& window) { return typed_to_json(window); }
SpecValue guardrails_to_json(const Guardrails& guardrails) { return typed_to_json(guardrails); }

}  // namespace cv::spec
