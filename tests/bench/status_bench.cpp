// Helper of scripts/bench-status, two modes:
//   status_bench make WC N      writes a working copy of N small Layer, Route
//                               and Template files whose base snapshot holds
//                               their canonical texts (what a pull leaves)
//                               and whose working files are the texts as an
//                               editor left them, each with one edit
//   status_bench toml++ DIR...  the peer: reads every .toml file below the
//                               directories, parses it with toml++ and
//                               serialises it, as a whole process
// toml++ is the yardstick only, never a product dependency.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "bench_support.hpp"
#include "cv-spec/spec_file.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

int make(const fs::path& wc, int count) {
  write(wc / ".corvane/base.json", "{\n  \"revision\": 1\n}\n");
  for (int i = 0; i < count; ++i) {
    const std::string name = "bench-" + std::to_string(i);
    std::string rel, text;
    switch (i % 3) {
      case 0: rel = "layers/web/" + name + ".toml", text = bench::layer_text(name, 1500); break;
      case 1: rel = "routes/" + name + ".toml", text = bench::route_text(name); break;
      default: rel = "templates/" + name + ".toml", text = bench::template_text(name);
    }
    auto canonical = cv::spec::canonicalize_spec_file(rel, text);
    if (!canonical) {
      std::fprintf(stderr, "%s does not pass: %s\n", rel.c_str(), canonical.error().front().message.c_str());
      return 1;
    }
    write(wc / ".corvane/base" / rel, *canonical);
    const std::string from = "generated for the benchmark", to = "edited for the benchmark";
    text.replace(text.find(from), from.size(), to);
    write(wc / rel, text);
  }
  return 0;
}

int peer(int argc, char** argv) {
  std::size_t checksum = 0;
  std::string text;
  for (int a = 2; a < argc; ++a)
    for (const auto& entry : fs::recursive_directory_iterator(argv[a])) {
      if (!entry.is_regular_file() || entry.path().extension() != ".toml") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::ostringstream out;
      out << toml::parse(text);
      checksum += out.str().size();
    }
  std::printf("%zu\n", checksum);
  return checksum == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4) return make(argv[2], std::atoi(argv[3]));
  if (mode == "toml++" && argc > 2) return peer(argc, argv);
  std::fputs("usage: status_bench make WC N | toml++ DIR...\n", stderr);
  return 2;
}
