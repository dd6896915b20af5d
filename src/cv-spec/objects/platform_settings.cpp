#include "cv-spec/objects/platform_settings.hpp"

namespace cv::spec {

const SpecRecord<JourneySettings>& spec_record_of(std::type_identity<JourneySettings>) {
  static const SpecRecord<JourneySettings> r("JourneySettings", {
      defaulted<&JourneySettings::metric_labels>("metricLabels"),
      optional<&JourneySettings::failed_runs_kept>("failedRunsKept"),
      optional<&JourneySettings::passed_runs_kept>("passedRunsKept"),
  });
  return r;
}

const SpecRecord<UsageSettings>& spec_record_of(std::type_identity<UsageSettings>) {
  static const SpecRecord<UsageSettings> r("UsageSettings", {
      defaulted<&UsageSettings::metric_labels>("metricLabels"),
  });
  return r;
}

const SpecRecord<RetentionSettings>& spec_record_of(std::type_identity<RetentionSettings>) {
  static const SpecRecord<RetentionSettings> r("RetentionSettings", {
      optional<&RetentionSettings::status_events>("statusEvents"),
      optional<&RetentionSettings::agent_logs>("agentLogs"),
      optional<&RetentionSettings::secret_deliveries>("secretDeliveries"),
      optional<&RetentionSettings::artifacts_unreferenced>("artifactsUnreferenced"),
      optional<&RetentionSettings::silent_agents>("silentAgents"),
      optional<&RetentionSettings::diagnostics>("diagnostics"),
  });
  return r;
}

const SpecRecord<AssistantSettings>& spec_record_of(std::type_identity<AssistantSettings>) {
  static const SpecRecord<AssistantSettings> r("AssistantSettings", {
      optional<&AssistantSettings::default_model>("defaultModel"),
      optional<&AssistantSettings::prompt_addendum>("promptAddendum"),
      defaulted<&AssistantSettings::mcp>("mcp"),
  });
  return r;
}

const SpecRecord<AlertingSettings>& spec_record_of(std::type_identity<AlertingSettings>) {
  static const SpecRecord<AlertingSettings> r("AlertingSettings", {
      defaulted<&AlertingSettings::labels>("labels"),
      defaulted<&AlertingSettings::required_tags>("requiredTags"),
      defaulted<&AlertingSettings::required_any_tags>("requiredAnyTags"),
      defaulted<&AlertingSettings::forbidden_tags>("forbiddenTags"),
      defaulted<&AlertingSettings::forbidden_alert_labels>("forbiddenAlertLabels"),
  });
  return r;
}

std::expected<JourneySettings, SpecFieldError> deserialize_journey_settings(const SpecValue& spec) {
  return read_typed<JourneySettings>(spec);
}
std::expected<UsageSettings, SpecFieldError> deserialize_usage_settings(const SpecValue& spec) {
  return read_typed<UsageSettings>(spec);
}
std::expected<RetentionSettings, SpecFieldError> deserialize_retention_settings(const SpecValue& spec) {
  return read_typed<RetentionSettings>(spec);
}
std::expected<AssistantSettings, SpecFieldError> deserialize_assistant_settings(const SpecValue& spec) {
  return read_typed<AssistantSettings>(spec);
}
std::expected<AlertingSettings, SpecFieldError> deserialize_alerting_settings(const SpecValue& spec) {
  return read_typed<AlertingSettings>(spec);
}

SpecValue journey_settings_to_json(const JourneySettings& settings) { return typed_to_json(settings); }
SpecValue usage_settings_to_json(const UsageSettings& settings) { return typed_to_json(settings); }
SpecValue retention_settings_to_json(const RetentionSettings& settings) { return typed_to_json(settings); }
SpecValue assistant_settings_to_json(const AssistantSettings& settings) { return typed_to_json(settings); }
SpecValue alerting_settings_to_json(const AlertingSettings& settings) { return typed_to_json(settings); }

}  // namespace cv::spec
