/*
 * Checks merge3, which merges ours and theirs against a common base line by line and returns the
 * merged text with its count of conflict blocks, in four ways. It uses a table of hand-made cases
 * with the labels "L" and "R", the recogniser holds_conflict_block on merges and on rebase_file
 * output, diff_hunks and apply_hunks on one small example, and agreement with `git merge-file`
 * where git is installed. The git comparison takes the table cases git shapes the same way, then
 * 150 seeded random triples, skipping those whose blocks lie close enough for git to join them.
 * One TempDir holds git's three input files, rewritten for each call.
 */
#include "cv-commands/workcopy/merge3.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace merge3_test {

using cv::testing::TempDir;

// One merge: the three inputs, the merged text expected with the labels "L" for ours and "R" for
// theirs, and the number of conflict blocks in that text.
struct Case {
  const char* name;
  std::string base, ours, theirs;
  std::string text;
  std::uint64_t conflicts;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"worked example, apart", "a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nc\nD\n", "a\nB\nc\nD\n", 0},
      {"worked example, touching", "a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nC\nd\n",
       "a\n<<<<<<< L\nB\nc\n=======\nb\nC\n>>>>>>> R\nd\n", 1},
      {"same edit on both sides", "a\nb\n", "a\nX\n", "a\nX\n", "a\nX\n", 0},
      {"one side only keeps its missing line feed", "a\nb\n", "a\nb", "a\nb\n", "a\nb", 0},
      {"different insertions at one place", "a\nb\n", "a\nX\nb\n", "a\nY\nb\n",
       "a\n<<<<<<< L\nX\n=======\nY\n>>>>>>> R\nb\n", 1},
      {"same insertion taken once", "a\nb\nc\nd\ne\n", "a\nX\nb\nc\nd\ne\n", "a\nX\nb\nc\nd\nE\n",
       "a\nX\nb\nc\nd\nE\n", 0},
      {"both delete the same lines", "a\nb\nc\nd\ne\n", "a\nd\ne\n", "a\nd\nE\n", "a\nd\nE\n", 0},
      {"delete against change, ours empty", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n",
       "a\n<<<<<<< L\n=======\nB\n>>>>>>> R\nc\n", 1},
      {"delete against change, theirs empty", "a\nb\nc\n", "a\nB\nc\n", "a\nc\n",
       "a\n<<<<<<< L\nB\n=======\n>>>>>>> R\nc\n", 1},
      {"insertion right after a changed line", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nX\nc\n",
       "a\n<<<<<<< L\nB\n=======\nb\nX\n>>>>>>> R\nc\n", 1},
      {"insertion right before a changed line", "a\nb\nc\n", "a\nB\nc\n", "a\nX\nb\nc\n",
       "a\n<<<<<<< L\nB\n=======\nX\nb\n>>>>>>> R\nc\n", 1},
      {"closing line feed added inside a block", "a\n", "a", "a\nb\n", "<<<<<<< L\na\n=======\na\nb\n>>>>>>> R\n", 1},
      {"no text ends with a line feed", "a\nb\nc", "A\nb\nc", "a\nb\nC", "A\nb\nC", 0},
      {"one text ends with a line feed", "a\nb\nc", "A\nb\nc", "a\nb\nC\n", "A\nb\nC\n", 0},
      {"empty base, two sides", "", "x\ny\n", "z\n", "<<<<<<< L\nx\ny\n=======\nz\n>>>>>>> R\n", 1},
      {"empty base, ours empty", "", "", "z\n", "z\n", 0},
      {"carriage returns compared", "a\r\nb\r\n", "a\nb\r\n", "a\r\nB\r\n",
       "<<<<<<< L\na\nb\r\n=======\na\r\nB\r\n>>>>>>> R\n", 1},
      // Which side's last line the merge ends with decides its final line
      // feed, as in git merge-file; only a conflict block's sections are
      // closed.
      {"ours drops the final line feed, theirs changes another hunk", "a\nm\nb\n", "a\nm\nb", "A\nm\nb\n",
       "A\nm\nb", 0},
      {"theirs drops the final line feed, ours changes another hunk", "a\nm\nb\n", "A\nm\nb\n", "a\nm\nb",
       "A\nm\nb", 0},
      {"both drop the final line feed, one changes another hunk", "a\nm\nb\n", "A\nm\nb", "a\nm\nb", "A\nm\nb",
       0},
      {"ours adds the final line feed, theirs changes another hunk", "a\nm\nb", "a\nm\nb\n", "A\nm\nb",
       "A\nm\nb\n", 0},
      {"ours changes the last line and drops its line feed", "a\nm\nb\n", "a\nm\nB", "A\nm\nb\n", "A\nm\nB", 0},
      {"theirs changes the unterminated last line", "a\nm\nb", "a\nX\nm\nb", "a\nm\nB\n", "a\nX\nm\nB\n", 0},
      {"final line feed dropped against a changed last line", "a\nm\nb\n", "a\nm\nb", "a\nm\nB\n",
       "a\nm\n<<<<<<< L\nb\n=======\nB\n>>>>>>> R\n", 1},
      {"final line feed dropped against an appended line", "a\nm\nb\n", "a\nm\nb", "a\nm\nb\nc\n",
       "a\nm\n<<<<<<< L\nb\n=======\nb\nc\n>>>>>>> R\n", 1},
      {"last line deleted against an unterminated change", "a\nm\nb\n", "a\nm\n", "A\nm\nb",
       "A\nm\n<<<<<<< L\n=======\nb\n>>>>>>> R\n", 1},
      {"empty base, two unterminated sides", "", "x", "y", "<<<<<<< L\nx\n=======\ny\n>>>>>>> R\n", 1},
  };
  return all;
}

