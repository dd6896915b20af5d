/*
 * Gives each settings struct of the control plane's services a field table, built once into a
 * function-local static on first call and returned by reference. No entry here is marked required.
 * The std::optional fields are listed as optional, and the vectors and the mcp flag are listed as
 * defaulted.
 */
#include "cv-spec/objects/platform_settings.hpp"

namespace cv::spec {

const TypedRecord<JourneySettings>& typed_record_of(std::type_identity<JourneySettings>) {
  // JourneySettings and UsageSettings both use the key metricLabels, each for its own settings
  // object.
  static const TypedRecord<JourneySettings> r("JourneySettings", {
      defaulted<&JourneySettings::metric_labels>("metricLabels"),
      optional<&JourneySettings::failed_runs_kept>("failedRunsKept"),
      optional<&JourneySettings::passed_runs_kept>("passedRunsKept"),
  });
  return r;
}

const TypedRecord<UsageSettings>& typed_record_of(std::type_identity<UsageSettings>) {
  static const TypedRecord<UsageSettings> r("UsageSettings", {
      defaulted<&UsageSettings::metric_labels>("metricLabels"),
  });
  return r;
}

const TypedRecord<RetentionSettings>& typed_record_of(std::type_identity<RetentionSettings>) {
  // Each retention entry is a std::optional<std::string> duration text listed as optional, so the
  // struct keeps an absent value apart from an empty text.
  static const TypedRecord<RetentionSettings> r("RetentionSettings", {
      optional<&RetentionSettings::status_events>("statusEvents"),
      optional<&RetentionSettings::agent_logs>("agentLogs"),
      optional<&RetentionSettings::secret_deliveries>("secretDeliveries"),
      optional<&RetentionSettings::artifacts_unreferenced>("artifactsUnreferenced"),
      optional<&RetentionSettings::silent_agents>("silentAgents"),
      optional<&RetentionSettings::diagnostics>("diagnostics"),
  });
  return r;
}

const TypedRecord<AssistantSettings>& typed_record_of(std::type_identity<AssistantSettings>) {
  static const TypedRecord<AssistantSettings> r("AssistantSettings", {
      optional<&AssistantSettings::default_model>("defaultModel"),
      optional<&AssistantSettings::prompt_addendum>("promptAddendum"),
      defaulted<&AssistantSettings::mcp>("mcp"),
  });
  return r;
}

const TypedRecord<AlertingSettings>& typed_record_of(std::type_identity<AlertingSettings>) {
  // None of the five alerting lists sets a JSON rule, unlike the defaulted entries in journey and
  // pipeline that pass JsonRule::Always or JsonRule::WhenNotDefault.
  static const TypedRecord<AlertingSettings> r("AlertingSettings", {
      defaulted<&AlertingSettings::labels>("labels"),
      defaulted<&AlertingSettings::required_tags>("requiredTags"),
      defaulted<&AlertingSettings::required_any_tags>("requiredAnyTags"),
      defaulted<&AlertingSettings::forbidden_tags>("forbiddenTags"),
      defaulted<&AlertingSettings::forbidden_alert_labels>("forbiddenAlertLabels"),
  });
  return r;
}

}  // namespace cv::spec
