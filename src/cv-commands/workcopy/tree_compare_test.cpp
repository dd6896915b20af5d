#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-commands/workcopy/tree_compare.hpp"
#include "cv-commands/workcopy/working_copy.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace tree_compare_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

// Two trees compared as read whole: the model the walk must agree with.
TreeChanges compare_read_trees(const SpecTree& base, const SpecTree& working, const CanonicalText& canonical) {
  TreeChanges changes;
  for (const auto& [path, text] : working) {
    auto b = base.find(path);
    if (b != base.end() && same_spec_content(path, text, b->second, canonical)) continue;
    changes.emplace(path, text);
  }
  for (const auto& [path, text] : base)
    if (!working.contains(path)) changes.emplace(path, std::nullopt);
  return changes;
}

// A working copy at `root` with these base and working trees.
WorkingCopy working_copy_of(const fs::path& root, const SpecTree& base, const SpecTree& working) {
  for (const auto& [path, text] : base) put(root / ".corvane/base" / path, text);
  for (const auto& [path, text] : working) put(root / path, text);
  put(root / ".corvane/base.json", "{\"revision\": 1}\n");
  return WorkingCopy{root, {1, std::nullopt}};
}

TEST(Compare, KindsCanonicalFormsAndBaseTexts) {
  TempDir dir;
  const SpecTree base{{"same.toml", "a = 1\n"}, {"fmt.toml", "a = 1\n"}, {"edit.toml", "a = 1\n"}, {"gone.toml", "x"}};
  const SpecTree working{{"same.toml", "a = 1\n"}, {"fmt.toml", "a=1\n"}, {"edit.toml", "a = 2\n"}, {"new.toml", "n"}};
  const WorkingCopy wc = working_copy_of(dir.path(), base, working);
  CanonicalText canonical = [](std::string_view, std::string_view text) -> std::optional<std::string> {
    if (text == "a=1\n") return std::string("a = 1\n");
    return std::nullopt;
  };
  TreeChanges want{{"edit.toml", "a = 2\n"}, {"gone.toml", std::nullopt}, {"new.toml", "n"}};
  SpecTree base_texts;
  std::set<std::string> in_base;
  std::vector<std::string> unchanged;
  const ChangeDetails details{.changed_in_base = &in_base,
                              .changed_base_texts = &base_texts,
                              .unchanged = [&](std::string_view path, std::string_view text) {
                                unchanged.push_back(fmt::format("{}={}", path, text));
                              }};
  auto changes = working_copy_changes(wc, canonical, details);
  ASSERT_TRUE(changes) << changes.error().full();
  EXPECT_EQ(*changes, want);
  EXPECT_EQ(in_base, (std::set<std::string>{"edit.toml", "gone.toml"}));
  // The base texts of the changed files the base has, a deleted one's too.
  EXPECT_EQ(base_texts, (SpecTree{{"edit.toml", "a = 1\n"}, {"gone.toml", "x"}}));
  EXPECT_EQ(unchanged, (std::vector<std::string>{"fmt.toml=a=1\n", "same.toml=a = 1\n"}));
  want.emplace("fmt.toml", "a=1\n");
  EXPECT_EQ(*working_copy_changes(wc, {}), want);  // bytes alone
  EXPECT_EQ(change_kind_label(base, "gone.toml", std::nullopt), "deleted");
  EXPECT_EQ(change_kind_label(base, "edit.toml", "x"), "modified");
  EXPECT_EQ(change_kind_label(base, "new.toml", "n"), "added");
}

