/*
 * Typed records for the Usage body and its parts, each built once as a function-local static. A
 * Usage must name selector, interval and port; products and apps fall back to empty, and web stays
 * unset when absent.
 */
#include "cv-spec/objects/usage.hpp"

namespace cv::spec {

// A product needs both its name and its match patterns.
const TypedRecord<Product>& typed_record_of(std::type_identity<Product>) {
  static const TypedRecord<Product> r("Product", {
      required<&Product::name>("name"),
      required<&Product::match>("match"),
  });
  return r;
}

const TypedRecord<UsageApps>& typed_record_of(std::type_identity<UsageApps>) {
  static const TypedRecord<UsageApps> r("UsageApps", {
      optional<&UsageApps::unmapped>("unmapped"),
  });
  return r;
}

// A web table must list domains; idleThreshold stays unset unless given.
const TypedRecord<UsageWeb>& typed_record_of(std::type_identity<UsageWeb>) {
  static const TypedRecord<UsageWeb> r("UsageWeb", {
      required<&UsageWeb::domains>("domains"),
      optional<&UsageWeb::idle_threshold>("idleThreshold"),
  });
  return r;
}

const TypedRecord<Usage>& typed_record_of(std::type_identity<Usage>) {
  static const TypedRecord<Usage> r("Usage", {
      required<&Usage::selector>("selector"),
      required<&Usage::interval>("interval"),
      required<&Usage::port>("port"),
      defaulted<&Usage::products>("products"),
      defaulted<&Usage::apps>("apps"),
      optional<&Usage::web>("web"),
  });
  return r;
}

}  // namespace cv::spec
