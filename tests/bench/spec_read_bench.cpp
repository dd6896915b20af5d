// Reads spec documents end to end (load_spec_text, read_spec_document,
// spec_to_json) and parses the same texts with toml++, the yardstick, on one
// 1 MiB Layer and on 2,000 small Layer, Route and Template files. Built and
// run by scripts/bench-spec-read; toml++ is never a product dependency.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "cv-spec/document.hpp"

namespace {

const char* header(const char* kind, const std::string& name) {
  static std::string h;
  h = std::string("apiVersion = \"v1\"\nkind = \"") + kind + "\"\n\n[metadata]\nname = \"" + name +
      "\"\nowner = \"platform\"\ndescription = \"generated for the benchmark\"\n"
      "labels = { tier = \"web\", env = \"prod\" }\n\n[spec]\n";
  return h.c_str();
}

// About 2 KiB and 16 keys per instance, so that a 1 MiB layer stays within
// the 10,000 keys a document may hold.
std::string layer_instance(int i) {
  const std::string n = std::to_string(i);
  std::string urls;
  for (int u = 0; u < 8; ++u)
    urls += std::string(u ? ", " : "") + "\"https://www-" + n + "-" + std::to_string(u) + ".example.com/health/ready\"";
  std::string raw;
  for (int l = 0; l < 14; ++l)
    raw += "[[inputs.exec]]\n  commands = [\"/usr/local/bin/probe --site " + n + " --step " + std::to_string(l) + "\"]\n";
  return "\n[spec.instances.\"inputs.http_response.site-" + n + "\"]\nnotes = \"probe " + n +
         "\"\nmerge = { \"tags.\\\"x.y\\\"\" = \"append\" }\nraw = \"\"\"\n" + raw + "\"\"\"\n"
         "[spec.instances.\"inputs.http_response.site-" + n + "\".options]\n"
         "urls = [" + urls + "]\n"
         "method = 'GET'\nresponse_timeout = \"5s\"\ninterval = \"30s\"\nfollow_redirects = false\n"
         "response_status_code = 200\nthreshold = 0.25\n"
         "tags = { service = \"site-" + n + "\" }\nports = [80, 443, 8080, 8443]\n";
}

std::string layer_text(const std::string& name, std::size_t target) {
  std::string s = header("Layer", name);
  s += "precedence = 100\nagentKind = \"telegraf\"\nagentVersions = \">=1.28, <2\"\nroutes = [\"prod\"]\n"
       "selector = { matchLabels = { tier = \"web\" } }\ntags = { team = \"web\" }\n"
       "uses.http = { template = \"http-check\", with = { url = \"https://x\", timeout = 5 } }\n";
  for (int i = 0;; ++i) {
    std::string next = layer_instance(i);
    if (s.size() + next.size() > target) break;
    s += next;
  }
  return s;
}

std::string route_text(const std::string& name) {
  return std::string(header("Route", name)) +
         "agentKind = \"telegraf\"\nusableBy = { teams = [\"web\", \"ops\"] }\n[spec.output]\n"
         "urls = [\"https://metrics.example.com\"]\ntimeout = \"10s\"\nbatch = 5000\n";
}

std::string template_text(const std::string& name) {
  return std::string(header("Template", name)) +
         "agentKind = \"telegraf\"\nuseTag = \"check\"\n"
         "params.url = { type = \"string\", required = true, description = \"the URL\" }\n"
         "params.timeout = { type = \"duration\", default = \"5s\", values = [\"5s\", \"10s\"] }\n"
         "params.sites = { type = \"list\", default = [] }\n"
         "alerts.down = { expr = \"up == 0\", window = \"5m\", for = \"1m\", labels = { severity = \"page\" } }\n"
         "[spec.instances.\"inputs.http_response.check\"]\nforEach = { param = \"sites\", tag = \"site\" }\n"
         "options = { urls = [\"$param.url\"], response_timeout = \"$param.timeout\" }\n";
}

template <class F>
double best_ms(int rounds, F&& f) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

std::size_t read_ours(const std::string& text) {
  auto value = cv::spec::load_spec_text(text);
  if (!value) {
    std::fprintf(stderr, "load_spec_text failed: %s\n", value.error().message.c_str());
    std::exit(1);
  }
  auto doc = cv::spec::read_spec_document(*value);
  if (!doc) {
    std::fprintf(stderr, "read_spec_document failed: %s\n", doc.error().message().c_str());
    std::exit(1);
  }
  return cv::spec::spec_to_json(*doc).size();
}

bool compare(const char* what, const std::vector<std::string>& texts, int rounds) {
  std::size_t bytes = 0, checksum = 0;
  for (const auto& t : texts) bytes += t.size();
  const double ours = best_ms(rounds, [&] {
    for (const auto& t : texts) checksum += read_ours(t);
  });
  const double theirs = best_ms(rounds, [&] {
    for (const auto& t : texts) checksum += toml::parse(t).size();
  });
  std::printf("%s (%zu files, %zu bytes)\n", what, texts.size(), bytes);
  std::printf("  corvctl load+read+json: %8.2f ms\n", ours);
  std::printf("  toml++ 3 parse:         %8.2f ms\n", theirs);
  std::printf("  ratio (ours / toml++):  %.2f\n", ours / theirs);
  return checksum != 0 && ours <= theirs;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::vector<std::string> big = {layer_text("bench-layer", 1 << 20)};
  std::vector<std::string> small;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "bench-" + std::to_string(i);
    if (i % 3 == 0) small.push_back(layer_text(name, 1500));
    else if (i % 3 == 1) small.push_back(route_text(name));
    else small.push_back(template_text(name));
  }
  const bool big_ok = compare("one 1 MiB Layer", big, rounds);
  const bool small_ok = compare("2,000 small Layer, Route and Template files", small, rounds);
  return big_ok && small_ok ? 0 : 1;
}
