// Pipelines publish inputs of a receiving layer; attachments send chosen
// agents' measurements to one published input.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "cv-core/selector.hpp"
#include "cv-spec/objects/secret.hpp"
#include "cv-spec/objects/targets.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

struct PublishedInput {
  std::string source;  // the receiving instance's key within the layer
  InputProfile profile = InputProfile::PrometheusRemoteWrite;
  std::string url;
  std::string username;
  SecretRef password;
  UsableBy usable_by;
  cv::core::Selector senders;
  bool operator==(const PublishedInput&) const = default;
};

struct Pipeline {
  std::string layer;
  std::map<std::string, PublishedInput> inputs;
  bool operator==(const Pipeline&) const = default;
};

struct Attachment {
  std::string pipeline;
  std::string input;
  cv::core::Selector selector;
  std::vector<std::string> measurements;
  bool enabled = false;  // in force only when said so
  bool operator==(const Attachment&) const = default;
};

const TypedRecord<PublishedInput>& typed_record_of(std::type_identity<PublishedInput>);
const TypedRecord<Pipeline>& typed_record_of(std::type_identity<Pipeline>);
const TypedRecord<Attachment>& typed_record_of(std::type_identity<Attachment>);

}  // namespace cv::spec
