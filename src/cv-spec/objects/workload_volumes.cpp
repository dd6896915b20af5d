/*
 * Gives each workload volume struct a TypedRecord that pairs its members with the camelCase keys
 * they are read from and written to, and marks each key as required, optional or defaulted. Each
 * typed_record_of overload is picked by its std::type_identity tag and builds its table once, in a
 * function-local static, on the first call. Later calls return a reference to that same table.
 * Structs nested in other structs, such as the WorkloadProjection entries in
 * WorkloadProjected::sources, have records of their own here.
 */
#include "cv-spec/objects/workload_volumes.hpp"

namespace cv::spec {

const TypedRecord<WorkloadEmptyDir>& typed_record_of(std::type_identity<WorkloadEmptyDir>) {
  // Both keys are optional, so an empty table reads as a WorkloadEmptyDir with neither a size
  // limit nor a medium; neither text is checked here.
  static const TypedRecord<WorkloadEmptyDir> r("WorkloadEmptyDir", {
                                                                       optional<&WorkloadEmptyDir::size_limit>("sizeLimit"),
                                                                       optional<&WorkloadEmptyDir::medium>("medium"),
                                                                   });
  return r;
}

// Both sides of the mapping are required, so an entry that gives a key without a path, or a path
// without a key, does not read.
const TypedRecord<WorkloadKeyPath>& typed_record_of(std::type_identity<WorkloadKeyPath>) {
  static const TypedRecord<WorkloadKeyPath> r("WorkloadKeyPath", {
                                                                     required<&WorkloadKeyPath::key>("key"),
                                                                     required<&WorkloadKeyPath::path>("path"),
                                                                 });
  return r;
}

// items is defaulted, so an object named without a key list reads with an empty list; optional
// keeps three states (absent, true, false) because its member is std::optional<bool>.
const TypedRecord<WorkloadProjectedObject>& typed_record_of(std::type_identity<WorkloadProjectedObject>) {
  static const TypedRecord<WorkloadProjectedObject> r("WorkloadProjectedObject",
                                                      {
                                                          required<&WorkloadProjectedObject::name>("name"),
                                                          defaulted<&WorkloadProjectedObject::items>("items"),
                                                          optional<&WorkloadProjectedObject::optional>("optional"),
                                                      });
  return r;
}

// Both keys are required; fieldPath is the key for the snake-case member field_path.
const TypedRecord<WorkloadFieldPath>& typed_record_of(std::type_identity<WorkloadFieldPath>) {
  static const TypedRecord<WorkloadFieldPath> r("WorkloadFieldPath", {
                                                                         required<&WorkloadFieldPath::path>("path"),
                                                                         required<&WorkloadFieldPath::field_path>("fieldPath"),
                                                                     });
  return r;
}

// Unlike items of a projected object, items here is required, so a downwardAPI table without it
// does not read.
const TypedRecord<WorkloadDownwardApi>& typed_record_of(std::type_identity<WorkloadDownwardApi>) {
  static const TypedRecord<WorkloadDownwardApi> r("WorkloadDownwardApi", {
                                                                             required<&WorkloadDownwardApi::items>("items"),
                                                                         });
  return r;
}

// downwardAPI keeps that capitalisation as its key, while the member is downward_api; each of the
// three sources reads or is left empty on its own.
const TypedRecord<WorkloadProjection>& typed_record_of(std::type_identity<WorkloadProjection>) {
  static const TypedRecord<WorkloadProjection> r("WorkloadProjection",
                                                 {
                                                     optional<&WorkloadProjection::config_map>("configMap"),
                                                     optional<&WorkloadProjection::secret>("secret"),
                                                     optional<&WorkloadProjection::downward_api>("downwardAPI"),
                                                 });
  return r;
}

// sources is required, so a projected table without it does not read, while an empty list does.
const TypedRecord<WorkloadProjected>& typed_record_of(std::type_identity<WorkloadProjected>) {
  static const TypedRecord<WorkloadProjected> r("WorkloadProjected", {
                                                                         required<&WorkloadProjected::sources>("sources"),
                                                                     });
  return r;
}

// Only name and mountPath are required; every volume source is optional, so this record accepts a
// volume naming zero or several sources.
const TypedRecord<WorkloadVolume>& typed_record_of(std::type_identity<WorkloadVolume>) {
  static const TypedRecord<WorkloadVolume> r(
      "WorkloadVolume", {
                             required<&WorkloadVolume::name>("name"),
                             required<&WorkloadVolume::mount_path>("mountPath"),
                             // Absent reads as true, so false must be written to survive a read-back.
                             defaulted<&WorkloadVolume::read_only>("readOnly").json(JsonRule::Always),
                             optional<&WorkloadVolume::config_map>("configMap"),
                             optional<&WorkloadVolume::secret>("secret"),
                             optional<&WorkloadVolume::persistent_volume_claim>("persistentVolumeClaim"),
                             optional<&WorkloadVolume::empty_dir>("emptyDir"),
                             optional<&WorkloadVolume::projected>("projected"),
                         });
  return r;
}

}  // namespace cv::spec
