#include "cv-spec/objects/placement.hpp"

namespace cv::spec {

const SpecRecord<Placement>& spec_record_of(std::type_identity<Placement>) {
  static const SpecRecord<Placement> r("Placement", {
      required<&Placement::among>("among"),
      required<&Placement::count>("count"),
      optional<&Placement::spread>("spread"),
      required<&Placement::label>("label"),
      optional<&Placement::grace>("grace"),
  });
  return r;
}

std::expected<Placement, SpecFieldError> deserialize_placement(const SpecValue& spec) {
  return read_typed<Placement>(spec);
}
SpecValue placement_to_json(const Placement& placement) { return typed_to_json(placement); }

}  // namespace cv::spec
