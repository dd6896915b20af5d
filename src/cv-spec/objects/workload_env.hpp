// The environment of a workload's agent container: a variable with a literal
// value or a reference to where the cluster takes it from. Keys are those of
// the Kubernetes environment-variable object; whether an element makes sense
// (one value or one reference) is the workload lint's business.
#pragma once

#include <optional>
#include <string>

#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// One key of a ConfigMap or a Secret.
struct WorkloadKeyRef {
  std::string name;
  std::string key;
  std::optional<bool> optional;
  bool operator==(const WorkloadKeyRef&) const = default;
};

/// One field of the pod.
struct WorkloadFieldRef {
  std::string field_path;
  bool operator==(const WorkloadFieldRef&) const = default;
};

/// One resource figure of the container; the divisor is a quantity text.
struct WorkloadResourceFieldRef {
  std::string resource;
  std::optional<std::string> divisor;
  bool operator==(const WorkloadResourceFieldRef&) const = default;
};

/// Where a variable's value comes from; any combination reads.
struct WorkloadEnvSource {
  std::optional<WorkloadKeyRef> config_map_key_ref;
  std::optional<WorkloadKeyRef> secret_key_ref;
  std::optional<WorkloadFieldRef> field_ref;
  std::optional<WorkloadResourceFieldRef> resource_field_ref;
  bool operator==(const WorkloadEnvSource&) const = default;
};

/// One environment variable.
struct WorkloadEnv {
  std::string name;
  std::optional<std::string> value;
  std::optional<WorkloadEnvSource> value_from;
  bool operator==(const WorkloadEnv&) const = default;
};

const TypedRecord<WorkloadKeyRef>& typed_record_of(std::type_identity<WorkloadKeyRef>);
const TypedRecord<WorkloadFieldRef>& typed_record_of(std::type_identity<WorkloadFieldRef>);
const TypedRecord<WorkloadResourceFieldRef>& typed_record_of(std::type_identity<WorkloadResourceFieldRef>);
const TypedRecord<WorkloadEnvSource>& typed_record_of(std::type_identity<WorkloadEnvSource>);
const TypedRecord<WorkloadEnv>& typed_record_of(std::type_identity<WorkloadEnv>);

}  // namespace cv::spec
