/*
 * Checks the functions of below.hpp against real temporary trees. The first test walks
 * open_dir_below through open, missing, made and blocked ways and refused climbing paths. The
 * second runs the three rename modes in sequence, then removals beside symbolic links. A second
 * temporary directory outside the tree is checked afterwards to show nothing in it was made or
 * removed.
 */
#include "cv-core/below.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace below_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

// The way to a directory below another: open, missing (made when asked),
// or blocked by a link or a file on it, which is named; nothing is ever
// made or opened through the link.
TEST(Below, TheWayIsOpenMissingOrBlockedAndNeverLeavesTheDirectory) {
  TempDir dir, outside;
  put(dir.path() / "a/b/f.toml", "f");
  put(dir.path() / "file", "x");
  // a/link leads out of the tree to outside, so any directory made through it would show up there.
  fs::create_directory_symlink(outside.path(), dir.path() / "a/link");
  // A relative link that climbs two levels, above the tree root.
  fs::create_directory_symlink("../..", dir.path() / "a/up");
  auto root = open_directory(dir.path());
  ASSERT_TRUE(root);
  struct Case {
    const char* rel;
    bool create;
    Way way;
    const char* blocker;
    bool link;
  };
  // A blocked case names the first entry in the way, not the whole path. a/link/x stops at a/link
  // even with create. A regular file is named too when it is the last segment itself.
  const Case cases[] = {
      {"", false, Way::open, "", false},
      {"a/b", false, Way::open, "", false},
      {"a/new/c", false, Way::missing, "", false},
      {"a/new/c", true, Way::open, "", false},
      {"a/link", false, Way::blocked, "a/link", true},
      {"a/link/x", true, Way::blocked, "a/link", true},
      {"a/up/wt", true, Way::blocked, "a/up", true},
      {"file/x", true, Way::blocked, "file", false},
      {"a/b/f.toml", false, Way::blocked, "a/b/f.toml", false},
  };
  for (const auto& c : cases) {
    auto below = open_dir_below(*root, c.rel, c.create);
    ASSERT_TRUE(below) << c.rel << ": " << below.error().full();
    EXPECT_EQ(below->way, c.way) << c.rel;
    EXPECT_EQ(below->blocker, c.blocker) << c.rel;
    EXPECT_EQ(below->blocker_is_link, c.link) << c.rel;
    if (below->way == Way::open) {
      EXPECT_EQ(below->dir.path(), std::string_view(c.rel).empty() ? dir.path() : dir.path() / c.rel) << c.rel;
      struct stat held {}, named {};
      // The held descriptor's inode must equal that of the path it reports, so the descriptor
      // really is the directory rel names.
      ASSERT_EQ(::fstat(below->dir.fd(), &held), 0);
      ASSERT_EQ(::stat(below->dir.path().c_str(), &named), 0);
      EXPECT_EQ(held.st_ino, named.st_ino) << c.rel;
    }
  }
  // Still empty after a/link/x with create, so nothing was made through the link.
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // Any . or .. segment is an error rather than a Way, even when the path would stay inside the
  // tree, as a/../a/b would.
  for (const char* climbing : {"a/../a/b", "..", "./a"}) {
    auto refused = open_dir_below(*root, climbing, true);
    ASSERT_FALSE(refused) << climbing;
    EXPECT_EQ(refused.error().full(), fmt::format("{} is not a path below {}", climbing, dir.path().string()));
  }
}

// The three renames, each through directory descriptors; removals take a
// link as an entry of its own, never what it names.
TEST(Below, RenamesByModeAndRemovalsNeverFollowALink) {
  TempDir dir, outside;
  auto root = open_directory(dir.path());
  ASSERT_TRUE(root);
  put(dir.path() / "a", "a");
  put(dir.path() / "b", "b");
  struct Case {
    const char* from;
    const char* to;
    RenameMode mode;
    RenameResult result;
    const char* a;  // what "a" then holds ("" when nothing)
    const char* b;
  };
  // The cases run in order on the same two files, each starting where the previous one left off.
  // The swap turns a, b into b, a. Replace then drops a and leaves b holding b. Finally no_replace
  // into the now missing a succeeds and leaves b empty.
  const Case cases[] = {
      {"a", "b", RenameMode::no_replace, RenameResult::target_exists, "a", "b"},
      {"a", "c", RenameMode::exchange, RenameResult::target_missing, "a", "b"},
      {"a", "b", RenameMode::exchange, RenameResult::done, "b", "a"},
      {"a", "b", RenameMode::replace, RenameResult::done, "", "b"},
      {"b", "a", RenameMode::no_replace, RenameResult::done, "b", ""},
  };
  for (const auto& c : cases) {
    auto renamed = rename_at(*root, c.from, *root, c.to, c.mode);
    ASSERT_TRUE(renamed) << c.from << " " << c.to << ": " << renamed.error().full();
    EXPECT_EQ(*renamed, c.result) << c.from << " " << c.to;
    EXPECT_EQ(cv::testing::read_whole_file(dir.path() / "a"), c.a) << c.from << " " << c.to;
    EXPECT_EQ(cv::testing::read_whole_file(dir.path() / "b"), c.b) << c.from << " " << c.to;
  }
  // A missing source comes back as an error, not as RenameResult::target_missing.
  auto missing = rename_at(*root, "gone", *root, "a", RenameMode::exchange);
  EXPECT_FALSE(missing) << "a missing source is no answer but an error";

  put(outside.path() / "keep.toml", "k");
  fs::create_directories(dir.path() / "tree/sub");
  // A link inside the tree that points outside: remove_tree_at must unlink it rather than descend
  // into the directory holding keep.toml.
  fs::create_directory_symlink(outside.path(), dir.path() / "tree/sub/out");
  fs::create_directory_symlink(outside.path(), dir.path() / "link");
  auto st = status_at(*root, "link");
  ASSERT_TRUE(st && *st);
  EXPECT_TRUE(S_ISLNK((*st)->st_mode));
  ASSERT_TRUE(remove_tree_at(*root, "tree"));
  ASSERT_TRUE(remove_tree_at(*root, "link"));
  ASSERT_TRUE(remove_tree_at(*root, "never there"));
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(cv::testing::read_whole_file(outside.path() / "keep.toml"), "k");
  EXPECT_FALSE(remove_empty_dir_at(*root, "a")) << "a file is no empty directory";
}

}  // namespace below_test
}  // namespace cv::core
