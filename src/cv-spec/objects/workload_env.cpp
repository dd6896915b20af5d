/*
 * Typed records for a container's environment variables: WorkloadEnv holds a literal value and/or
 * a WorkloadEnvSource, which may hold two key references, a field reference and a resource-field
 * reference at once. Each record is built once as a function-local static, and its entry order
 * fixes the order of keys in messages and of elements in the array form.
 */
#include "cv-spec/objects/workload_env.hpp"

namespace cv::spec {

// name precedes key, so `{}` reports `name` missing first. optional is three-valued: absent stays
// nullopt, distinct from an explicit false, which is written back.
const TypedRecord<WorkloadKeyRef>& typed_record_of(std::type_identity<WorkloadKeyRef>) {
  static const TypedRecord<WorkloadKeyRef> r("WorkloadKeyRef", {
                                                                   required<&WorkloadKeyRef::name>("name"),
                                                                   required<&WorkloadKeyRef::key>("key"),
                                                                   optional<&WorkloadKeyRef::optional>("optional"),
                                                               });
  return r;
}

const TypedRecord<WorkloadFieldRef>& typed_record_of(std::type_identity<WorkloadFieldRef>) {
  static const TypedRecord<WorkloadFieldRef> r("WorkloadFieldRef", {
                                                                       required<&WorkloadFieldRef::field_path>("fieldPath"),
                                                                   });
  return r;
}

// resource is required; divisor must be text such as `"1m"`, so an integer is refused.
const TypedRecord<WorkloadResourceFieldRef>& typed_record_of(std::type_identity<WorkloadResourceFieldRef>) {
  static const TypedRecord<WorkloadResourceFieldRef> r("WorkloadResourceFieldRef",
                                                       {
                                                           required<&WorkloadResourceFieldRef::resource>("resource"),
                                                           optional<&WorkloadResourceFieldRef::divisor>("divisor"),
                                                       });
  return r;
}

// Every entry is optional, so `{}` or `[]` reads as an empty source, and several references may be
// set together.
const TypedRecord<WorkloadEnvSource>& typed_record_of(std::type_identity<WorkloadEnvSource>) {
  static const TypedRecord<WorkloadEnvSource> r(
      "WorkloadEnvSource", {
                                optional<&WorkloadEnvSource::config_map_key_ref>("configMapKeyRef"),
                                optional<&WorkloadEnvSource::secret_key_ref>("secretKeyRef"),
                                optional<&WorkloadEnvSource::field_ref>("fieldRef"),
                                optional<&WorkloadEnvSource::resource_field_ref>("resourceFieldRef"),
                            });
  return r;
}

// Only name is required; an empty value `""` is kept and written back.
const TypedRecord<WorkloadEnv>& typed_record_of(std::type_identity<WorkloadEnv>) {
  static const TypedRecord<WorkloadEnv> r("WorkloadEnv", {
                                                             required<&WorkloadEnv::name>("name"),
                                                             optional<&WorkloadEnv::value>("value"),
                                                             optional<&WorkloadEnv::value_from>("valueFrom"),
                                                         });
  return r;
}

}  // namespace cv::spec