// The walk of status and change detection against comparing the two trees
// as read whole: the same changes, in trees whose shapes test the walk's
// order (a name that sorts between a directory and its files), directories
// on one side only, a file on one side where the other has a directory,
// files after a subdirectory in one directory, deep nesting, and files
// larger than the read buffer's first guess.
TEST(Compare, TheWalkOfBothTreesFindsWhatComparingTheirReadsFinds) {
  TempDir dir;
  const fs::path root = dir.path(), base = root / ".corvane/base";
  std::string deep = "layers";
  for (int i = 0; i < 40; ++i) deep += "/d" + std::to_string(i);
  const std::string big(40'000, 'x'), bigger(100'000, 'y');
  struct Entry {
    std::string path;
    std::optional<std::string> base, working;
  };
  const Entry entries[] = {
      {"a.toml", "a = 1\n", "a = 1\n"},
      {"a/b.toml", "b\n", "B\n"},
      {"a.b/c.toml", "c\n", "c\n"},
      {"a.b/z.toml", std::nullopt, "new\n"},
      {"a0.toml", "x", std::nullopt},
      {"fmt.toml", "a = 1\n", "a=1\n"},
      {"only-base/x/y.toml", "gone\n", std::nullopt},
      {"only-working/x/y.toml", std::nullopt, "added\n"},
      {"layers/sub/s.toml", "s\n", "s\n"},
      {"layers/t.toml", "t\n", "T\n"},
      {"layers/u.toml", "u\n", std::nullopt},
      {"layers/v.toml", std::nullopt, "v\n"},
      {deep + "/deep.toml", "d\n", "D\n"},
      {deep + "/same.toml", "d\n", "d\n"},
      {"big/large.toml", big, big + "!"},
      {"big/larger.toml", bigger, bigger},
      {"switch.toml/inner.toml", std::nullopt, "i\n"},
  };
  for (const auto& e : entries) {
    if (e.base) put(base / e.path, *e.base);
    if (e.working) put(root / e.path, *e.working);
  }
  put(base / "switch.toml", "a file in the base, a directory in the working tree\n");
  put(root / ".hidden/h.toml", "hidden");
  put(root / "notes.txt", "not a spec file");
  fs::create_symlink(root / "a.toml", root / "link.toml");
  fs::create_directory_symlink(root / "layers", root / "linked");
  put(root / ".corvane/base.json", "{\"revision\": 1}\n");
  CanonicalText canonical = [](std::string_view, std::string_view text) -> std::optional<std::string> {
    if (text == "a=1\n") return std::string("a = 1\n");
    return std::nullopt;
  };
  const WorkingCopy wc{root, {1, std::nullopt}};
  const TreeChanges want = compare_read_trees(*read_base_snapshot(wc), *read_spec_tree(root), canonical);
  std::set<std::string> in_base;
  SpecTree base_texts;
  auto changes = working_copy_changes(wc, canonical, {.changed_in_base = &in_base, .changed_base_texts = &base_texts});
  ASSERT_TRUE(changes) << changes.error().full();
  EXPECT_EQ(*changes, want);
  EXPECT_EQ(changes->count("fmt.toml"), 0u);
  EXPECT_EQ(changes->at("switch.toml"), std::nullopt);
  EXPECT_EQ(changes->at("big/large.toml"), big + "!");
  EXPECT_EQ(in_base, (std::set<std::string>{"a/b.toml", "a0.toml", "big/large.toml", deep + "/deep.toml", "layers/t.toml",
                                            "layers/u.toml", "only-base/x/y.toml", "switch.toml"}));
  const SpecTree base_tree = *read_base_snapshot(wc);
  for (const auto& path : in_base) EXPECT_EQ(base_texts.at(path), base_tree.at(path)) << path;
  EXPECT_EQ(base_texts.size(), in_base.size());
  // Without a base snapshot every working file is added.
  fs::remove_all(base);
  auto all_added = working_copy_changes(wc, canonical, {.changed_in_base = &in_base});
  ASSERT_TRUE(all_added) << all_added.error().full();
  EXPECT_EQ(*all_added, compare_read_trees({}, *read_spec_tree(root), canonical));
  // A file that cannot be taken as text names its path.
  put(root / "layers/latin1.toml", "caf\xe9");
  EXPECT_EQ(working_copy_changes(wc, canonical).error().full(),
            fmt::format("reading {}: stream did not contain valid UTF-8", (root / "layers/latin1.toml").string()));
}

}  // namespace tree_compare_test
}  // namespace cv::commands
