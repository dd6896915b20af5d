/*
 * Table-driven tests for the workload predicates. Each table pairs accepted texts with near
 * misses, and check runs one predicate over a table, naming the predicate and text in any failure
 * message.
 */
#include "cv-spec/workload_rules.hpp"

#include <gtest/gtest.h>

namespace cv::spec {
namespace workload_rules_test {

// One input text and the answer the predicate must give.
struct Case {
  const char* text;
  bool expected;
};

// N is deduced from the array reference, so each table is passed whole without a separate length.
template <class F, std::size_t N>
void check(F predicate, const Case (&cases)[N], const char* name) {
  for (const auto& c : cases) EXPECT_EQ(predicate(c.text), c.expected) << name << "(\"" << c.text << "\")";
}

TEST(WorkloadRules, ResourceFieldKeys) {
  // The negatives test exactness: a different case, a trailing space, a bare "cpu", an unknown
  // resource and the empty text.
  const Case cases[] = {
      {"limits.cpu", true},          {"limits.memory", true},       {"limits.ephemeral-storage", true},
      {"requests.cpu", true},        {"requests.memory", true},     {"requests.ephemeral-storage", true},
      {"limits.Ephemeral-storage", false}, {"cpu", false},          {"requests.cpu ", false},
      {"limits.gpu", false},         {"", false},
  };
  check(is_resource_field_key, cases, "is_resource_field_key");
}

TEST(WorkloadRules, SafeRelativePaths) {
  // "./app", "..." and the backslash path pass because only an exact ".." segment is refused and
  // only "/" separates segments; the negatives cover parent segments, absolute paths, empty
  // segments and the empty text.
  const Case cases[] = {
      {"conf/app.yaml", true}, {"./app", true},  {"...", true},     {"a\\..\\b", true},
      {"a/../b", false},       {"..", false},    {"a/..", false},   {"/etc/x", false},
      {"a//b", false},         {"a/", false},    {"", false},
  };
  check(is_safe_relative_path, cases, "is_safe_relative_path");
}

TEST(WorkloadRules, PodFieldPaths) {
  // The subscript negatives cover an empty key, double quotes, a quote inside the key, a space
  // before the bracket, text after the closing bracket and "[']", where the prefix and suffix
  // overlap.
  const Case cases[] = {
      {"metadata.name", true},          {"metadata.namespace", true},        {"metadata.uid", true},
      {"spec.nodeName", true},          {"spec.serviceAccountName", true},   {"status.hostIP", true},
      {"status.hostIPs", true},         {"status.podIP", true},              {"status.podIPs", true},
      {"metadata.labels['a']", true},   {"metadata.annotations['x.y/z]']", true},
      {"metadata.labels['']", false},   {"metadata.labels[\"a\"]", false},   {"metadata.labels['a'b']", false},
      {"metadata.labels", false},       {"metadata.labels ['a']", false},    {"spec.nodename", false},
      {"metadata.labels['a']x", false}, {"metadata.labels[']", false},
  };
  check(is_pod_field_path, cases, "is_pod_field_path");
}

TEST(WorkloadRules, DownwardApiPaths) {
  // Bare label and annotation maps pass, as do metadata fields and subscripts, while spec and
  // status fields and an empty subscript key fail.
  const Case cases[] = {
      {"metadata.labels", true},   {"metadata.annotations", true}, {"metadata.annotations['k']", true},
      {"metadata.name", true},     {"metadata.uid", true},         {"spec.nodeName", false},
      {"status.podIP", false},     {"metadata.annotations['']", false},
  };
  check(is_downward_api_path, cases, "is_downward_api_path");
}

TEST(WorkloadRules, ReservedAnnotations) {
  // These cases cover prefixes that must start the key (not a subdomain), case sensitivity, the
  // exact match for the OpenShift key, and an apparmor prefix missing its "container." start.
  const Case cases[] = {
      {"corvane.io/", true},
      {"corvane.io/agent", true},
      {"x.corvane.io/agent", false},
      {"openshift.io/required-scc", true},
      {"openshift.io/required-scc2", false},
      {"seccomp.security.alpha.kubernetes.io/pod", true},
      {"container.seccomp.security.alpha.kubernetes.io/app", true},
      {"container.apparmor.security.beta.kubernetes.io/app", true},
      {"apparmor.security.beta.kubernetes.io/app", false},
      {"Corvane.io/x", false},
  };
  check(is_reserved_annotation, cases, "is_reserved_annotation");
}

}  // namespace workload_rules_test
}  // namespace cv::spec
