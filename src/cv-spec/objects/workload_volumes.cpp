#include "cv-spec/objects/workload_volumes.hpp"

namespace cv::spec {

const SpecRecord<WorkloadEmptyDir>& spec_record_of(std::type_identity<WorkloadEmptyDir>) {
  static const SpecRecord<WorkloadEmptyDir> r("WorkloadEmptyDir", {
                                                                      optional<&WorkloadEmptyDir::size_limit>("sizeLimit"),
                                                                      optional<&WorkloadEmptyDir::medium>("medium"),
                                                                  });
  return r;
}

const SpecRecord<WorkloadKeyPath>& spec_record_of(std::type_identity<WorkloadKeyPath>) {
  static const SpecRecord<WorkloadKeyPath> r("WorkloadKeyPath", {
                                                                    required<&WorkloadKeyPath::key>("key"),
                                                                    required<&WorkloadKeyPath::path>("path"),
                                                                });
  return r;
}

const SpecRecord<WorkloadProjectedObject>& spec_record_of(std::type_identity<WorkloadProjectedObject>) {
  static const SpecRecord<WorkloadProjectedObject> r("WorkloadProjectedObject",
                                                     {
                                                         required<&WorkloadProjectedObject::name>("name"),
                                                         defaulted<&WorkloadProjectedObject::items>("items"),
                                                         optional<&WorkloadProjectedObject::optional>("optional"),
                                                     });
  return r;
}

const SpecRecord<WorkloadFieldPath>& spec_record_of(std::type_identity<WorkloadFieldPath>) {
  static const SpecRecord<WorkloadFieldPath> r("WorkloadFieldPath", {
                                                                        required<&WorkloadFieldPath::path>("path"),
                                                                        required<&WorkloadFieldPath::field_path>("fieldPath"),
                                                                    });
  return r;
}

const SpecRecord<WorkloadDownwardApi>& spec_record_of(std::type_identity<WorkloadDownwardApi>) {
  static const SpecRecord<WorkloadDownwardApi> r("WorkloadDownwardApi", {
                                                                            required<&WorkloadDownwardApi::items>("items"),
                                                                        });
  return r;
}

const SpecRecord<WorkloadProjection>& spec_record_of(std::type_identity<WorkloadProjection>) {
  static const SpecRecord<WorkloadProjection> r("WorkloadProjection",
                                                {
                                                    optional<&WorkloadProjection::config_map>("configMap"),
                                                    optional<&WorkloadProjection::secret>("secret"),
                                                    optional<&WorkloadProjection::downward_api>("downwardAPI"),
                                                });
  return r;
}

const SpecRecord<WorkloadProjected>& spec_record_of(std::type_identity<WorkloadProjected>) {
  static const SpecRecord<WorkloadProjected> r("WorkloadProjected", {
                                                                        required<&WorkloadProjected::sources>("sources"),
                                                                    });
  return r;
}

const SpecRecord<WorkloadVolume>& spec_record_of(std::type_identity<WorkloadVolume>) {
  static const SpecRecord<WorkloadVolume> r(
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
