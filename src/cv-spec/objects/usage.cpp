#include "cv-spec/objects/usage.hpp"

namespace cv::spec {

const SpecRecord<Product>& spec_record_of(std::type_identity<Product>) {
  static const SpecRecord<Product> r("Product", {
      required<&Product::name>("name"),
      required<&Product::match>("match"),
  });
  return r;
}

const SpecRecord<UsageApps>& spec_record_of(std::type_identity<UsageApps>) {
  static const SpecRecord<UsageApps> r("UsageApps", {
      optional<&UsageApps::unmapped>("unmapped"),
  });
  return r;
}

const SpecRecord<UsageWeb>& spec_record_of(std::type_identity<UsageWeb>) {
  static const SpecRecord<UsageWeb> r("UsageWeb", {
      required<&UsageWeb::domains>("domains"),
      optional<&UsageWeb::idle_threshold>("idleThreshold"),
  });
  return r;
}

const SpecRecord<Usage>& spec_record_of(std::type_identity<Usage>) {
  static const SpecRecord<Usage> r("Usage", {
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
