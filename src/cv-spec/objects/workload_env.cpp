#include "cv-spec/objects/workload_env.hpp"

namespace cv::spec {

const SpecRecord<WorkloadKeyRef>& spec_record_of(std::type_identity<WorkloadKeyRef>) {
  static const SpecRecord<WorkloadKeyRef> r("WorkloadKeyRef", {
                                                                  required<&WorkloadKeyRef::name>("name"),
                                                                  required<&WorkloadKeyRef::key>("key"),
                                                                  optional<&WorkloadKeyRef::optional>("optional"),
                                                              });
  return r;
}

const SpecRecord<WorkloadFieldRef>& spec_record_of(std::type_identity<WorkloadFieldRef>) {
  static const SpecRecord<WorkloadFieldRef> r("WorkloadFieldRef", {
                                                                      required<&WorkloadFieldRef::field_path>("fieldPath"),
                                                                  });
  return r;
}

const SpecRecord<WorkloadResourceFieldRef>& spec_record_of(std::type_identity<WorkloadResourceFieldRef>) {
  static const SpecRecord<WorkloadResourceFieldRef> r("WorkloadResourceFieldRef",
                                                      {
                                                          required<&WorkloadResourceFieldRef::resource>("resource"),
                                                          optional<&WorkloadResourceFieldRef::divisor>("divisor"),
                                                      });
  return r;
}

const SpecRecord<WorkloadEnvSource>& spec_record_of(std::type_identity<WorkloadEnvSource>) {
  static const SpecRecord<WorkloadEnvSource> r(
      "WorkloadEnvSource", {
                               optional<&WorkloadEnvSource::config_map_key_ref>("configMapKeyRef"),
                               optional<&WorkloadEnvSource::secret_key_ref>("secretKeyRef"),
                               optional<&WorkloadEnvSource::field_ref>("fieldRef"),
                               optional<&WorkloadEnvSource::resource_field_ref>("resourceFieldRef"),
                           });
  return r;
}

const SpecRecord<WorkloadEnv>& spec_record_of(std::type_identity<WorkloadEnv>) {
  static const SpecRecord<WorkloadEnv> r("WorkloadEnv", {
                                                            required<&WorkloadEnv::name>("name"),
                                                            optional<&WorkloadEnv::value>("value"),
                                                            optional<&WorkloadEnv::value_from>("valueFrom"),
                                                        });
  return r;
}

}  // namespace cv::spec
