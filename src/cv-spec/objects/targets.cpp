/*
 * Typed records for a target set and its parts. Each entry ties a member to its document key and
 * says whether the key must be given (required), may be absent and leave the std::optional empty
 * (optional), or falls back to the member's initial value (defaulted). Targets nests UsableBy,
 * TargetLimits and TargetSource, which nests HostsSource. Each record is built once, on first
 * call, as a function-local static and returned by reference.
 */
#include "cv-spec/objects/targets.hpp"

namespace cv::spec {

const TypedRecord<UsableBy>& typed_record_of(std::type_identity<UsableBy>) {
  // Written whole; its holders leave it out while no team is named.
  static const TypedRecord<UsableBy> r("UsableBy", {
      defaulted<&UsableBy::teams>("teams").json(JsonRule::Always),
  });
  return r;
}

const TypedRecord<TargetLimits>& typed_record_of(std::type_identity<TargetLimits>) {
  static const TypedRecord<TargetLimits> r("TargetLimits", {
      optional<&TargetLimits::removed_percent>("removedPercent"),
      optional<&TargetLimits::removed_min>("removedMin"),
  });
  return r;
}

const TypedRecord<HostsSource>& typed_record_of(std::type_identity<HostsSource>) {
  static const TypedRecord<HostsSource> r("HostsSource", {
      required<&HostsSource::selector>("selector"),
  });
  return r;
}

// None of the eight keys is required, so an empty table reads as a source with every field unset
// or empty.
const TypedRecord<TargetSource>& typed_record_of(std::type_identity<TargetSource>) {
  static const TypedRecord<TargetSource> r("TargetSource", {
      optional<&TargetSource::connection>("connection"),
      optional<&TargetSource::object>("object"),
      optional<&TargetSource::network_view>("networkView"),
      defaulted<&TargetSource::networks>("networks"),
      defaulted<&TargetSource::network_attrs>("networkAttrs"),
      optional<&TargetSource::name>("name"),
      optional<&TargetSource::dns_view>("dnsView"),
      optional<&TargetSource::hosts>("hosts"),
  });
  return r;
}

// Only source must be given; usableBy, key and limits carry WhenNotDefault, so a set with no
// teams, the address key and no limits writes none of the three.
const TypedRecord<Targets>& typed_record_of(std::type_identity<Targets>) {
  static const TypedRecord<Targets> r("Targets", {
      defaulted<&Targets::usable_by>("usableBy").json(JsonRule::WhenNotDefault),
      // "address" is what an absent key reads as, so it is not written.
      defaulted<&Targets::key>("key").json(JsonRule::WhenNotDefault),
      defaulted<&Targets::attrs>("attrs"),
      defaulted<&Targets::max>("max"),
      defaulted<&Targets::limits>("limits").json(JsonRule::WhenNotDefault),
      required<&Targets::source>("source"),
  });
  return r;
}

}  // namespace cv::spec
