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

}  // namespace cv::spec
