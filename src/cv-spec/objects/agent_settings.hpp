// The settings objects of the agent kinds ("telegraf", "elastic-agent",
// "vector", "logstash") and the parts they share. Every field is optional, so
// an empty spec table is a valid object; durations stay the texts written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/selector.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// The heartbeat of Telegraf and Vector.
struct Heartbeat {
  std::optional<std::string> interval;
  std::optional<std::string> log_level;
  std::optional<std::uint32_t> log_limit;
  bool operator==(const Heartbeat&) const = default;
};

/// The heartbeat of Logstash, which trusts its own CA file.
struct LogstashHeartbeat {
  std::optional<std::string> interval;
  std::optional<std::string> ca_file;
  bool operator==(const LogstashHeartbeat&) const = default;
};

/// The status texts of the Telegraf heartbeat (a table, not a value list).
struct HeartbeatStatus {
  std::optional<std::string> fail;
  std::optional<std::string> warn;
  bool operator==(const HeartbeatStatus&) const = default;
};

/// The agent's own telemetry; on unless switched off.
struct AgentTelemetry {
  bool enabled = true;
  std::optional<std::string> interval;
  std::optional<cv::core::Selector> selector;
  bool operator==(const AgentTelemetry&) const = default;
};

/// The event tap of an agent; off unless switched on.
struct Tap {
  bool enabled = false;
  std::optional<std::uint32_t> max_seconds;
  std::optional<std::uint32_t> max_events;
  std::vector<std::string> redact;
  bool operator==(const Tap&) const = default;
};

/// Settings object "telegraf".
struct TelegrafSettings {
  std::optional<std::string> watch_interval;
  std::optional<Heartbeat> heartbeat;
  std::optional<HeartbeatStatus> status;
  std::optional<AgentTelemetry> telemetry;
  std::vector<std::string> projected_labels;
  std::optional<HostTag> host_tag;
  std::optional<Tap> tap;
  bool operator==(const TelegrafSettings&) const = default;
};

/// Settings object "vector".
struct VectorSettings {
  std::optional<std::string> poll_interval;
  std::optional<Heartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<AgentTelemetry> telemetry;
  std::optional<Tap> tap;
  bool operator==(const VectorSettings&) const = default;
};

/// Settings object "logstash" (no telemetry; its own heartbeat).
struct LogstashSettings {
  std::optional<std::string> poll_interval;
  std::optional<LogstashHeartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<Tap> tap;
  bool operator==(const LogstashSettings&) const = default;
};

/// Settings object "elastic-agent".
struct ElasticSettings {
  std::optional<std::string> poll_timeout;
  std::vector<std::string> projected_labels;
  std::optional<std::string> upgrade_source_uri;
  bool operator==(const ElasticSettings&) const = default;
};

const TypedRecord<Heartbeat>& typed_record_of(std::type_identity<Heartbeat>);
const TypedRecord<LogstashHeartbeat>& typed_record_of(std::type_identity<LogstashHeartbeat>);
const TypedRecord<HeartbeatStatus>& typed_record_of(std::type_identity<HeartbeatStatus>);
const TypedRecord<AgentTelemetry>& typed_record_of(std::type_identity<AgentTelemetry>);
const TypedRecord<Tap>& typed_record_of(std::type_identity<Tap>);
const TypedRecord<TelegrafSettings>& typed_record_of(std::type_identity<TelegrafSettings>);
const TypedRecord<VectorSettings>& typed_record_of(std::type_identity<VectorSettings>);
const TypedRecord<LogstashSettings>& typed_record_of(std::type_identity<LogstashSettings>);
const TypedRecord<ElasticSettings>& typed_record_of(std::type_identity<ElasticSettings>);

}  // namespace cv::spec
