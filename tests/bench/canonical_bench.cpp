// The canonical form of a Layer of about 1 MiB (the largest whose canonical
// text stays within the spec-file limit) as status and diff compute it for a
// changed file (check_spec_file: path rule, read limits, TOML parse, typed
// read, lint, canonical text with the source's comments), against toml++
// parsing and re-serialising the same text. Built and run by
// scripts/bench-canonical; toml++ is the yardstick only.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <toml++/toml.h>

#include "bench_support.hpp"
#include "cv-spec/spec_file.hpp"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string path = "layers/bench-layer.toml";
  const std::string text = bench::layer_text("bench-layer", (1 << 20) - 32768);
  std::size_t checksum = 0;
  {
    auto canonical = cv::spec::canonicalize_spec_file(path, text);
    if (!canonical) {
      std::fprintf(stderr, "the text does not pass: %s\n", canonical.error().front().message.c_str());
      return 1;
    }
    std::ostringstream theirs;
    theirs << toml::parse(text);
    std::printf("file: %zu bytes; canonical text %zu bytes, toml++ text %zu bytes\n", text.size(), canonical->size(),
                theirs.str().size());
  }
  const auto ours_run = [&] { checksum += cv::spec::canonicalize_spec_file(path, text)->size(); };
  const auto theirs_run = [&] {
    std::ostringstream out;
    out << toml::parse(text);
    checksum += out.str().size();
  };
  // Processor time decides; the wall clock is printed beside it.
  const bench::PairTimes t = bench::best_alternating(rounds, ours_run, theirs_run);
  const double ours = t.ours_cpu, theirs = t.theirs_cpu, ours_wall = t.ours_wall, theirs_wall = t.theirs_wall;
  const double ratio = ours / theirs;
  std::printf("corvctl canonical form (check included): %8.2f ms cpu (%8.2f wall)\n", ours, ours_wall);
  std::printf("toml++ 3 parse + serialise:              %8.2f ms cpu (%8.2f wall)\n", theirs, theirs_wall);
  std::printf("ratio (processor time, ours / toml++): %.2f\n", ratio);
  std::printf("bench-result|canonical form of a 1 MiB Layer (check included)|toml++ parse+serialise|%.2f|1.0|%s\n", ratio,
              ratio <= 1.0 ? "yes" : "no");
  if (checksum == 0) return 1;
  return ratio <= 1.0 ? 0 : 1;
}
