// Secret bodies, and the reference by which other objects name a Secret.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "cv-core/selector.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// `{secretRef = "name"}`: where a password or token belongs, the spec names
/// the Secret object that holds it.
struct SecretRef {
  std::string secret_ref;
  bool operator==(const SecretRef&) const = default;
};

/// Where the value comes from outside the control plane.
struct SecretSource {
  std::string connection;
  std::string path;
  std::optional<std::string> key;
  bool operator==(const SecretSource&) const = default;
};

struct SecretConstraints {
  Charset charset = Charset::Any;
  std::optional<std::uint32_t> max_length;
  bool operator==(const SecretConstraints&) const = default;
};

/// The rules around a secret the control plane holds; never the value.
struct Secret {
  Assurance min_assurance = Assurance::Low;
  cv::core::Selector grant;
  std::optional<SecretConstraints> constraints;
  std::optional<SecretSource> source;
  bool operator==(const Secret&) const = default;
};

const TypedRecord<SecretRef>& typed_record_of(std::type_identity<SecretRef>);
const TypedRecord<SecretSource>& typed_record_of(std::type_identity<SecretSource>);
const TypedRecord<SecretConstraints>& typed_record_of(std::type_identity<SecretConstraints>);
const TypedRecord<Secret>& typed_record_of(std::type_identity<Secret>);

}  // namespace cv::spec
