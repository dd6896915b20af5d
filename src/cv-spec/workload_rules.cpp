/*
 * Exact byte-wise predicates for Workload field texts: fixed lists, prefix tests and a per-segment
 * walk for relative paths. is_downward_api_path builds on is_pod_field_path, which falls back to
 * is_subscript_form for label and annotation subscripts.
 */
#include "cv-spec/workload_rules.hpp"

namespace cv::spec {
namespace {

// "metadata.labels['key']" or "metadata.annotations['key']" with a key of
// one or more characters, none a single quote.
bool is_subscript_form(std::string_view text) {
  for (std::string_view field : {std::string_view("metadata.labels['"), std::string_view("metadata.annotations['")}) {
    // A text that does not fit this field's brackets moves on to the other field.
    if (!text.starts_with(field) || !text.ends_with("']")) continue;
    // Guards against the prefix and suffix overlapping. "metadata.labels[']" is 18 bytes, below 17
    // + 2, so it is rejected.
    if (text.size() < field.size() + 2) return false;
    const std::string_view key = text.substr(field.size(), text.size() - field.size() - 2);
    // The key may hold "]" or "/", as in "x.y/z]"; only a quote ends it.
    return !key.empty() && key.find('\'') == std::string_view::npos;
  }
  return false;
}

}  // namespace

bool is_resource_field_key(std::string_view text) {
  for (std::string_view k : {"limits.cpu", "limits.memory", "limits.ephemeral-storage", "requests.cpu",
                             "requests.memory", "requests.ephemeral-storage"})
    if (text == k) return true;
  return false;
}

bool is_safe_relative_path(std::string_view text) {
  if (text.empty() || text.front() == '/') return false;
  // Each pass takes the text up to the next "/". An empty segment covers "a//b" and a trailing
  // "a/", and backslashes are ordinary bytes.
  while (true) {
    const auto slash = text.find('/');
    const std::string_view segment = text.substr(0, slash);
    // Only the exact segment ".." is rejected, so "." and "..." pass.
    if (segment.empty() || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    text.remove_prefix(slash + 1);
  }
}

bool is_pod_field_path(std::string_view text) {
  for (std::string_view k : {"metadata.name", "metadata.namespace", "metadata.uid", "spec.nodeName",
                             "spec.serviceAccountName", "status.hostIP", "status.hostIPs", "status.podIP",
                             "status.podIPs"})
    if (text == k) return true;
  return is_subscript_form(text);
}

bool is_downward_api_path(std::string_view text) {
  // The bare maps are accepted here but not by is_pod_field_path.
  if (text == "metadata.labels" || text == "metadata.annotations") return true;
  // Only metadata fields pass, subscript forms included; spec and status fields are excluded.
  return is_pod_field_path(text) && text.starts_with("metadata.");
}

bool is_reserved_annotation(std::string_view text) {
  // Prefix tests are case sensitive, so "corvane.io/" alone matches and "Corvane.io/x" does not.
  for (std::string_view prefix : {"corvane.io/", "container.apparmor.security.beta.kubernetes.io/",
                                  "seccomp.security.alpha.kubernetes.io/",
                                  "container.seccomp.security.alpha.kubernetes.io/"})
    if (text.starts_with(prefix)) return true;
  // Only this exact key is reserved; a longer key such as "openshift.io/required-scc2" is not.
  return text == "openshift.io/required-scc";
}

}  // namespace cv::spec
