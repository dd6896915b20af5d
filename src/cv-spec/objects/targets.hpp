// Target sets: targets filled by the control plane from a connection or
// from the fleet's hosts; and the team list that says who may use a shared
// object (target sets, published inputs).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/selector.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// The teams that may use a shared object; none when not given.
struct UsableBy {
  std::vector<std::string> teams;
  bool operator==(const UsableBy&) const = default;
};

/// Bounds on how many targets one update of the set may remove.
struct TargetLimits {
  std::optional<std::uint32_t> removed_percent;
  std::optional<std::uint32_t> removed_min;
  bool operator==(const TargetLimits&) const = default;
};

/// The fleet's own hosts as targets.
struct HostsSource {
  cv::core::Selector selector;
  bool operator==(const HostsSource&) const = default;
};

/// Where the targets come from: a connection (with the query fields of its
/// WAPI object) or the hosts. Which combinations make sense is the lint's
/// business.
struct TargetSource {
  std::optional<std::string> connection;
  std::optional<WapiObject> object;
  std::optional<std::string> network_view;
  std::vector<std::string> networks;
  std::map<std::string, std::string> network_attrs;
  std::optional<std::string> name;
  std::optional<std::string> dns_view;
  std::optional<HostsSource> hosts;
  bool operator==(const TargetSource&) const = default;
};

struct Targets {
  UsableBy usable_by;
  TargetKey key = TargetKey::Address;
  std::map<std::string, std::string> attrs;
  std::uint32_t max = 1000;
  TargetLimits limits;
  TargetSource source;
  bool operator==(const Targets&) const = default;
};

const TypedRecord<UsableBy>& typed_record_of(std::type_identity<UsableBy>);
const TypedRecord<TargetLimits>& typed_record_of(std::type_identity<TargetLimits>);
const TypedRecord<HostsSource>& typed_record_of(std::type_identity<HostsSource>);
const TypedRecord<TargetSource>& typed_record_of(std::type_identity<TargetSource>);
const TypedRecord<Targets>& typed_record_of(std::type_identity<Targets>);

}  // namespace cv::spec
