// The body of kind Usage: which hosts collect usage data and how it is
// grouped into products. The interval stays the text written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/selector.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// A product: applications matched by patterns.
struct Product {
  std::string name;
  std::vector<std::string> match;
  bool operator==(const Product&) const = default;
};

/// What becomes of applications no product matches (a table, not a value
/// list).
struct UsageApps {
  std::optional<std::string> unmapped;
  bool operator==(const UsageApps&) const = default;
};

/// The web domains whose use is counted.
struct UsageWeb {
  std::vector<std::string> domains;
  std::optional<std::string> idle_threshold;
  bool operator==(const UsageWeb&) const = default;
};

/// The body of kind Usage.
struct Usage {
  cv::core::Selector selector;
  std::string interval;
  std::uint16_t port = 0;
  std::vector<Product> products;
  UsageApps apps;
  std::optional<UsageWeb> web;
  bool operator==(const Usage&) const = default;
};

const TypedRecord<Product>& typed_record_of(std::type_identity<Product>);
const TypedRecord<UsageApps>& typed_record_of(std::type_identity<UsageApps>);
const TypedRecord<UsageWeb>& typed_record_of(std::type_identity<UsageWeb>);
const TypedRecord<Usage>& typed_record_of(std::type_identity<Usage>);

}  // namespace cv::spec