// EXPECT rather than ASSERT, so every case runs and each failure names its case.
TEST(Merge3, Cases) {
  for (const auto& c : cases()) {
    auto got = merge3(c.base, c.ours, c.theirs, "L", "R");
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.conflicts, c.conflicts) << c.name;
  }
}

// What the merge and a rebase write as a conflict is recognised as one, a
// clean merge is not, nor are lines that only look like markers.
TEST(Merge3, RecognisesItsOwnConflictBlocks) {
  for (const auto& c : cases()) {
    // The labels are the ones the recogniser is checked with below; a merge must show a block
    // exactly when it counts a conflict.
    auto merged = merge3(c.base, c.ours, c.theirs, "working copy", "r7");
    EXPECT_EQ(holds_conflict_block(merged.text), merged.conflicts > 0) << c.name;
  }
  const std::string text = "a = 1\n";
  const std::string edited = "a = 2\n";
  // The edited text is given in either of the two places, the other one null. Each must come back
  // as a conflict with a text, written with the label "r8", that the recogniser accepts.
  for (auto step : {rebase_file(&text, &edited, nullptr, "r8"), rebase_file(&text, nullptr, &edited, "r8")}) {
    ASSERT_TRUE(step.conflict && step.text);
    EXPECT_TRUE(holds_conflict_block(*step.text)) << *step.text;
  }
  struct Row {
    const char* text;
    bool block;
  };
  // Each row but the first breaks one part of a block: "HEAD" in place of "working copy", no
  // closing marker, markers out of order, a space before the opening marker, an empty closing
  // label, or a separator of eight "=" instead of seven.
  const Row rows[] = {
      {"<<<<<<< working copy\nx\n=======\ny\n>>>>>>> r7", true},  // its final line feed removed since
      {"<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> r7\n", false},
      {"<<<<<<< working copy\nx\n=======\ny\n", false},
      {"=======\n>>>>>>> r7\n<<<<<<< working copy\n", false},
      {" <<<<<<< working copy\nx\n=======\ny\n>>>>>>> r7\n", false},
      {"<<<<<<< working copy\nx\n=======\ny\n>>>>>>> \n", false},
      {"<<<<<<< working copy\nx\n========\ny\n>>>>>>> r7\n", false},
  };
  for (const auto& r : rows) EXPECT_EQ(holds_conflict_block(r.text), r.block) << r.text;
}

TEST(Merge3, HunksOfTheWorkedExample) {
  std::vector<std::string_view> base{"a\n", "b\n", "c\n", "d\n"}, ours{"a\n", "B\n", "c\n", "d\n"},
      deleted_and_added{"a\n", "c\n", "X\n", "d\n"};
  EXPECT_EQ(diff_hunks(base, ours), (std::vector<Hunk>{{{"B\n"}, 1, 2}}));
  EXPECT_EQ(diff_hunks(base, deleted_and_added), (std::vector<Hunk>{{{}, 1, 2}, {{"X\n"}, 3, 3}}));
  std::vector<Hunk> hunks{{{"B\n"}, 1, 2}};
  EXPECT_EQ(apply_hunks(base, 1, 3, hunks), (std::vector<std::string_view>{"B\n", "c\n"}));
  EXPECT_EQ(apply_hunks(base, 0, 2, {}), (std::vector<std::string_view>{"a\n", "b\n"}));
}

// git joins conflict blocks at most three lines apart into one; the merge
// here keeps them apart, so such triples are no oracle cases.
bool blocks_close_together(std::string_view text) {
  // since_block counts the lines after a closing marker. Inside a block it is -2, so no branch
  // below changes it. For ">>>>>>> r7", then three plain lines, then "<<<<<<< ", it reaches 3 and
  // the blocks count as close; a fourth line between them keeps them apart.
  int since_block = -1;  // lines since the last block ended; -1 before any
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.starts_with("<<<<<<< ")) {
      if (since_block >= 0 && since_block <= 3) return true;
      since_block = -2;  // inside a block
    } else if (line.starts_with(">>>>>>> ")) {
      since_block = 0;
    } else if (since_block >= 0) {
      ++since_block;
    }
  }
  return false;
}

