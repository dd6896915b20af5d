/*
 * Builds the field tables for the four Secret records. Each table is a function-local static,
 * created on its first call and then returned by reference, so every caller shares one table. Each
 * entry ties a member pointer to its spec key and marks it as required, optional or defaulted.
 */
#include "cv-spec/objects/secret.hpp"

namespace cv::spec {

const TypedRecord<SecretRef>& typed_record_of(std::type_identity<SecretRef>) {
  // A plain-text password written where the reference belongs must not be
  // echoed into the error message (and so into CI logs).
  static const TypedRecord<SecretRef> r("SecretRef", {
      required<&SecretRef::secret_ref>("secretRef"),
  }, {.found_values = FoundValues::Hidden});
  return r;
}

const TypedRecord<SecretSource>& typed_record_of(std::type_identity<SecretSource>) {
  static const TypedRecord<SecretSource> r("SecretSource", {
      required<&SecretSource::connection>("connection"),
      required<&SecretSource::path>("path"),
      optional<&SecretSource::key>("key"),
  });
  return r;
}

const TypedRecord<SecretConstraints>& typed_record_of(std::type_identity<SecretConstraints>) {
  static const TypedRecord<SecretConstraints> r("SecretConstraints", {
      defaulted<&SecretConstraints::charset>("charset"),
      optional<&SecretConstraints::max_length>("maxLength"),
  });
  return r;
}

// Only grant is required here, so a Secret spec may leave out minAssurance, constraints and
// source.
const TypedRecord<Secret>& typed_record_of(std::type_identity<Secret>) {
  static const TypedRecord<Secret> r("Secret", {
      defaulted<&Secret::min_assurance>("minAssurance"),
      required<&Secret::grant>("grant"),
      optional<&Secret::constraints>("constraints"),
      optional<&Secret::source>("source"),
  });
  return r;
}

}  // namespace cv::spec
