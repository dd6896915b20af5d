#include "cv-spec/objects/agent_settings.hpp"

namespace cv::spec {

const SpecRecord<Heartbeat>& spec_record_of(std::type_identity<Heartbeat>) {
  static const SpecRecord<Heartbeat> r("Heartbeat", {
      optional<&Heartbeat::interval>("interval"),
      optional<&Heartbeat::log_level>("logLevel"),
      optional<&Heartbeat::log_limit>("logLimit"),
  });
  return r;
}

const SpecRecord<LogstashHeartbeat>& spec_record_of(std::type_identity<LogstashHeartbeat>) {
  static const SpecRecord<LogstashHeartbeat> r("LogstashHeartbeat", {
      optional<&LogstashHeartbeat::interval>("interval"),
      optional<&LogstashHeartbeat::ca_file>("caFile"),
  });
  return r;
}

const SpecRecord<HeartbeatStatus>& spec_record_of(std::type_identity<HeartbeatStatus>) {
  static const SpecRecord<HeartbeatStatus> r("HeartbeatStatus", {
      optional<&HeartbeatStatus::fail>("fail"),
      optional<&HeartbeatStatus::warn>("warn"),
  });
  return r;
}

const SpecRecord<AgentTelemetry>& spec_record_of(std::type_identity<AgentTelemetry>) {
  static const SpecRecord<AgentTelemetry> r("AgentTelemetry", {
      defaulted<&AgentTelemetry::enabled>("enabled").json(JsonRule::Always),
      optional<&AgentTelemetry::interval>("interval"),
      optional<&AgentTelemetry::selector>("selector"),
  });
  return r;
}

const SpecRecord<Tap>& spec_record_of(std::type_identity<Tap>) {
  static const SpecRecord<Tap> r("Tap", {
      defaulted<&Tap::enabled>("enabled").json(JsonRule::Always),
      optional<&Tap::max_seconds>("maxSeconds"),
      optional<&Tap::max_events>("maxEvents"),
      defaulted<&Tap::redact>("redact"),
  });
  return r;
}

const SpecRecord<TelegrafSettings>& spec_record_of(std::type_identity<TelegrafSettings>) {
  static const SpecRecord<TelegrafSettings> r("TelegrafSettings", {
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

const SpecRecord<VectorSettings>& spec_record_of(std::type_identity<VectorSettings>) {
  static const SpecRecord<VectorSettings> r("VectorSettings", {
      optional<&VectorSettings::poll_interval>("pollInterval"),
      optional<&VectorSettings::heartbeat>("heartbeat"),
      defaulted<&VectorSettings::projected_labels>("projectedLabels"),
      optional<&VectorSettings::telemetry>("telemetry"),
      optional<&VectorSettings::tap>("tap"),
  });
  return r;
}

const SpecRecord<LogstashSettings>& spec_record_of(std::type_identity<LogstashSettings>) {
  static const SpecRecord<LogstashSettings> r("LogstashSettings", {
      optional<&LogstashSettings::poll_interval>("pollInterval"),
      optional<&LogstashSettings::heartbeat>("heartbeat"),
      defaulted<&LogstashSettings::projected_labels>("projectedLabels"),
      optional<&LogstashSettings::tap>("tap"),
  });
  return r;
}

const SpecRecord<ElasticSettings>& spec_record_of(std::type_identity<ElasticSettings>) {
  static const SpecRecord<ElasticSettings> r("ElasticSettings", {
      optional<&ElasticSettings::poll_timeout>("pollTimeout"),
      defaulted<&ElasticSettings::projected_labels>("projectedLabels"),
      optional<&ElasticSettings::upgrade_source_uri>("upgradeSourceUri"),
  });
  return r;
}

std::string_view host_tag_text(HostTag tag) { return spec_enum_text(tag); }

}  // namespace cv::spec
