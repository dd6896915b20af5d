/*
 * Checks relative_path_in_working_copy against the root "/w/root" from several current
 * directories, with the exact error text. The cases include an absolute user path, the root
 * itself, a path that climbs out, and a sibling whose name starts with the root's name. It then
 * checks that normalize_relative_path drops ".." above the start.
 */
#include "cv-commands/workcopy/spec_paths.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace spec_paths_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

TEST(SpecPaths, RelativeToTheWorkingCopy) {
  WorkingCopy wc{"/w/root", {}};
  struct Case {
    const char* cwd;
    const char* user;
    const char* want;  // nullptr: outside
  };
  // An empty want is the root itself; "../rootx" shares a name prefix with the root but no whole
  // component.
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
  EXPECT_EQ(normalize_relative_path("/a/../../b/./c"), fs::path("/b/c"));
  EXPECT_EQ(normalize_relative_path("../a"), fs::path("a"));
}

}  // namespace spec_paths_test
}  // namespace cv::commands
