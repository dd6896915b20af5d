// Benchmark helper of scripts/bench-diff: the unified diff or the three-way
// merge of files given on the command line, written to standard output.
//   cv_diff_bench diff OLD NEW
//   cv_diff_bench merge OURS BASE THEIRS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cv-commands/workcopy/merge3.hpp"
#include "cv-core/files.hpp"
#include "cv-core/line_diff.hpp"

namespace {

std::string slurp(const char* path) {
  auto text = cv::core::read_whole_file(path);
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", path, text.error().full().c_str());
    std::exit(2);
  }
  return std::move(*text);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  std::string out;
  int code = 0;
  if (mode == "diff" && argc == 4) {
    out = cv::core::unified_diff(slurp(argv[2]), slurp(argv[3]), argv[2], argv[3]);
    code = out.empty() ? 0 : 1;
  } else if (mode == "merge" && argc == 5) {
    auto merged = cv::commands::merge3(slurp(argv[3]), slurp(argv[2]), slurp(argv[4]), "ours", "theirs");
    out = std::move(merged.text);
    code = static_cast<int>(merged.conflicts > 127 ? 127 : merged.conflicts);
  } else {
    std::fputs("usage: cv_diff_bench diff OLD NEW | merge OURS BASE THEIRS\n", stderr);
    return 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return code;
}
