// Placements: pick a number of hosts among a selector's, spread over one
// label's values, and mark them with a label.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "cv-core/selector.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

struct Placement {
  cv::core::Selector among;
  std::uint32_t count = 0;
  std::optional<std::string> spread;       // a label key
  std::map<std::string, std::string> label;  // the lint wants one entry
  std::optional<std::string> grace;        // a duration, kept as written
  bool operator==(const Placement&) const = default;
};

const TypedRecord<Placement>& typed_record_of(std::type_identity<Placement>);

}  // namespace cv::spec
