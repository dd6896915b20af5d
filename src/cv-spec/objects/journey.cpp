/*
 * Binds each journey struct to a field table that gives each member's JSON key and whether it is
 * required, optional or defaulted. Each accessor builds its table once, on its first call, into a
 * function-local static and returns a reference to it.
 */
#include "cv-spec/objects/journey.hpp"

namespace cv::spec {

const TypedRecord<Viewport>& typed_record_of(std::type_identity<Viewport>) {
  static const TypedRecord<Viewport> r("Viewport", {
      required<&Viewport::width>("width"),
      required<&Viewport::height>("height"),
  });
  return r;
}

const TypedRecord<Browser>& typed_record_of(std::type_identity<Browser>) {
  static const TypedRecord<Browser> r("Browser", {
      required<&Browser::start_url>("startUrl"),
      defaulted<&Browser::allow_hosts>("allowHosts").json(JsonRule::Always),
      optional<&Browser::viewport>("viewport"),
  });
  return r;
}

const TypedRecord<Desktop>& typed_record_of(std::type_identity<Desktop>) {
  static const TypedRecord<Desktop> r("Desktop", {
      required<&Desktop::app>("app"),
  });
  return r;
}

const TypedRecord<Journey>& typed_record_of(std::type_identity<Journey>) {
  // browser and desktop are separate optional entries. evidence starts as true in Journey and is
  // listed as defaulted with JsonRule::Always.
  static const TypedRecord<Journey> r("Journey", {
      required<&Journey::interval>("interval"),
      required<&Journey::timeout>("timeout"),
      required<&Journey::selector>("selector"),
      optional<&Journey::browser>("browser"),
      optional<&Journey::desktop>("desktop"),
      defaulted<&Journey::secrets>("secrets"),
      required<&Journey::script>("script"),
      defaulted<&Journey::evidence>("evidence").json(JsonRule::Always),
  });
  return r;
}

}  // namespace cv::spec
