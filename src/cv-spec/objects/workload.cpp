#include "cv-spec/objects/workload.hpp"

namespace cv::spec {

const SpecRecord<WorkloadRoute>& spec_record_of(std::type_identity<WorkloadRoute>) {
  static const SpecRecord<WorkloadRoute> r("WorkloadRoute", {
                                                                optional<&WorkloadRoute::name>("name"),
                                                                optional<&WorkloadRoute::host>("host"),
                                                            });
  return r;
}

const SpecRecord<WorkloadPort>& spec_record_of(std::type_identity<WorkloadPort>) {
  static const SpecRecord<WorkloadPort> r("WorkloadPort", {
                                                              required<&WorkloadPort::name>("name"),
                                                              required<&WorkloadPort::port>("port"),
                                                              optional<&WorkloadPort::protocol>("protocol"),
                                                              defaulted<&WorkloadPort::routes>("routes"),
                                                          });
  return r;
}

const SpecRecord<WorkloadSpread>& spec_record_of(std::type_identity<WorkloadSpread>) {
  static const SpecRecord<WorkloadSpread> r(
      "WorkloadSpread", {
                            required<&WorkloadSpread::topology_key>("topologyKey"),
                            defaulted<&WorkloadSpread::max_skew>("maxSkew"),
                            optional<&WorkloadSpread::when_unsatisfiable>("whenUnsatisfiable"),
                        });
  return r;
}

const SpecRecord<Toleration>& spec_record_of(std::type_identity<Toleration>) {
  static const SpecRecord<Toleration> r("Toleration", {
                                                          optional<&Toleration::key>("key"),
                                                          optional<&Toleration::operator_>("operator"),
                                                          optional<&Toleration::value>("value"),
                                                          optional<&Toleration::effect>("effect"),
                                                      });
  return r;
}

const SpecRecord<WorkloadResources>& spec_record_of(std::type_identity<WorkloadResources>) {
  static const SpecRecord<WorkloadResources> r("WorkloadResources", {
                                                                        defaulted<&WorkloadResources::requests>("requests"),
                                                                        defaulted<&WorkloadResources::limits>("limits"),
                                                                    });
  return r;
}

const SpecRecord<WorkloadPersistence>& spec_record_of(std::type_identity<WorkloadPersistence>) {
  static const SpecRecord<WorkloadPersistence> r(
      "WorkloadPersistence", {
                                 required<&WorkloadPersistence::size>("size"),
                                 optional<&WorkloadPersistence::storage_class>("storageClass"),
                             });
  return r;
}

const SpecRecord<WorkloadPodMonitor>& spec_record_of(std::type_identity<WorkloadPodMonitor>) {
  static const SpecRecord<WorkloadPodMonitor> r("WorkloadPodMonitor",
                                                {
                                                    required<&WorkloadPodMonitor::port>("port"),
                                                    optional<&WorkloadPodMonitor::path>("path"),
                                                    optional<&WorkloadPodMonitor::interval>("interval"),
                                                    optional<&WorkloadPodMonitor::scrape_timeout>("scrapeTimeout"),
                                                });
  return r;
}

const SpecRecord<Workload>& spec_record_of(std::type_identity<Workload>) {
  static const SpecRecord<Workload> r("Workload", {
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
