// The [metadata] table of every spec document.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

struct Metadata {
  std::string name;
  std::string owner;
  std::optional<std::string> description;
  std::map<std::string, std::string> labels;
  bool operator==(const Metadata&) const = default;
};
const TypedRecord<Metadata>& typed_record_of(std::type_identity<Metadata>);

/// Reads a metadata value (a table, or a list of its fields in the order
/// name, owner, description, labels); the message names no field path.
cv::core::Result<Metadata> read_metadata(const cv::core::Json& value);

/// name and owner always; description when present; labels when not empty.
cv::core::Json metadata_to_json(const Metadata& metadata);

}  // namespace cv::spec
