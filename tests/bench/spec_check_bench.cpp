// Checks 2,000 spec files of every kind with check_spec_file (path rule,
// read, lint, canonical text) and parses and prints the same texts with
// toml++, the yardstick of bench-toml. Some files are Layers near 1 MiB;
// the small ones are generated Layers, Routes and Templates and renamed
// copies of the passing files of the golden spec tree. Built and run by
// scripts/bench-spec-check; toml++ is never a product dependency.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "bench_support.hpp"
#include "cv-core/kinds.hpp"
#include "cv-spec/spec_file.hpp"

namespace {

namespace fs = std::filesystem;

struct File {
  std::string path;
  std::string text;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The golden tree's files that pass, with their paths below the tree.
std::vector<File> passing_golden_files(const fs::path& tree) {
  std::vector<File> out;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".toml") continue;
    File f{fs::relative(entry.path(), tree).generic_string(), read_file(entry.path())};
    if (cv::spec::check_spec_file(f.path, f.text)) out.push_back(std::move(f));
  }
  return out;
}

// A copy of a file under another object name (Settings keep theirs: the
// name picks the settings object) and another path.
File renamed(const File& f, int i) {
  File out = f;
  const std::string n = std::to_string(i);
  const auto dot = out.path.rfind(".toml");
  out.path = out.path.substr(0, dot) + "-" + n + ".toml";
  if (out.path.starts_with("settings/")) return out;
  const auto meta = out.text.find("[metadata]");
  const auto name = out.text.find("\nname = \"", meta);
  if (meta == std::string::npos || name == std::string::npos) return out;
  out.text.insert(out.text.find('"', name + 9), "x" + n);  // valid for every kind, Secret included
  return out;
}

std::vector<File> bench_files(const fs::path& tree) {
  std::vector<File> files;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "big-" + std::to_string(i);
    // As large as a Layer can be with its canonical text within the limit.
    files.push_back({"layers/" + name + ".toml", bench::layer_text(name, (1 << 20) - 32768 - 4096 * i)});
  }
  const std::vector<File> golden = passing_golden_files(tree);
  for (int i = 0; files.size() < 2000; ++i) {
    const std::string name = "bench-" + std::to_string(i);
    switch (i % 4) {
      case 0: files.push_back({"layers/web/" + name + ".toml", bench::layer_text(name, 1500 + 40 * (i % 50))}); break;
      case 1: files.push_back({"routes/" + name + ".toml", bench::route_text(name)}); break;
      case 2: files.push_back({"templates/" + name + ".toml", bench::template_text(name)}); break;
      default:
        if (!golden.empty()) files.push_back(renamed(golden[(i / 4) % golden.size()], i));
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path tree = argc > 2 ? fs::path(argv[2]) : fs::path("tests/data/spec-tree");
  const std::vector<File> files = bench_files(tree);
  std::size_t bytes = 0;
  std::vector<int> kinds(cv::core::all_spec_kinds.size());
  for (const File& f : files) {
    bytes += f.text.size();
    auto checked = cv::spec::check_spec_file(f.path, f.text);
    if (!checked) {
      const auto& d = checked.error().front();
      std::fprintf(stderr, "%s does not pass: %s (%s)\n", f.path.c_str(), d.message.c_str(), d.code.c_str());
      return 1;
    }
    ++kinds[static_cast<std::size_t>(checked->document.kind)];
  }
  std::printf("%zu files, %zu bytes; per kind:", files.size(), bytes);
  for (std::size_t k = 0; k < kinds.size(); ++k)
    std::printf(" %s %d", std::string(cv::core::spec_kind_text(cv::core::all_spec_kinds[k])).c_str(), kinds[k]);
  std::printf("\n");
  std::size_t checksum = 0;
  const auto check_all = [&] {
    for (const File& f : files) checksum += cv::spec::check_spec_file(f.path, f.text)->canonical.size();
  };
  const auto print_all = [&] {
    for (const File& f : files) {
      std::ostringstream out;
      out << toml::parse(f.text);
      checksum += out.str().size();
    }
  };
  // Processor time decides: other load on the machine sways it far less
  // than the wall clock, which is printed beside it. The rounds alternate,
  // so that a busy spell weighs on both.
  const bench::PairTimes t = bench::best_alternating(rounds, check_all, print_all);
  const double ours = t.ours_cpu, theirs = t.theirs_cpu, ours_wall = t.ours_wall, theirs_wall = t.theirs_wall;
  std::printf("corvctl check_spec_file:  %8.2f ms CPU (%8.2f ms wall)\n", ours, ours_wall);
  std::printf("toml++ 3 parse and print: %8.2f ms CPU (%8.2f ms wall)\n", theirs, theirs_wall);
  std::printf("ratio (ours / toml++): %.2f CPU, %.2f wall (at most 2)\n", ours / theirs, ours_wall / theirs_wall);
  std::printf("bench-result|check_spec_file, 2,000 files|toml++ parse+print|%.2f|2.0|%s\n", ours / theirs,
              ours <= 2 * theirs ? "yes" : "no");
  return checksum != 0 && ours <= 2 * theirs ? 0 : 1;
}
