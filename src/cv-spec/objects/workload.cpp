/*
 * Typed records for the Workload body and the parts declared with it, each built once as a
 * function-local static. The order of entries in a record carries meaning: keys are listed in that
 * order in unknown-field messages, a JSON array is read positionally in that order, and for
 * Workload the canonical layout writes keys in that order. Integer members refuse values outside
 * their type, so a port of 65536 or a replica count of -1 fails with the key's path.
 */
#include "cv-spec/objects/workload.hpp"

namespace cv::spec {

// Both keys are optional, so `{}` reads as a route and is written back as `{}`; any other key,
// such as `path`, is refused with `name` or `host` as the choices.
const TypedRecord<WorkloadRoute>& typed_record_of(std::type_identity<WorkloadRoute>) {
  static const TypedRecord<WorkloadRoute> r("WorkloadRoute", {
                                                                 optional<&WorkloadRoute::name>("name"),
                                                                 optional<&WorkloadRoute::host>("host"),
                                                             });
  return r;
}

// name and port are required and come first, so `["web", 8080]` fills a port, while a one-element
// array fails with length 1 against 4 entries. An empty routes list is not written back.
const TypedRecord<WorkloadPort>& typed_record_of(std::type_identity<WorkloadPort>) {
  static const TypedRecord<WorkloadPort> r("WorkloadPort", {
                                                               required<&WorkloadPort::name>("name"),
                                                               required<&WorkloadPort::port>("port"),
                                                               optional<&WorkloadPort::protocol>("protocol"),
                                                               defaulted<&WorkloadPort::routes>("routes"),
                                                           });
  return r;
}

// maxSkew is defaulted to 1 and written back even when not given, so `{topologyKey = "zone"}`
// writes `"maxSkew":1`; 0 is accepted.
const TypedRecord<WorkloadSpread>& typed_record_of(std::type_identity<WorkloadSpread>) {
  static const TypedRecord<WorkloadSpread> r(
      "WorkloadSpread", {
                             required<&WorkloadSpread::topology_key>("topologyKey"),
                             defaulted<&WorkloadSpread::max_skew>("maxSkew"),
                             optional<&WorkloadSpread::when_unsatisfiable>("whenUnsatisfiable"),
                         });
  return r;
}

// Every key is optional free text, so `{}` and an operator of `Whatever` both read; the member has
// a trailing underscore because `operator` is a C++ keyword, while the document key stays
// `operator`.
const TypedRecord<Toleration>& typed_record_of(std::type_identity<Toleration>) {
  static const TypedRecord<Toleration> r("Toleration", {
                                                           optional<&Toleration::key>("key"),
                                                           optional<&Toleration::operator_>("operator"),
                                                           optional<&Toleration::value>("value"),
                                                           optional<&Toleration::effect>("effect"),
                                                       });
  return r;
}

// Both maps are defaulted, so `resources = {}` or `[]` engages Workload's optional with two empty
// maps, written back as `{}`.
const TypedRecord<WorkloadResources>& typed_record_of(std::type_identity<WorkloadResources>) {
  static const TypedRecord<WorkloadResources> r("WorkloadResources", {
                                                                         defaulted<&WorkloadResources::requests>("requests"),
                                                                         defaulted<&WorkloadResources::limits>("limits"),
                                                                     });
  return r;
}

// size is required and must be text (`"10Gi"`, not 10); a one-element array fills size alone.
const TypedRecord<WorkloadPersistence>& typed_record_of(std::type_identity<WorkloadPersistence>) {
  static const TypedRecord<WorkloadPersistence> r(
      "WorkloadPersistence", {
                                  required<&WorkloadPersistence::size>("size"),
                                  optional<&WorkloadPersistence::storage_class>("storageClass"),
                              });
  return r;
}

// port is required and names a port as text, so the integer 9090 is refused.
const TypedRecord<WorkloadPodMonitor>& typed_record_of(std::type_identity<WorkloadPodMonitor>) {
  static const TypedRecord<WorkloadPodMonitor> r("WorkloadPodMonitor",
                                                 {
                                                     required<&WorkloadPodMonitor::port>("port"),
                                                     optional<&WorkloadPodMonitor::path>("path"),
                                                     optional<&WorkloadPodMonitor::interval>("interval"),
                                                     optional<&WorkloadPodMonitor::scrape_timeout>("scrapeTimeout"),
                                                 });
  return r;
}

// 18 entries, of which connector, agentKind and version must be given, so a positional array needs
// at least three elements and fails beyond 18. replicas is defaulted to 1 and written even at its
// default; maxUnavailable is optional, so 0 is kept and written while absence writes nothing.
const TypedRecord<Workload>& typed_record_of(std::type_identity<Workload>) {
  static const TypedRecord<Workload> r("Workload", {
                                                       required<&Workload::connector>("connector"),
                                                       required<&Workload::agent_kind>("agentKind"),
                                                       required<&Workload::version>("version"),
                                                       optional<&Workload::image>("image"),
                                                       defaulted<&Workload::replicas>("replicas"),
                                                       defaulted<&Workload::labels>("labels"),
                                                       defaulted<&Workload::pod_annotations>("podAnnotations"),
                                                       defaulted<&Workload::ports>("ports"),
                                                       optional<&Workload::resources>("resources"),
                                                       optional<&Workload::persistence>("persistence"),
                                                       defaulted<&Workload::volumes>("volumes"),
                                                       optional<&Workload::max_unavailable>("maxUnavailable"),
                                                       defaulted<&Workload::node_selector>("nodeSelector"),
                                                       defaulted<&Workload::tolerations>("tolerations"),
                                                       optional<&Workload::priority_class_name>("priorityClassName"),
                                                       defaulted<&Workload::topology_spread>("topologySpread"),
                                                       defaulted<&Workload::env>("env"),
                                                       optional<&Workload::pod_monitor>("podMonitor"),
                                                   });
  return r;
}

}  // namespace cv::spec
