// Reads one spec-like TOML text of 1 MiB many times with our reader and with
// toml++ and prints the time per read of each. Built and run by
// scripts/bench-toml; toml++ is the yardstick only, never a product dependency.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <toml++/toml.h>

#include "cv-core/toml.hpp"
#include "bench_support.hpp"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string text = bench::spec_like_text(1 << 20);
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
  // Processor time, which other load on the machine sways far less than
  // the wall clock, in rounds alternating with the peer's.
  const bench::PairTimes t = bench::best_alternating(
      rounds,
      [&] {
        auto doc = cv::core::toml::parse(text);
        checksum += doc->root.size();
      },
      [&] {
        auto doc = toml::parse(text);
        checksum += doc.size();
      });
  const double ours = t.ours_cpu, theirs = t.theirs_cpu;
  const double mib = static_cast<double>(text.size()) / (1 << 20);
  std::printf("corvctl reader: %8.2f ms per read, cpu (%6.1f MiB/s)\n", ours, mib / ours * 1000);
  std::printf("toml++ 3:       %8.2f ms per read, cpu (%6.1f MiB/s)\n", theirs, mib / theirs * 1000);
  std::printf("ratio (ours / toml++): %.2f\n", ours / theirs);
  std::printf("bench-result|TOML read, 1 MiB|toml++ parse|%.2f|1.0|%s\n", ours / theirs, ours <= theirs ? "yes" : "no");
  if (checksum == 0) return 1;
  return ours <= theirs ? 0 : 1;
}
