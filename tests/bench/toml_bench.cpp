// Reads one spec-like TOML text of 1 MiB many times with our reader and with
// toml++ and prints the time per read of each. Built and run by
// scripts/bench-toml; toml++ is the yardstick only, never a product dependency.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <toml++/toml.h>

#include "cv-core/toml.hpp"

namespace {

// A layer-like spec document: metadata, labels, comments, many instance
// tables with strings, integers, floats, booleans, arrays and inline tables.
std::string spec_like_text(std::size_t target) {
  std::string s =
      "# Generated layer for the reader benchmark.\n"
      "apiVersion = \"v1\"\n"
      "kind = \"Layer\"\n\n"
      "[metadata]\n"
      "name = \"bench-layer\"\n"
      "owner = \"platform\"\n"
      "description = \"Telegraf inputs of the web tier\"\n"
      "labels = { tier = \"web\", env = \"prod\" }\n\n"
      "[spec]\n"
      "agentKind = \"telegraf\"\n"
      "precedence = 100\n"
      "selector = { matchLabels = { tier = \"web\" } }\n";
  for (int i = 0; s.size() < target; ++i) {
    s += "\n# instance " + std::to_string(i) + "\n";
    s += "[spec.instances.\"inputs.http_response.site-" + std::to_string(i) + "\"]\n";
    s += "urls = [\"https://www-" + std::to_string(i) + ".example.com/health\", \"https://api-" +
         std::to_string(i) + ".example.com/ready\"]\n";
    s += "method = 'GET'\n";
    s += "response_timeout = \"5s\"  # per request\n";
    s += "interval = \"30s\"\n";
    s += "follow_redirects = false\n";
    s += "response_status_code = 200\n";
    s += "threshold = 0.25\n";
    s += "tags = { service = \"site-" + std::to_string(i) + "\", team = \"web\", region = \"eu-west-1\" }\n";
    s += "headers.\"User-Agent\" = \"corvane-check\"\n";
    s += "headers.Accept = \"application/json\"\n";
    s += "body = \"\"\"\n{\"probe\": " + std::to_string(i) + "}\n\"\"\"\n";
    s += "ports = [80, 443, 8080, 8443]\n";
  }
  s.resize(s.rfind('\n', target - 1) + 1);
  return s;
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string text = spec_like_text(1 << 20);
  std::size_t checksum = 0;
  {
    auto ours = cv::core::toml::parse(text);
    if (!ours) {
      std::fprintf(stderr, "our reader failed: %s at %zu\n", ours.error().message.c_str(), ours.error().offset);
      return 1;
    }
    auto theirs = toml::parse(text);
    const auto* inst = ours->root.find("spec")->as_table().find("instances");
    const auto n_ours = inst->as_table().size();
    const auto n_theirs = theirs["spec"]["instances"].as_table()->size();
    if (n_ours != n_theirs) {
      std::fprintf(stderr, "readers disagree: %zu and %zu instances\n", n_ours, n_theirs);
      return 1;
    }
    std::printf("file: %zu bytes, %zu instance tables\n", text.size(), n_ours);
  }
  const double ours = best_ms(rounds, [&] {
    auto doc = cv::core::toml::parse(text);
    checksum += doc->root.size();
  });
  const double theirs = best_ms(rounds, [&] {
    auto doc = toml::parse(text);
    checksum += doc.size();
  });
  const double mib = static_cast<double>(text.size()) / (1 << 20);
  std::printf("corvctl reader: %8.2f ms per read (%6.1f MiB/s)\n", ours, mib / ours * 1000);
  std::printf("toml++ 3:       %8.2f ms per read (%6.1f MiB/s)\n", theirs, mib / theirs * 1000);
  std::printf("ratio (ours / toml++): %.2f\n", ours / theirs);
  if (checksum == 0) return 1;
  return ours <= theirs ? 0 : 1;
}
