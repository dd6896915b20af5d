// The golden spec tree (tests/data/spec-tree): good and bad files of every
// kind through the spec-file check, as the diagnostic lines users read, and
// the working copy's status of a changed broken file.
//
// tests/data/spec-tree.expected holds, per file in path order, a line
// "== {path}" and then "ok" (the file passes and is already canonical) or
// its findings as printed. After a deliberate change of the checks, run the
// test with CORVCTL_UPDATE_GOLDEN=1 to rewrite it, and review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cv-commands/cmds/workcopy.hpp"
#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace spec_tree_golden_test {

namespace fs = std::filesystem;

// The expected text of the whole tree; files that pass must already be in
// canonical form.
std::string golden_text(const SpecTree& tree) {
  std::string out;
  for (const auto& [path, text] : tree) {
    out += "== " + path + "\n";
    auto checked = spec::check_spec_file(path, text);
    if (checked) {
      EXPECT_EQ(checked->canonical, text) << path << " passes but is not in canonical form";
      out += "ok\n";
      continue;
    }
    for (const auto& d : checked.error()) out += format_diagnostic_line(d) + "\n";
  }
  return out;
}

// The number of finding lines the expectations give a path.
std::size_t expected_findings(const std::string& expected, const std::string& path) {
  std::istringstream in(expected);
  std::string line;
  std::size_t n = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("== ")) inside = line == "== " + path;
    else if (inside && line != "ok") ++n;
  }
  return n;
}

struct Golden {
  SpecTree tree;
  std::string expected;
  fs::path expected_path;
};

std::optional<Golden> load_golden() {
  const fs::path dir = cv::testing::source_data_dir();
  auto tree = read_spec_tree(dir / "spec-tree");
  EXPECT_TRUE(tree) << (tree ? "" : tree.error().full());
  if (!tree) return std::nullopt;
  const fs::path expected = dir / "spec-tree.expected";
  return Golden{std::move(*tree), cv::testing::read_whole_file(expected), expected};
}

TEST(SpecTreeGolden, EveryFileGivesItsExpectedFindings) {
  auto golden = load_golden();
  ASSERT_TRUE(golden);
  ASSERT_GE(golden->tree.size(), 14u);
  const std::string actual = golden_text(golden->tree);
  if (const char* update = std::getenv("CORVCTL_UPDATE_GOLDEN"); update && std::string_view(update) == "1") {
    std::ofstream(golden->expected_path, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << golden->expected_path;
  }
  EXPECT_EQ(actual, golden->expected);
}

TEST(SpecTreeGolden, StatusCountsTheFindingsOfAChangedBrokenFile) {
  auto golden = load_golden();
  ASSERT_TRUE(golden);
  const std::string broken = "layers/bad/names.toml";
  const std::string good = "layers/web/base.toml";
  const std::size_t n = expected_findings(golden->expected, broken);
  ASSERT_GT(n, 1u);

  cv::testing::TempDir dir;
  const fs::path root = dir.path();
  using cv::testing::put;
  put(root / ".corvane/base.json", "{\"revision\": 4}\n");
  // The base holds the good file and an older, passing version of the
  // broken one; the good file's working copy differs only in layout.
  put(root / ".corvane/base" / good, golden->tree.at(good));
  put(root / ".corvane/base" / broken, golden->tree.at(good));
  std::string relaid = golden->tree.at(good);
  relaid.replace(relaid.find("precedence = 100"), 16, "precedence=100");
  put(root / good, relaid);
  put(root / broken, golden->tree.at(broken));

  testing::CapturedContext captured;
  captured.ctx.cwd = root;
  ASSERT_TRUE(run_status_command(captured.ctx));
  EXPECT_EQ(captured.text(), fmt::format("base r4\nM {}  ({} syntax error(s))\n", broken, n));
}

}  // namespace spec_tree_golden_test
}  // namespace cv::commands
