/*
 * Tests the line diff: splitting, the operation list, shortest scripts checked against a
 * dynamic-programming LCS, exact unified output against the diff tool, and patches the patch tool
 * must apply. The tool tests write both texts into a TempDir and skip when diff or patch is not
 * installed.
 */
#include "cv-core/line_diff.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::core {
namespace line_diff_test {

using cv::testing::TempDir;

// Binary mode keeps line feeds and carriage returns exactly as written. The temporary stream
// flushes and closes at the end of the statement.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count_lines(std::string_view diff, char sign) {
  std::size_t n = 0;
  bool past_headers = false;
  for (auto line : split_lines_keeping_ends(diff)) {
    if (line.starts_with("@@")) past_headers = true;
    if (past_headers && !line.empty() && line[0] == sign) ++n;
  }
  return n;
}

// Old: distinct lines; new: a subsequence of them with fresh lines put in,
// so that exactly one shortest script exists.
std::pair<std::string, std::string> unique_pair(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 30), pct(0, 99);
  int n = len(rng);
  std::string old_text, new_text;
  int fresh = 0;
  for (int i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    old_text += line;
    int roll = pct(rng);
    // A roll under 20 drops the old line, 20 to 29 replaces it with a fresh "changed" line, and
    // any higher roll keeps it. "new" and "changed" lines share one counter, so no fresh line
    // repeats or matches an old one.
    if (roll < 20) continue;  // deleted
    while (pct(rng) < 15) new_text += "new " + std::to_string(fresh++) + "\n";
    if (roll < 30) new_text += "changed " + std::to_string(fresh++) + "\n";
    else new_text += line;
  }
  while (pct(rng) < 20) new_text += "new " + std::to_string(fresh++) + "\n";
  // Missing final line feeds on either side.
  if (!old_text.empty() && pct(rng) < 25) old_text.pop_back();
  if (!new_text.empty() && pct(rng) < 25) new_text.pop_back();
  return {old_text, new_text};
}

TEST(LineDiff, SplitLinesKeepsLineFeedsAndNoEmptyLastLine) {
  EXPECT_EQ(split_lines_keeping_ends(""), std::vector<std::string_view>{});
  EXPECT_EQ(split_lines_keeping_ends("a\n"), (std::vector<std::string_view>{"a\n"}));
  EXPECT_EQ(split_lines_keeping_ends("a\r\nb"), (std::vector<std::string_view>{"a\r\n", "b"}));
  EXPECT_EQ(split_lines_keeping_ends("\n\n"), (std::vector<std::string_view>{"\n", "\n"}));
}

TEST(LineDiff, OperationsAreMaximalRunsBetweenEqualRuns) {
  std::vector<std::string_view> a{"a\n", "b\n", "c\n", "d\n"};
  std::vector<std::string_view> b{"a\n", "B\n", "c\n", "x\n", "d\n", "e\n"};
  EXPECT_EQ(diff_lines(a, b), (std::vector<DiffOp>{{DiffOp::equal, 0, 1, 0, 1},
                                                   {DiffOp::replace, 1, 2, 1, 2},
                                                   {DiffOp::equal, 2, 3, 2, 3},
                                                   {DiffOp::insert, 3, 3, 3, 4},
                                                   {DiffOp::equal, 3, 4, 4, 5},
                                                   {DiffOp::insert, 4, 4, 5, 6}}));
  EXPECT_EQ(diff_lines(a, {}), (std::vector<DiffOp>{{DiffOp::remove, 0, 4, 0, 0}}));
  EXPECT_EQ(diff_lines({}, {}), std::vector<DiffOp>{});
}

TEST(LineDiff, ScriptIsShortestOnRepeatedLines) {
  // Lines shared many times over: the edit count equals n + m - 2 * LCS.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> letter(0, 3), len(0, 40);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> a(len(rng)), b(len(rng));
    for (auto& l : a) l = std::string(1, char('a' + letter(rng))) + "\n";
    for (auto& l : b) l = std::string(1, char('a' + letter(rng))) + "\n";
    // lcs[i][j] is the LCS length of the suffixes a[i..] and b[j..], filled from the back;
    // lcs[0][0] covers the whole sequences.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
      for (std::size_t j = b.size(); j-- > 0;)
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::string_view> av(a.begin(), a.end()), bv(b.begin(), b.end());
    std::size_t edits = 0, equal = 0;
    for (const auto& op : diff_lines(av, bv)) {
      if (op.tag == DiffOp::equal) {
        for (std::size_t k = 0; k < op.old_end - op.old_start; ++k) EXPECT_EQ(av[op.old_start + k], bv[op.new_start + k]);
        equal += op.old_end - op.old_start;
      } else {
        edits += (op.old_end - op.old_start) + (op.new_end - op.new_start);
      }
    }
    // A shortest script keeps exactly LCS lines, so equal runs must total lcs[0][0] and the other
    // n + m - 2 * LCS lines are edits. For example, a = abc and b = acb have LCS 2, which gives 2
    // edits.
    EXPECT_EQ(equal, static_cast<std::size_t>(lcs[0][0])) << round;
    EXPECT_EQ(edits, a.size() + b.size() - 2 * static_cast<std::size_t>(lcs[0][0])) << round;
  }
}