// Counts the lines that begin with an opening marker, at the start of the text or after a line
// feed. That is the number of blocks git's text shows.
std::uint64_t marker_lines(std::string_view text) {
  std::uint64_t n = text.starts_with("<<<<<<< ") ? 1 : 0;
  for (std::size_t at = text.find("\n<<<<<<< "); at != std::string_view::npos; at = text.find("\n<<<<<<< ", at + 1)) ++n;
  return n;
}

// Written in binary, so carriage returns and a missing final line feed reach git byte for byte.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// git merge-file takes ours, base and theirs in that order and prints the result with -p. The -L
// labels, in the same order, match the labels merge3 is given, so the two texts can be compared
// byte for byte.
std::optional<cv::testing::ToolRun> git_merge(const TempDir& dir, std::string_view base, std::string_view ours,
                                              std::string_view theirs) {
  write_file(dir.path() / "base", base);
  write_file(dir.path() / "ours", ours);
  write_file(dir.path() / "theirs", theirs);
  return cv::testing::run_tool({"git", "merge-file", "-p", "-L", "working copy", "-L", "base", "-L", "r7",
                                (dir.path() / "ours").string(), (dir.path() / "base").string(),
                                (dir.path() / "theirs").string()});
}

TEST(Merge3, EqualsGitMergeFile) {
  if (!cv::testing::have_tool("git")) GTEST_SKIP() << "git is not installed";
  TempDir dir;
  // The edge cases whose texts do not carry both sides' equal lines at a
  // block's edge (git trims those).
  for (const auto& c : cases()) {
    std::string name = c.name;
    // The skipped cases are those of the note above, found by name.
    if (name.find("same insertion") != std::string::npos || name.find("touching") != std::string::npos ||
        name.find("right after") != std::string::npos || name.find("right before") != std::string::npos ||
        name.find("closing line feed") != std::string::npos || name.find("carriage") != std::string::npos)
      continue;
    auto git = git_merge(dir, c.base, c.ours, c.theirs);
    ASSERT_TRUE(git);
    auto ours = merge3(c.base, c.ours, c.theirs, "working copy", "r7");
    EXPECT_EQ(ours.text, git->out) << c.name;
    // For these cases git's exit status equals its number of blocks.
    EXPECT_EQ(ours.conflicts, static_cast<std::uint64_t>(git->exit_code)) << c.name;
  }
  // Random triples: distinct base lines; each side keeps, deletes or
  // changes them and inserts lines of its own, never a line of the other.
  std::mt19937 rng(318);
  // A base of 0 to 20 lines, and a percentage roll for each decision.
  std::uniform_int_distribution<int> len(0, 20), pct(0, 99);
  int compared = 0;
  for (int round = 0; round < 150; ++round) {
    int n = len(rng);
    std::string base, sides[2];
    int fresh = 0;
    for (int i = 0; i < n; ++i) {
      // A letter plus the index, e.g. i = 27 gives "b27\n", so no two base lines are equal.
      std::string line = std::string(1, char('a' + i % 26)) + std::to_string(i) + "\n";
      base += line;
      for (int s = 0; s < 2; ++s) {
        // Before each base line each side adds new lines of its own, each with an 8% chance. The
        // one fresh counter and the tags "O" and "T" keep any line from appearing on both sides.
        std::string tag = s == 0 ? "O" : "T";
        while (pct(rng) < 8) sides[s] += tag + std::to_string(fresh++) + "\n";
        int roll = pct(rng);
        // Rolls 0 to 7 delete the base line on this side, 8 to 17 replace it with a new line, and
        // 18 to 99 keep it.
        if (roll < 8) continue;
        if (roll < 18) sides[s] += tag + std::to_string(fresh++) + "\n";
        else sides[s] += line;
      }
    }
    auto ours = merge3(base, sides[0], sides[1], "working copy", "r7");
    // Triples git would join are left out rather than compared.
    if (blocks_close_together(ours.text)) continue;
    ++compared;
    auto git = git_merge(dir, base, sides[0], sides[1]);
    ASSERT_TRUE(git);
    EXPECT_EQ(ours.text, git->out) << "base:\n" << base << "ours:\n" << sides[0] << "theirs:\n" << sides[1];
    // git's exit status counts blocks before it refines them, so on rare
    // triples it is one less than the blocks of its own text.
    EXPECT_EQ(ours.conflicts, marker_lines(git->out)) << round;
  }
  // At least half of the 150 triples must have been compared, so the skip above cannot empty the
  // test.
  EXPECT_GE(compared, 75) << "too few triples were compared";
}

}  // namespace merge3_test
}  // namespace cv::commands
