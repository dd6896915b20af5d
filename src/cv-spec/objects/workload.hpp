// The body of a Workload document: one agent deployment that a Kubernetes
// connector runs, in the terms of a pod template. The typed read checks keys,
// kinds and integer ranges only; names, quantities, paths and durations stay
// texts for the workload lint.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/kinds.hpp"
#include "cv-spec/objects/workload_env.hpp"
#include "cv-spec/objects/workload_volumes.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// One route of a port; an empty route reads.
struct WorkloadRoute {
  std::optional<std::string> name;
  std::optional<std::string> host;
  bool operator==(const WorkloadRoute&) const = default;
};

/// One port of the workload's pods; the protocol is free text.
struct WorkloadPort {
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::string> protocol;
  std::vector<WorkloadRoute> routes;
  bool operator==(const WorkloadPort&) const = default;
};

/// One topology spread constraint.
struct WorkloadSpread {
  std::string topology_key;
  std::uint32_t max_skew = 1;
  std::optional<std::string> when_unsatisfiable;
  bool operator==(const WorkloadSpread&) const = default;
};

/// One taint toleration; operator and effect are free text.
struct Toleration {
  std::optional<std::string> key;
  std::optional<std::string> operator_;
  std::optional<std::string> value;
  std::optional<std::string> effect;
  bool operator==(const Toleration&) const = default;
};

/// Requests and limits: resource name to quantity text.
struct WorkloadResources {
  std::map<std::string, std::string> requests;
  std::map<std::string, std::string> limits;
  bool operator==(const WorkloadResources&) const = default;
};

struct WorkloadPersistence {
  std::string size;
  std::optional<std::string> storage_class;
  bool operator==(const WorkloadPersistence&) const = default;
};

/// How the metrics endpoint is scraped; `port` names one of the ports.
struct WorkloadPodMonitor {
  std::string port;
  std::optional<std::string> path;
  std::optional<std::string> interval;
  std::optional<std::string> scrape_timeout;
  bool operator==(const WorkloadPodMonitor&) const = default;
};

struct Workload {
  std::string connector;
  cv::core::AgentKind agent_kind = cv::core::AgentKind::Telegraf;
  std::string version;
  std::optional<std::string> image;
  std::uint32_t replicas = 1;
  std::map<std::string, std::string> labels;
  std::map<std::string, std::string> pod_annotations;
  std::vector<WorkloadPort> ports;
  std::optional<WorkloadResources> resources;
  std::optional<WorkloadPersistence> persistence;
  std::vector<WorkloadVolume> volumes;
  std::optional<std::uint32_t> max_unavailable;
  std::map<std::string, std::string> node_selector;
  std::vector<Toleration> tolerations;
  std::optional<std::string> priority_class_name;
  std::vector<WorkloadSpread> topology_spread;
  std::vector<WorkloadEnv> env;
  std::optional<WorkloadPodMonitor> pod_monitor;
  bool operator==(const Workload&) const = default;
};

const TypedRecord<WorkloadRoute>& typed_record_of(std::type_identity<WorkloadRoute>);
const TypedRecord<WorkloadPort>& typed_record_of(std::type_identity<WorkloadPort>);
const TypedRecord<WorkloadSpread>& typed_record_of(std::type_identity<WorkloadSpread>);
const TypedRecord<Toleration>& typed_record_of(std::type_identity<Toleration>);
const TypedRecord<WorkloadResources>& typed_record_of(std::type_identity<WorkloadResources>);
const TypedRecord<WorkloadPersistence>& typed_record_of(std::type_identity<WorkloadPersistence>);
const TypedRecord<WorkloadPodMonitor>& typed_record_of(std::type_identity<WorkloadPodMonitor>);
const TypedRecord<Workload>& typed_record_of(std::type_identity<Workload>);

}  // namespace cv::spec
