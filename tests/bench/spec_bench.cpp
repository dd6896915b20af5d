// The typed read and JSON form of a Workload document at the read limits
// (as many keys as a document may hold) against toml++'s parse of the same
// text, the yardstick of bench-toml. Built and run by scripts/bench-spec;
// toml++ is never a product dependency.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <toml++/toml.h>

#include "bench_support.hpp"
#include "cv-spec/document.hpp"

namespace {

// One of each list element kind, about 60 keys, every record of the family.
std::string workload_items(int i) {
  const std::string n = std::to_string(i);
  return "\n[[spec.ports]]\nname = \"p" + n + "\"\nport = " + std::to_string(1000 + i % 60000) +
         "\nprotocol = \"TCP\"\nroutes = [{ name = \"r" + n + "\", host = \"h" + n + ".example.com\" }]\n"
         "\n[[spec.env]]\nname = \"VAR_" + n + "\"\nvalue = \"value of " + n + "\"\n"
         "\n[[spec.env]]\nname = \"SECRET_" + n + "\"\n"
         "valueFrom = { secretKeyRef = { name = \"s" + n + "\", key = \"password\", optional = false } }\n"
         "\n[[spec.env]]\nname = \"LIMIT_" + n + "\"\n"
         "valueFrom = { resourceFieldRef = { resource = \"limits.memory\", divisor = \"1Mi\" } }\n"
         "\n[[spec.tolerations]]\nkey = \"dedicated-" + n + "\"\noperator = \"Equal\"\nvalue = \"agents\"\n"
         "effect = \"NoSchedule\"\n"
         "\n[[spec.topologySpread]]\ntopologyKey = \"zone-" + n + "\"\nmaxSkew = 2\n"
         "whenUnsatisfiable = \"ScheduleAnyway\"\n"
         "\n[[spec.volumes]]\nname = \"conf-" + n + "\"\nmountPath = \"/etc/agent/" + n + "\"\nreadOnly = true\n"
         "[[spec.volumes.projected.sources]]\n"
         "configMap = { name = \"c" + n + "\", items = [{ key = \"agent.conf\", path = \"agent.conf\" }] }\n"
         "[[spec.volumes.projected.sources]]\n"
         "downwardAPI = { items = [{ path = \"labels\", fieldPath = \"metadata.labels\" }] }\n"
         "\n[[spec.volumes]]\nname = \"scratch-" + n + "\"\nmountPath = \"/tmp/" + n +
         "\"\nreadOnly = false\nemptyDir = { sizeLimit = \"1Gi\", medium = \"Memory\" }\n";
}

std::string workload_text(int items) {
  std::string s =
      "apiVersion = \"v1\"\nkind = \"Workload\"\n\n[metadata]\nname = \"bench-workload\"\nowner = \"platform\"\n"
      "description = \"generated for the benchmark\"\nlabels = { tier = \"edge\" }\n\n[spec]\n"
      "connector = \"k8s-west\"\nagentKind = \"vector\"\nversion = \"0.38.0\"\nimage = \"registry/vector:0.38.0\"\n"
      "replicas = 3\nmaxUnavailable = 1\npriorityClassName = \"high\"\n"
      "labels = { app = \"agent\", tier = \"edge\" }\npodAnnotations = { team = \"platform\" }\n"
      "nodeSelector = { disk = \"ssd\" }\n"
      "resources = { requests = { cpu = \"500m\", memory = \"512Mi\" }, limits = { memory = \"1Gi\" } }\n"
      "persistence = { size = \"10Gi\", storageClass = \"fast\" }\n"
      "podMonitor = { port = \"p0\", path = \"/metrics\", interval = \"30s\", scrapeTimeout = \"10s\" }\n";
  for (int i = 0; i < items; ++i) s += workload_items(i);
  return s;
}

bool loads(const std::string& text) { return cv::spec::load_spec_text(text).has_value(); }

// The largest document within the key limit: the most item groups that load.
std::string text_at_the_limit() {
  int lo = 1, hi = 1;
  while (loads(workload_text(hi))) lo = hi, hi *= 2;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (loads(workload_text(mid)) ? lo : hi) = mid;
  }
  return workload_text(lo);
}

std::size_t count_keys(const cv::spec::SpecValue& v) {
  std::size_t n = 0;
  if (v.is_object())
    for (const auto& [k, e] : v.items()) n += 1 + count_keys(e);
  else if (v.is_array())
    for (const auto& e : v) n += count_keys(e);
  return n;
}

template <class T>
T must(T value, const char* what) {
  if (!value) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string text = text_at_the_limit();
  const auto value = must(cv::spec::load_spec_text(text), "load_spec_text");
  std::size_t checksum = 0;
  // The typed read and JSON form, from the value tree the reader made.
  const double typed = bench::best_cpu_ms(rounds, [&] {
    auto doc = must(cv::spec::read_spec_document(*value), "read_spec_document");
    checksum += cv::spec::spec_to_json(*doc)["spec"].size();
  });
  // The same end to end, the TOML parse included, in rounds alternating
  // with the peer's.
  const bench::PairTimes t = bench::best_alternating(
      rounds,
      [&] {
        auto v = must(cv::spec::load_spec_text(text), "load_spec_text");
        auto doc = must(cv::spec::read_spec_document(*v), "read_spec_document");
        checksum += cv::spec::spec_to_json(*doc)["spec"].size();
      },
      [&] { checksum += toml::parse(text).size(); });
  const double whole = t.ours_cpu, theirs = t.theirs_cpu;
  std::printf("one Workload document at the read limits (%zu keys, %zu bytes)\n", count_keys(*value), text.size());
  std::printf("  corvctl typed read+json:      %8.2f ms cpu\n", typed);
  std::printf("  corvctl load+read+json:       %8.2f ms cpu\n", whole);
  std::printf("  toml++ 3 parse:               %8.2f ms cpu\n", theirs);
  std::printf("  ratio typed read+json / toml++: %.2f\n", typed / theirs);
  std::printf("  ratio load+read+json / toml++:  %.2f\n", whole / theirs);
  // The whole path decides: a command reads the text too.
  std::printf("bench-result|Workload at the limits: load+read+json|toml++ parse|%.2f|1.0|%s\n", whole / theirs,
              whole <= theirs ? "yes" : "no");
  return checksum != 0 && whole <= theirs ? 0 : 1;
}
