// The volumes a workload mounts into its agent container: a ConfigMap, a
// Secret or a claim by name, an empty directory, or a projection of keys and
// pod metadata files. Keys are those of the Kubernetes volume objects; that a
// volume names exactly one source is the workload lint's business.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// An empty directory; both texts as written (a quantity, a medium).
struct WorkloadEmptyDir {
  std::optional<std::string> size_limit;
  std::optional<std::string> medium;
  bool operator==(const WorkloadEmptyDir&) const = default;
};

/// One key of a projected object and the file it becomes.
struct WorkloadKeyPath {
  std::string key;
  std::string path;
  bool operator==(const WorkloadKeyPath&) const = default;
};

/// The keys of one ConfigMap or Secret that a projection puts into a volume.
struct WorkloadProjectedObject {
  std::string name;
  std::vector<WorkloadKeyPath> items;
  std::optional<bool> optional;
  bool operator==(const WorkloadProjectedObject&) const = default;
};

/// One file of pod metadata.
struct WorkloadFieldPath {
  std::string path;
  std::string field_path;
  bool operator==(const WorkloadFieldPath&) const = default;
};

/// The pod metadata files of a projection (`downwardAPI`).
struct WorkloadDownwardApi {
  std::vector<WorkloadFieldPath> items;
  bool operator==(const WorkloadDownwardApi&) const = default;
};

/// One source of a projected volume; any combination reads.
struct WorkloadProjection {
  std::optional<WorkloadProjectedObject> config_map;
  std::optional<WorkloadProjectedObject> secret;
  std::optional<WorkloadDownwardApi> downward_api;
  bool operator==(const WorkloadProjection&) const = default;
};

/// A projected volume; `sources` must be given, and may be empty.
struct WorkloadProjected {
  std::vector<WorkloadProjection> sources;
  bool operator==(const WorkloadProjected&) const = default;
};

/// One volume and its mount; read-only unless `readOnly` is false.
struct WorkloadVolume {
  std::string name;
  std::string mount_path;
  bool read_only = true;
  std::optional<std::string> config_map;
  std::optional<std::string> secret;
  std::optional<std::string> persistent_volume_claim;
  std::optional<WorkloadEmptyDir> empty_dir;
  std::optional<WorkloadProjected> projected;
  bool operator==(const WorkloadVolume&) const = default;
};

const TypedRecord<WorkloadEmptyDir>& typed_record_of(std::type_identity<WorkloadEmptyDir>);
const TypedRecord<WorkloadKeyPath>& typed_record_of(std::type_identity<WorkloadKeyPath>);
const TypedRecord<WorkloadProjectedObject>& typed_record_of(std::type_identity<WorkloadProjectedObject>);
const TypedRecord<WorkloadFieldPath>& typed_record_of(std::type_identity<WorkloadFieldPath>);
const TypedRecord<WorkloadDownwardApi>& typed_record_of(std::type_identity<WorkloadDownwardApi>);
const TypedRecord<WorkloadProjection>& typed_record_of(std::type_identity<WorkloadProjection>);
const TypedRecord<WorkloadProjected>& typed_record_of(std::type_identity<WorkloadProjected>);
const TypedRecord<WorkloadVolume>& typed_record_of(std::type_identity<WorkloadVolume>);

}  // namespace cv::spec
