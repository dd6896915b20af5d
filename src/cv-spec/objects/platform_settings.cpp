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

}  // namespace cv::spec
