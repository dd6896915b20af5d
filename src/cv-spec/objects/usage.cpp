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

std::expected<Usage, SpecFieldError> deserialize_usage(const SpecValue& spec) { return read_typed<Usage>(spec); }

SpecValue usage_to_json(const Usage& usage) { return typed_to_json(usage); }
SpecValue product_to_json(const Product& product) { return typed_to_json(product); }
SpecValue usage_apps_to_json(const UsageApps& apps) { return typed_to_json(apps); }
SpecValue usage_web_to_json(const UsageWeb& web) { return typed_to_json(web); }

}  // namespace cv::spec
