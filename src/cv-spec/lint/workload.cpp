// Workload checks: the order of all steps, and those of the Workload's
// identity, metadata, ports, routes, pod monitor and scheduling.
#include <fmt/format.h>

#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"
#include "cv-spec/lint/workload_steps.hpp"
#include "cv-spec/version_text.hpp"
#include "cv-spec/workload_rules.hpp"

namespace cv::spec {

namespace workload_lint {

namespace {

using core::quote_text;

// The loop has no increment of its own, so it relies on next_code_point to move i past each code
// point. It stops at the first white space, and the empty text gives false.
bool holds_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (core::is_white_space(core::next_code_point(text, i))) return true;
  }
  return false;
}

// "cluster/namespace": a DNS name, then a DNS label; a second "/" belongs to
// the namespace and so fails it.
bool is_connector(std::string_view text) {
  // Splits at the first "/": in "prod/agents/x" the namespace is "agents/x", which fails as a
  // label. An empty side fails as well ("prod/", "/agents"), since both rules refuse the empty
  // text.
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return is_dns_name(text.substr(0, slash)) && is_dns_label(text.substr(slash + 1), 63);
}

// One or more groups of digits and a unit (ms, h, m, s), as a pod monitor
// takes them: "30s", "1m30s", "500ms".
bool is_monitor_duration(std::string_view text) {
  // Each group needs at least one digit and then a unit. "ms" is tried before "m"; otherwise
  // "500ms" would read as 500m followed by an "s" with no digits, and fail. "15" fails for want of
  // a unit, "1.5s" at the dot, and "1d" at the unknown unit.
  if (text.empty()) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t digits = i;
    while (i < text.size() && core::is_ascii_digit(text[i])) ++i;
    if (i == digits) return false;
    if (text.substr(i).starts_with("ms")) {
      i += 2;
    } else if (i < text.size() && (text[i] == 'h' || text[i] == 'm' || text[i] == 's')) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Each rule adds its own finding and none returns early, so a wrong agent kind still lets the
// version be judged. The name bound here is 52 bytes, not 63.
void check_identity(Context& cx, const Workload& spec) {
  if (!is_dns_label(cx.name, 52)) {
    cx.add("workload.name", "a Workload's name is a DNS label of at most 52 characters", "metadata.name");
  }
  if (!is_connector(spec.connector)) {
    cx.add("workload.connector", fmt::format("connector {} is not <cluster>/<namespace>", quote_text(spec.connector)),
           "spec.connector");
  }
  if (spec.agent_kind != core::AgentKind::Vector)
    cx.add("workload.agent_kind", "Workloads run Vector", "spec.agentKind");
  // A version fails if it does not parse or if it holds any white space, such as a trailing
  // no-break space.
  if (!parse_version_text(spec.version) || holds_white_space(spec.version)) {
    cx.add("workload.version", fmt::format("version {} is not a Vector version", quote_text(spec.version)),
           "spec.version");
  }
  // Only a given image is judged. An empty value fails, as does one holding a space, ":" or "@",
  // so a registry with a port ("registry:5000/vector") is refused along with tags and digests.
  if (spec.image && (spec.image->empty() || spec.image->find_first_of(" :@") != std::string::npos)) {
    cx.add("workload.image", "image is a repository without tag or digest", "spec.image");
  }
  if (spec.replicas > 100) cx.add("workload.replicas", "replicas is at most 100", "spec.replicas");
  // The two passes are separate, so a k8s.* key that is also malformed gets both findings.
  for (const auto& [key, value] : spec.labels) {
    if (key.starts_with("k8s.")) {
      cx.add("workload.labels", fmt::format("label {}: k8s.* labels come from the connector", quote_text(key)),
             "spec.labels");
    }
  }
  for (const auto& [key, value] : spec.labels) {
    if (!core::check_label_key(key) || !is_valid_label_value(value)) {
      cx.add("workload.labels", fmt::format("invalid label {}", quote_text(key)), "spec.labels");
    }
  }
  // The reserved check runs only on well-formed keys, so each annotation gets at most one finding.
  for (const auto& [key, value] : spec.pod_annotations) {
    if (!core::check_label_key(key)) {
      cx.add("workload.pod_annotations",
             fmt::format("annotation {} is not a key like example.com/name", quote_text(key)), "spec.podAnnotations");
    } else if (is_reserved_annotation(key)) {
      cx.add("workload.pod_annotations",
             fmt::format("annotation {} is the connector's or changes the pods' security profile", quote_text(key)),
             "spec.podAnnotations");
    }
  }
}

// name_ok is computed once so that derived route names can tell whether their fault lies in the
// Workload name. Only valid, new port names enter cx.port_names, which check_pod_monitor reads
// later.
void check_ports(Context& cx, const Workload& spec) {
  const bool name_ok = is_dns_label(cx.name, 52);
  for (const auto& port : spec.ports) {
    if (is_dns_label(port.name, 15) && !cx.port_names.contains(port.name)) {
      cx.port_names.insert(port.name);
    } else {
      cx.add("workload.port",
             fmt::format("port name {} must be a unique DNS label of at most 15 characters", quote_text(port.name)),
             "spec.ports");
    }
    if (port.port == 0 || port.port == 8686) {
      cx.add("workload.port", fmt::format("port {} is not available (8686 is the Vector API's)", port.port),
             "spec.ports");
    }
    // A missing protocol passes. Otherwise only "TCP", or "UDP" on a port without routes, is
    // accepted, compared case-sensitively, so "udp" fails.
    if (port.protocol && !(*port.protocol == "TCP" || (*port.protocol == "UDP" && port.routes.empty()))) {
      cx.add("workload.port", fmt::format("protocol {}: TCP, or UDP without routes", quote_text(*port.protocol)),
             "spec.ports");
    }
    for (const auto& route : port.routes) {
      // An unnamed route takes "<workload>-<port>", e.g. "web-api", so two unnamed routes of one
      // port collide.
      const std::string route_name = route.name ? *route.name : fmt::format("{}-{}", cx.name, port.name);
      // A derived name is broken when the Workload's own name is; that is
      // reported once, as the name, yet the route still counts for repeats.
      const bool counts = is_dns_label(route_name, 63) || (!route.name && !name_ok);
      // A name that counts is inserted into cx.route_names, which is shared across all ports, and
      // is reported only if it was already there; a name that does not count is always reported.
      // With 52 'w' and port "metrics-export1", the derived name is 52 + 1 + 15 = 68 bytes and is
      // reported.
      if (counts ? !cx.route_names.insert(route_name).second : true) {
        cx.add("workload.route",
               fmt::format("route name {} must be a unique DNS label of at most 63 characters", quote_text(route_name)),
               "spec.ports");
      }
      if (route.host && !is_dns_name(*route.host)) {
        cx.add("workload.route", fmt::format("route host {} is not a DNS name", quote_text(*route.host)), "spec.ports");
      }
    }
  }
}

void check_spread(Context& cx, const Workload& spec) {
  for (const auto& spread : spec.topology_spread) {
    // Each entry is reported once, under its topology key, whichever part fails.
    // whenUnsatisfiable, when given, must match one of the two values exactly.
    const bool when_ok = !spread.when_unsatisfiable || *spread.when_unsatisfiable == "DoNotSchedule" ||
                         *spread.when_unsatisfiable == "ScheduleAnyway";
    if (!core::check_label_key(spread.topology_key) || spread.max_skew < 1 || spread.max_skew > 10 || !when_ok) {
      cx.add("workload.topology_spread",
             fmt::format("topologySpread {}: a label key, maxSkew 1 to 10, whenUnsatisfiable ScheduleAnyway or "
                         "DoNotSchedule",
                         quote_text(spread.topology_key)),
             "spec.topologySpread");
    }
  }
}

void check_pod_monitor(Context& cx, const Workload& spec) {
  if (!spec.pod_monitor) return;
  const auto& monitor = *spec.pod_monitor;
  // Reads cx.port_names as check_ports left it, so a port whose name was refused counts as
  // missing.
  if (!cx.port_names.contains(monitor.port)) {
    cx.add("workload.pod_monitor",
           fmt::format("podMonitor port {} is not one of the Workload's ports", quote_text(monitor.port)),
           "spec.podMonitor.port");
  }
  if (monitor.path && (!monitor.path->starts_with('/') || holds_white_space(*monitor.path))) {
    cx.add("workload.pod_monitor", "podMonitor path is an absolute URL path", "spec.podMonitor.path");
  }
  // Both optional durations go through one loop; the field name serves both the message and the
  // path.
  for (const auto& [field, value] : {std::pair{std::string_view("interval"), &monitor.interval},
                                     std::pair{std::string_view("scrapeTimeout"), &monitor.scrape_timeout}}) {
    if (*value && !is_monitor_duration(**value)) {
      cx.add("workload.pod_monitor",
             fmt::format("podMonitor {} {} is not a duration like 30s or 1m", field, quote_text(**value)),
             fmt::format("spec.podMonitor.{}", field));
    }
  }
}

void check_scheduling(Context& cx, const Workload& spec) {
  for (const auto& toleration : spec.tolerations) {
    const auto& op = toleration.operator_;
    const auto& effect = toleration.effect;
    // An absent operator or effect passes; given values are compared case-sensitively.
    const bool op_ok = !op || *op == "Equal" || *op == "Exists";
    const bool effect_ok =
        !effect || *effect == "NoSchedule" || *effect == "PreferNoSchedule" || *effect == "NoExecute";
    if (!op_ok || !effect_ok) {
      cx.add("workload.toleration",
             "a toleration's operator is Equal or Exists, its effect NoSchedule, PreferNoSchedule or NoExecute",
             "spec.tolerations");
    }
  }
  if (spec.priority_class_name && !is_dns_name(*spec.priority_class_name)) {
    cx.add("workload.priority_class", "priorityClassName is a DNS name", "spec.priorityClassName");
  }
}

}  // namespace workload_lint

void lint_workload(Findings& findings, std::string_view name, const Workload& spec) {
  // The context starts with empty name sets. check_ports must run before check_pod_monitor, which
  // looks up the port names that check_ports records.
  workload_lint::Context cx{findings, name, {}, {}, {}, {}};
  workload_lint::check_identity(cx, spec);
  workload_lint::check_ports(cx, spec);
  workload_lint::check_spread(cx, spec);
  workload_lint::check_env(cx, spec);
  workload_lint::check_pod_monitor(cx, spec);
  workload_lint::check_resources(cx, spec);
  workload_lint::check_persistence(cx, spec);
  workload_lint::check_volumes(cx, spec);
  workload_lint::check_scheduling(cx, spec);
}

}  // namespace cv::spec