TEST(LineDiff, UnifiedHunkHeadersAndMissingLineFeed) {
  EXPECT_EQ(unified_diff("", "", "a/x", "b/x"), "");
  EXPECT_EQ(unified_diff("a\n", "a\n", "a/x", "b/x"), "");
  // An empty old range prints as start 0 with count 0, naming the line before the hunk. A one-line
  // range prints its start alone, as "-1" below.
  EXPECT_EQ(unified_diff("", "a\nb\n", "a/x", "b/x"), "--- a/x\n+++ b/x\n@@ -0,0 +1,2 @@\n+a\n+b\n");
  EXPECT_EQ(unified_diff("a\n", "", "a/x", "b/x"), "--- a/x\n+++ b/x\n@@ -1 +0,0 @@\n-a\n");
  EXPECT_EQ(unified_diff("a\nb", "a\nb\n", "a/x", "b/x"),
            "--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n");
}

TEST(LineDiff, UnifiedEqualsDiffOnPairsWithOneShortestScript) {
  if (!cv::testing::have_tool("diff")) GTEST_SKIP() << "diff is not installed";
  TempDir dir;
  std::mt19937 rng(18);
  for (int round = 0; round < 120; ++round) {
    auto [old_text, new_text] = unique_pair(rng);
    write_file(dir.path() / "old", old_text);
    write_file(dir.path() / "new", new_text);
    // -a makes diff compare the files as text whatever their bytes, and the two --label options
    // fix the header names so the output can be compared byte for byte.
    auto run = cv::testing::run_tool({"diff", "-a", "-u", "--label", "a/P", "--label", "b/P",
                                      (dir.path() / "old").string(), (dir.path() / "new").string()});
    ASSERT_TRUE(run);
    EXPECT_EQ(unified_diff(old_text, new_text, "a/P", "b/P"), run->out) << "old:\n" << old_text << "\nnew:\n" << new_text;
  }
}

// Letters drawn from five repeat, so several shortest scripts can exist. Only the counts of
// removed and added lines are compared with diff --minimal; then the patch tool must turn old into
// new exactly.
TEST(LineDiff, UnifiedPatchesOldIntoNewWithDiffMinimalCounts) {
  if (!cv::testing::have_tool("diff") || !cv::testing::have_tool("patch")) GTEST_SKIP() << "diff or patch missing";
  TempDir dir;
  std::mt19937 rng(1018);
  std::uniform_int_distribution<int> letter(0, 4), len(0, 40), pct(0, 99);
  for (int round = 0; round < 100; ++round) {
    auto text = [&] {
      std::string t;
      for (int i = len(rng); i > 0; --i) t += std::string(1, char('a' + letter(rng))) + "\n";
      if (!t.empty() && pct(rng) < 20) t.pop_back();
      return t;
    };
    std::string old_text = text(), new_text = text();
    std::string ours = unified_diff(old_text, new_text, "a/P", "b/P");
    write_file(dir.path() / "old", old_text);
    write_file(dir.path() / "new", new_text);
    write_file(dir.path() / "patch", ours);
    auto minimal = cv::testing::run_tool({"diff", "-a", "-u", "--minimal", (dir.path() / "old").string(),
                                          (dir.path() / "new").string()});
    ASSERT_TRUE(minimal);
    EXPECT_EQ(count_lines(ours, '-'), count_lines(minimal->out, '-')) << round;
    EXPECT_EQ(count_lines(ours, '+'), count_lines(minimal->out, '+')) << round;
    // An empty diff means the texts are equal, so there is nothing to apply.
    if (ours.empty()) continue;
    // Removing the previous round's output keeps a stale file from passing the comparison below.
    std::filesystem::remove(dir.path() / "out");
    auto patched = cv::testing::run_tool({"patch", "-s", "-f", "-o", (dir.path() / "out").string(),
                                          (dir.path() / "old").string(), (dir.path() / "patch").string()});
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->exit_code, 0) << round << "\n" << ours;
    EXPECT_EQ(read_file(dir.path() / "out"), new_text) << round << "\n" << ours;
  }
}

}  // namespace line_diff_test
}  // namespace cv::core
