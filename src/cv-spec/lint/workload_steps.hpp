// The steps of lint_workload and the state they share within one call.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "cv-spec/lint/lint.hpp"

namespace cv::spec::workload_lint {

// One call's state: the findings, the Workload's name and the names seen.
struct Context {
  Findings& findings;
  std::string_view name;
  std::set<std::string, std::less<>> port_names;  // accepted port names, read by the pod monitor check
  std::set<std::string, std::less<>> route_names;
  std::set<std::string, std::less<>> env_names;
  std::set<std::string, std::less<>> volume_names;

  void add(std::string code, std::string message, std::string location) {
    findings.add(std::move(code), std::move(message), std::move(location));
  }
};

void check_identity(Context& cx, const Workload& spec);  // name to pod annotations
void check_ports(Context& cx, const Workload& spec);     // ports and their routes
void check_spread(Context& cx, const Workload& spec);
void check_pod_monitor(Context& cx, const Workload& spec);
void check_scheduling(Context& cx, const Workload& spec);  // tolerations, priority class
void check_env(Context& cx, const Workload& spec);
void check_resources(Context& cx, const Workload& spec);
void check_persistence(Context& cx, const Workload& spec);
void check_volumes(Context& cx, const Workload& spec);

}  // namespace cv::spec::workload_lint
