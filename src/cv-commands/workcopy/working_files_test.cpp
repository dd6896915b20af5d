#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/working_files.hpp"

#include <filesystem>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace working_files_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

TEST(WorkingFiles, WriteCreatesPruneRemovesEmptiedDirectoriesLinksAreRefused) {
  TempDir dir;
  ASSERT_TRUE(replace_file_below(dir.path(), "layers/x/y.toml", "t"));
  EXPECT_EQ(dir.read("layers/x/y.toml"), "t");
  put(dir.path() / "layers/kept.toml", "k");
  fs::remove(dir.path() / "layers/x/y.toml");
  ASSERT_TRUE(prune_empty_dirs(dir.path(), "layers/x/y.toml"));
  EXPECT_FALSE(fs::exists(dir.path() / "layers/x"));
  EXPECT_TRUE(fs::exists(dir.path() / "layers/kept.toml"));
  fs::remove(dir.path() / "layers/kept.toml");
  ASSERT_TRUE(prune_empty_dirs(dir.path(), "layers/kept.toml"));
  EXPECT_FALSE(fs::exists(dir.path() / "layers"));
  EXPECT_TRUE(fs::exists(dir.path()));
  ASSERT_TRUE(prune_empty_dirs(dir.path(), "gone/z.toml"));  // nothing there is no error

  // A planted directory link never sends a write or removal outside.
  TempDir outside;
  put(outside.path() / "victim.toml", "safe");
  fs::create_directory_symlink(outside.path(), dir.path() / "layers");
  auto written = replace_file_below(dir.path(), "layers/victim.toml", "evil");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full(), fmt::format("writing {}: {} is a symbolic link",
                                                (dir.path() / "layers/victim.toml").string(),
                                                (dir.path() / "layers").string()));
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
}

}  // namespace working_files_test
}  // namespace cv::commands
