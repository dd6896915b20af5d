/*
 * Builds a tree with files the listing must skip: a hidden directory and a hidden file, wrong and
 * upper-case extensions, a name that is not UTF-8, symbolic links to a file and to a directory,
 * and the snapshot under ".corvane". It checks that only the two plain spec files are read, that a
 * missing directory reads as empty, and that a Latin-1 text fails with the file's path.
 */
#include "cv-commands/workcopy/spec_tree.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace spec_tree_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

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
  EXPECT_EQ(read_spec_tree(dir.path() / "missing")->size(), 0u);
  // Added only after the first read, whose expectations it would otherwise turn into a failure.
  put(dir.path() / "latin1.toml", "caf\xe9");
  EXPECT_EQ(read_spec_tree(dir.path()).error().full(),
            fmt::format("reading {}: stream did not contain valid UTF-8", (dir.path() / "latin1.toml").string()));
}

}  // namespace spec_tree_test
}  // namespace cv::commands
