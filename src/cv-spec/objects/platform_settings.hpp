// The settings objects of the control plane's own services ("journeys",
// "usage", "retention", "assistant", "alerting"). Every field is optional;
// durations stay the texts written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// Settings object "journeys".
struct JourneySettings {
  std::vector<std::string> metric_labels;
  std::optional<std::uint32_t> failed_runs_kept;
  std::optional<std::uint32_t> passed_runs_kept;
  bool operator==(const JourneySettings&) const = default;
};

/// Settings object "usage".
struct UsageSettings {
  std::vector<std::string> metric_labels;
  bool operator==(const UsageSettings&) const = default;
};

/// Settings object "retention": how long each kind of record is kept.
struct RetentionSettings {
  std::optional<std::string> status_events;
  std::optional<std::string> agent_logs;
  std::optional<std::string> secret_deliveries;
  std::optional<std::string> artifacts_unreferenced;
  std::optional<std::string> silent_agents;
  std::optional<std::string> diagnostics;
  bool operator==(const RetentionSettings&) const = default;
};

/// Settings object "assistant".
struct AssistantSettings {
  std::optional<std::string> default_model;
  std::optional<std::string> prompt_addendum;
  bool mcp = false;
  bool operator==(const AssistantSettings&) const = default;
};

/// Settings object "alerting": label and tag names alert rules must or must
/// not carry.
struct AlertingSettings {
  std::vector<std::string> labels;
  std::vector<std::string> required_tags;
  std::vector<std::string> required_any_tags;
  std::vector<std::string> forbidden_tags;
  std::vector<std::string> forbidden_alert_labels;
  bool operator==(const AlertingSettings&) const = default;
};

const TypedRecord<JourneySettings>& typed_record_of(std::type_identity<JourneySettings>);
const TypedRecord<UsageSettings>& typed_record_of(std::type_identity<UsageSettings>);
const TypedRecord<RetentionSettings>& typed_record_of(std::type_identity<RetentionSettings>);
const TypedRecord<AssistantSettings>& typed_record_of(std::type_identity<AssistantSettings>);
const TypedRecord<AlertingSettings>& typed_record_of(std::type_identity<AlertingSettings>);

}  // namespace cv::spec
