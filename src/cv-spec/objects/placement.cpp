/*
 * Gives Placement a field table, built once into a function-local static on first call, in which
 * only the two text fields spread and grace are optional.
 */
#include "cv-spec/objects/placement.hpp"

namespace cv::spec {

const TypedRecord<Placement>& typed_record_of(std::type_identity<Placement>) {
  static const TypedRecord<Placement> r("Placement", {
      required<&Placement::among>("among"),
      required<&Placement::count>("count"),
      optional<&Placement::spread>("spread"),
      required<&Placement::label>("label"),
      optional<&Placement::grace>("grace"),
  });
  return r;
}

}  // namespace cv::spec
