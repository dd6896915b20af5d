/*
 * Tests for the working-copy store: reading spec trees from disk, mapping user paths into the
 * working copy, writing and removing files below a root, and comparing trees. Each test builds
 * files with put in a fresh TempDir and checks results and the exact error texts. The last test
 * checks that the directory walk of working_copy_changes gives the same changes as
 * compare_spec_trees over two whole reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cv-commands/workcopy/store.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace store_tree_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

using cv::testing::put;

// Only lowercase .toml regular files outside hidden entries are kept. The hidden directory, the
// hidden file, x.TOML, x.txt, the .corvane snapshot, the non-UTF-8 name and both links are
// dropped, which leaves only a.toml and layers/x/b.toml.
TEST(SpecTreeRead, SkipsHiddenLinksOtherNamesAndMissingDirectories) {
  TempDir dir;
  put(dir.path() / "a.toml", "a");
  put(dir.path() / "layers/x/b.toml", "b");
  put(dir.path() / ".hidden/x.toml", "h");
  put(dir.path() / "dir/.x.toml", "h");
  put(dir.path() / "x.TOML", "u");
  put(dir.path() / "x.txt", "t");
  put(dir.path() / ".corvane/base/a.toml", "snapshot");
  put(dir.path() / "bad\xff.toml", "not a UTF-8 name");
  fs::create_symlink(dir.path() / "a.toml", dir.path() / "link.toml");
  fs::create_directory_symlink(dir.path() / "layers", dir.path() / "linked");
  auto tree = read_spec_tree(dir.path());
  ASSERT_TRUE(tree) << tree.error().full();
  EXPECT_EQ(*tree, (SpecTree{{"a.toml", "a"}, {"layers/x/b.toml", "b"}}));
  // A missing root is an empty tree, not an error; the -> on the result relies on the read
  // succeeding.
  EXPECT_EQ(read_spec_tree(dir.path() / "missing")->size(), 0u);
  // This file is added only after the first read has passed. Contents that are not valid UTF-8
  // fail the whole read, and the message names the file's path.
  put(dir.path() / "latin1.toml", "caf\xe9");
  EXPECT_EQ(read_spec_tree(dir.path()).error().full(),
            fmt::format("reading {}: stream did not contain valid UTF-8", (dir.path() / "latin1.toml").string()));
}

TEST(SpecPaths, RelativeToTheWorkingCopy) {
  WorkingCopy wc{"/w/root", {}};
  struct Case {
    const char* cwd;
    const char* user;
    const char* want;  // nullptr: outside
  };
  // The user path is resolved against cwd, unless it is absolute, then normalized, and must stay
  // below the root. "." gives "" for the root itself. "../rootx/a.toml" shows that a sibling
  // sharing the text prefix "/w/root" still counts as outside.
  const Case cases[] = {
      {"/w/root", ".", ""},
      {"/w/root", "..", nullptr},
      {"/w/root/layers", "a.toml", "layers/a.toml"},
      {"/w/root/layers", "../b/./c.toml", "b/c.toml"},
      {"/elsewhere", "/w/root/x/y.toml", "x/y.toml"},
      {"/w/root", "../rootx/a.toml", nullptr},
  };
  for (const auto& c : cases) {
    auto rel = relative_path_in_working_copy(wc, c.cwd, c.user);
    if (c.want) {
      ASSERT_TRUE(rel) << c.user;
      EXPECT_EQ(*rel, c.want) << c.user;
    } else {
      ASSERT_FALSE(rel) << c.user;
      EXPECT_EQ(rel.error().full(), fmt::format("{} is outside the working copy /w/root", c.user));
    }
  }
  // When the path is not below the base, only its leading root is dropped: "/a/b.toml" against
  // "/x" gives "a/b.toml".
  EXPECT_EQ(relative_spec_path("/a/b", "/a/b/c/./d.toml"), "c/d.toml");
  EXPECT_EQ(relative_spec_path("/x", "/a/b.toml"), "a/b.toml");
  // A ".." with nothing left to pop is dropped, not kept: "/a/../../b/./c" becomes "/b/c" and
  // "../a" becomes "a".
  EXPECT_EQ(normalize_relative_path("/a/../../b/./c"), fs::path("/b/c"));
  EXPECT_EQ(normalize_relative_path("../a"), fs::path("a"));
}

// Writing creates the missing parent directories. Removing prunes every directory it empties, up
// to but not including the root. Removing a missing file succeeds.
TEST(WorkingFiles, WriteCreatesRemovePrunesLinksAreRefused) {
  TempDir dir;
  ASSERT_TRUE(replace_file_below(dir.path(), "layers/x/y.toml", "t"));
  EXPECT_EQ(dir.read("layers/x/y.toml"), "t");
  ASSERT_TRUE(remove_file_pruning_dirs(dir.path(), "layers/x/y.toml"));
  EXPECT_FALSE(fs::exists(dir.path() / "layers"));
  EXPECT_TRUE(fs::exists(dir.path()));
  ASSERT_TRUE(remove_file_pruning_dirs(dir.path(), "gone/z.toml"));  // nothing there is no error

  // A planted directory link never sends a write or removal outside.
  TempDir outside;
  put(outside.path() / "victim.toml", "safe");
  // The link replaces a directory component. The write is refused, and the error names both the
  // target path and the link component.
  fs::create_directory_symlink(outside.path(), dir.path() / "layers");
  auto written = replace_file_below(dir.path(), "layers/victim.toml", "evil");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full(), fmt::format("writing {}: {} is a symbolic link",
                                                (dir.path() / "layers/victim.toml").string(),
                                                (dir.path() / "layers").string()));
  // Removal through the same link fails too, and the file outside keeps its text.
  EXPECT_FALSE(remove_file_pruning_dirs(dir.path(), "layers/victim.toml"));
  EXPECT_EQ(outside.read("victim.toml"), "safe");
  // A link at the file itself is replaced, its target untouched.
  fs::create_symlink(outside.path() / "victim.toml", dir.path() / "f.toml");
  ASSERT_TRUE(replace_file_below(dir.path(), "f.toml", "new"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "f.toml"));
  EXPECT_EQ(outside.read("victim.toml"), "safe");
  // The mode of a replaced file is kept.
  put(dir.path() / "m.toml", "old");
  fs::permissions(dir.path() / "m.toml", fs::perms(0600));
  ASSERT_TRUE(replace_file_below(dir.path(), "m.toml", "new"));
  // The mask with perms::all drops the file-type bits, so only the 0600 permission bits are
  // compared.
  EXPECT_EQ(fs::status(dir.path() / "m.toml").permissions() & fs::perms::all, fs::perms(0600));
}

TEST(WorkingFiles, EveryFailureNamesItsPath) {
  TempDir dir;
  put(dir.path() / "file", "x");
  put(dir.path() / "full/a.toml", "a");
  FileOps& ops = real_file_ops();
  const fs::path file = dir.path() / "file", full = dir.path() / "full", missing = dir.path() / "missing";
  struct Case {
    core::Status status;
    std::string error;
  };
  // Each call runs while the array is built, in this order. Every message is a verb, the path or
  // paths, then the OS text with its errno number, except the last case, whose own check names the
  // plain file standing where a directory is expected.
  const Case cases[] = {
      {ops.create_directories(file / "sub"), fmt::format("creating {}: Not a directory (os error 20)", (file / "sub").string())},
      {ops.replace_flushed(missing / "a.toml", "t"),
       fmt::format("writing {}: No such file or directory (os error 2)", (missing / "a.toml").string())},
      {ops.write_new_unflushed(missing / "a.toml", "t", std::nullopt),
       fmt::format("writing {}: No such file or directory (os error 2)", (missing / "a.toml").string())},
      {ops.remove(full), fmt::format("removing {}: Is a directory (os error 21)", full.string())},
      {ops.rename(missing, full / "b"),
       fmt::format("moving {} to {}: No such file or directory (os error 2)", missing.string(), (full / "b").string())},
      {replace_file_below(dir.path(), "file/x.toml", "t"),
       fmt::format("writing {}: {} is not a directory", (file / "x.toml").string(), file.string())},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.status) << c.error;
    EXPECT_EQ(c.status.error().full(), c.error);
  }
  // No file can be where a plain file stands in for a directory: nothing to remove.
  EXPECT_TRUE(remove_file_pruning_dirs(dir.path(), "file/x.toml"));
  EXPECT_EQ(dir.read("file"), "x");
}

TEST(Compare, KindsAndCanonicalForms) {
  // fmt.toml differs from the base in its bytes only. Its canonical form equals the base text, so
  // with the canonicalizer it is no change.
  SpecTree base{{"same.toml", "a = 1\n"}, {"fmt.toml", "a = 1\n"}, {"edit.toml", "a = 1\n"}, {"gone.toml", "x"}};
  SpecTree working{{"same.toml", "a = 1\n"}, {"fmt.toml", "a=1\n"}, {"edit.toml", "a = 2\n"}, {"new.toml", "n"}};
  CanonicalText canonical = [](std::string_view, std::string_view text) -> std::optional<std::string> {
    if (text == "a=1\n") return std::string("a = 1\n");
    return std::nullopt;
  };
  // Deleted files map to nullopt, and changed or added files map to their working text. same.toml
  // and fmt.toml are absent.
  TreeChanges want{{"edit.toml", "a = 2\n"}, {"gone.toml", std::nullopt}, {"new.toml", "n"}};
  EXPECT_EQ(compare_spec_trees(base, working, canonical), want);
  want.emplace("fmt.toml", "a=1\n");
  // An empty CanonicalText compares bytes alone, so fmt.toml now counts as modified.
  EXPECT_EQ(compare_spec_trees(base, working, {}), want);  // bytes alone
  // The label depends only on whether base has the path and whether a text is given: in base
  // without text is deleted, in base with text is modified, not in base is added.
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
  // Forty nested levels exercise the walk's reopening of directories by their path below the top
  // as it goes back up.
  for (int i = 0; i < 40; ++i) deep += "/d" + std::to_string(i);
  // big + "!" differs from the base only at its last byte, so the difference must be found past
  // the first part of the read.
  const std::string big(40'000, 'x'), bigger(100'000, 'y');
  struct Entry {
    std::string path;
    std::optional<std::string> base, working;
  };
  // In byte order "a.b/" and "a.toml" come before "a/", since '.' sorts below '/', and "a0.toml"
  // comes after it, since '0' sorts above. Merging by these keys must not lose a name between a
  // directory and its files.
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
  // switch.toml is a file in the base and a directory in the working tree. The file must come out
  // deleted, and inner.toml added.
  put(base / "switch.toml", "a file in the base, a directory in the working tree\n");
  put(root / ".hidden/h.toml", "hidden");
  put(root / "notes.txt", "not a spec file");
  // Links, hidden entries, non-.toml files and the snapshot's own metadata are ignored by both the
  // walk and the whole reads.
  fs::create_symlink(root / "a.toml", root / "link.toml");
  fs::create_directory_symlink(root / "layers", root / "linked");
  put(root / ".corvane/base.json", "{\"revision\": 1}\n");
  CanonicalText canonical = [](std::string_view, std::string_view text) -> std::optional<std::string> {
    if (text == "a=1\n") return std::string("a = 1\n");
    return std::nullopt;
  };
  const WorkingCopy wc{root, {1, std::nullopt}};
  // The expected result comes from reading both trees whole and comparing them.
  const TreeChanges want = compare_spec_trees(*read_base_snapshot(wc), *read_spec_tree(root), canonical);
  std::set<std::string> in_base;
  auto changes = working_copy_changes(wc, canonical, &in_base);
  ASSERT_TRUE(changes) << changes.error().full();
  EXPECT_EQ(*changes, want);
  EXPECT_EQ(changes->count("fmt.toml"), 0u);
  EXPECT_EQ(changes->at("switch.toml"), std::nullopt);
  EXPECT_EQ(changes->at("big/large.toml"), big + "!");
  // in_base holds exactly the changed paths the base has, the modified and the deleted ones. Added
  // and unchanged paths are not in it.
  EXPECT_EQ(in_base, (std::set<std::string>{"a/b.toml", "a0.toml", "big/large.toml", deep + "/deep.toml", "layers/t.toml",
                                            "layers/u.toml", "only-base/x/y.toml", "switch.toml"}));
  // Without a base snapshot every working file is added.
  fs::remove_all(base);
  // With no base directory the walk's base side is absent, so the result matches a comparison
  // against an empty tree.
  auto all_added = working_copy_changes(wc, canonical, &in_base);
  ASSERT_TRUE(all_added) << all_added.error().full();
  EXPECT_EQ(*all_added, compare_spec_trees({}, *read_spec_tree(root), canonical));
  // A file that cannot be taken as text names its path.
  put(root / "layers/latin1.toml", "caf\xe9");
  EXPECT_EQ(working_copy_changes(wc, canonical).error().full(),
            fmt::format("reading {}: stream did not contain valid UTF-8", (root / "layers/latin1.toml").string()));
}

}  // namespace store_tree_test
}  // namespace cv::commands
