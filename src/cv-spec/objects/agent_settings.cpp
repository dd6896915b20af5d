/*
 * Registers field tables that let the generic typed reader and writer handle each agent settings
 * object and its nested heartbeat, status, telemetry and tap records. Each table is a
 * function-local static built on first call, mapping camelCase keys to snake_case members. Nested
 * records are resolved through their own typed_record_of overloads, so a settings table only names
 * the member, not how to read it. Table order gives the order of unknown-field lists and of array
 * positions.
 */
#include "cv-spec/objects/agent_settings.hpp"

namespace cv::spec {

const TypedRecord<Heartbeat>& typed_record_of(std::type_identity<Heartbeat>) {
  static const TypedRecord<Heartbeat> r("Heartbeat", {
      optional<&Heartbeat::interval>("interval"),
      optional<&Heartbeat::log_level>("logLevel"),
      optional<&Heartbeat::log_limit>("logLimit"),
  });
  return r;
}

const TypedRecord<LogstashHeartbeat>& typed_record_of(std::type_identity<LogstashHeartbeat>) {
  static const TypedRecord<LogstashHeartbeat> r("LogstashHeartbeat", {
      optional<&LogstashHeartbeat::interval>("interval"),
      optional<&LogstashHeartbeat::ca_file>("caFile"),
  });
  return r;
}

const TypedRecord<HeartbeatStatus>& typed_record_of(std::type_identity<HeartbeatStatus>) {
  static const TypedRecord<HeartbeatStatus> r("HeartbeatStatus", {
      optional<&HeartbeatStatus::fail>("fail"),
      optional<&HeartbeatStatus::warn>("warn"),
  });
  return r;
}

const TypedRecord<AgentTelemetry>& typed_record_of(std::type_identity<AgentTelemetry>) {
  static const TypedRecord<AgentTelemetry> r("AgentTelemetry", {
      defaulted<&AgentTelemetry::enabled>("enabled").json(JsonRule::Always),
      optional<&AgentTelemetry::interval>("interval"),
      optional<&AgentTelemetry::selector>("selector"),
  });
  return r;
}

const TypedRecord<Tap>& typed_record_of(std::type_identity<Tap>) {
  static const TypedRecord<Tap> r("Tap", {
      defaulted<&Tap::enabled>("enabled").json(JsonRule::Always),
      optional<&Tap::max_seconds>("maxSeconds"),
      optional<&Tap::max_events>("maxEvents"),
      defaulted<&Tap::redact>("redact"),
  });
  return r;
}

const TypedRecord<TelegrafSettings>& typed_record_of(std::type_identity<TelegrafSettings>) {
  // Every entry is optional or defaulted, so an empty table reads to a TelegrafSettings with all
  // members unset or empty.
  static const TypedRecord<TelegrafSettings> r("TelegrafSettings", {
      optional<&TelegrafSettings::watch_interval>("watchInterval"),
      optional<&TelegrafSettings::heartbeat>("heartbeat"),
      optional<&TelegrafSettings::status>("status"),
      optional<&TelegrafSettings::telemetry>("telemetry"),
      defaulted<&TelegrafSettings::projected_labels>("projectedLabels"),
      optional<&TelegrafSettings::host_tag>("hostTag"),
      optional<&TelegrafSettings::tap>("tap"),
  });
  return r;
}

const TypedRecord<VectorSettings>& typed_record_of(std::type_identity<VectorSettings>) {
  // Vector shares Heartbeat, AgentTelemetry and Tap with Telegraf but has no status or host tag.
  static const TypedRecord<VectorSettings> r("VectorSettings", {
      optional<&VectorSettings::poll_interval>("pollInterval"),
      optional<&VectorSettings::heartbeat>("heartbeat"),
      defaulted<&VectorSettings::projected_labels>("projectedLabels"),
      optional<&VectorSettings::telemetry>("telemetry"),
      optional<&VectorSettings::tap>("tap"),
  });
  return r;
}

const TypedRecord<LogstashSettings>& typed_record_of(std::type_identity<LogstashSettings>) {
  // The key heartbeat here resolves to LogstashHeartbeat through the member's type, not to the
  // Heartbeat used by the others.
  static const TypedRecord<LogstashSettings> r("LogstashSettings", {
      optional<&LogstashSettings::poll_interval>("pollInterval"),
      optional<&LogstashSettings::heartbeat>("heartbeat"),
      defaulted<&LogstashSettings::projected_labels>("projectedLabels"),
      optional<&LogstashSettings::tap>("tap"),
  });
  return r;
}

const TypedRecord<ElasticSettings>& typed_record_of(std::type_identity<ElasticSettings>) {
  // Elastic has no heartbeat, telemetry or tap entries, so those keys are rejected as unknown
  // fields.
  static const TypedRecord<ElasticSettings> r("ElasticSettings", {
      optional<&ElasticSettings::poll_timeout>("pollTimeout"),
      defaulted<&ElasticSettings::projected_labels>("projectedLabels"),
      optional<&ElasticSettings::upgrade_source_uri>("upgradeSourceUri"),
  });
  return r;
}

}  // namespace cv::spec
