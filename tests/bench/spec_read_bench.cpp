// Reads spec documents end to end (load_spec_text, read_spec_document,
// spec_to_json: what every command that reads a spec file does first) and
// parses the same texts with toml++, the yardstick, on one 1 MiB Layer and
// on 2,000 small Layer, Route and Template files; processor time decides.
// Built and run by scripts/bench-spec-read; toml++ is never a product
// dependency.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "bench_support.hpp"
#include "cv-spec/document.hpp"

namespace {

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

bool compare(const char* what, const std::vector<std::string>& texts, int rounds, double target) {
  std::size_t bytes = 0, checksum = 0;
  for (const auto& t : texts) bytes += t.size();
  const auto ours_run = [&] {
    for (const auto& t : texts) checksum += read_ours(t);
  };
  const auto theirs_run = [&] {
    for (const auto& t : texts) checksum += toml::parse(t).size();
  };
  const bench::PairTimes t = bench::best_alternating(rounds, ours_run, theirs_run);
  const double ours = t.ours_cpu, theirs = t.theirs_cpu, ours_wall = t.ours_wall, theirs_wall = t.theirs_wall;
  const double ratio = ours / theirs;
  std::printf("%s (%zu files, %zu bytes)\n", what, texts.size(), bytes);
  std::printf("  corvctl load+read+json: %8.2f ms cpu (%8.2f wall)\n", ours, ours_wall);
  std::printf("  toml++ 3 parse:         %8.2f ms cpu (%8.2f wall)\n", theirs, theirs_wall);
  std::printf("  ratio (processor time, ours / toml++): %.2f (target %.1f)\n", ratio, target);
  // The table's name: what is read, without the parenthesis.
  const std::string_view name(what, std::string_view(what).find(" (") == std::string_view::npos
                                        ? std::string_view(what).size()
                                        : std::string_view(what).find(" ("));
  std::printf("bench-result|spec read and typed: %.*s|toml++ parse|%.2f|%.1f|%s\n", static_cast<int>(name.size()),
              name.data(), ratio, target,
              ratio <= target ? "yes" : "no");
  return checksum != 0 && ratio <= target;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::vector<std::string> big = {bench::layer_text("bench-layer", 1 << 20)};
  std::vector<std::string> small;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "bench-" + std::to_string(i);
    if (i % 3 == 0) small.push_back(bench::layer_text(name, 1500));
    else if (i % 3 == 1) small.push_back(bench::route_text(name));
    else small.push_back(bench::template_text(name));
  }
  const bool big_ok = compare("one 1 MiB Layer", big, rounds, 1.0);
  const bool small_ok = compare("2,000 small spec files (Layers, Routes, Templates)", small, rounds, 0.6);
  return big_ok && small_ok ? 0 : 1;
}
