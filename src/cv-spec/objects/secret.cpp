#include "cv-spec/objects/secret.hpp"

namespace cv::spec {

const SpecRecord<SecretRef>& spec_record_of(std::type_identity<SecretRef>) {
  // A plain-text password written where the reference belongs must not be
  // echoed into the error message (and so into CI logs).
  static const SpecRecord<SecretRef> r("SecretRef", {
      required<&SecretRef::secret_ref>("secretRef"),
  }, FoundValues::Hidden);
  return r;
}

const SpecRecord<SecretSource>& spec_record_of(std::type_identity<SecretSource>) {
  static const SpecRecord<SecretSource> r("SecretSource", {
      required<&SecretSource::connection>("connection"),
      required<&SecretSource::path>("path"),
      optional<&SecretSource::key>("key"),
  });
  return r;
}

const SpecRecord<SecretConstraints>& spec_record_of(std::type_identity<SecretConstraints>) {
  static const SpecRecord<SecretConstraints> r("SecretConstraints", {
      defaulted<&SecretConstraints::charset>("charset"),
      optional<&SecretConstraints::max_length>("maxLength"),
  });
  return r;
}

const SpecRecord<Secret>& spec_record_of(std::type_identity<Secret>) {
  static const SpecRecord<Secret> r("Secret", {
      defaulted<&Secret::min_assurance>("minAssurance"),
      required<&Secret::grant>("grant"),
      optional<&Secret::constraints>("constraints"),
      optional<&Secret::source>("source"),
  });
  return r;
}

}  // namespace cv::spec
