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
  auto root = core::open_directory(dir.path());
  ASSERT_TRUE(root);
  const fs::path file = dir.path() / "file", full = dir.path() / "full", missing = dir.path() / "missing";
  auto at = [&](const char* rel) { return Below{*root, rel}; };
  auto status = [](core::Result<core::RenameResult> r) -> core::Status {
    if (!r) return std::unexpected(std::move(r).error());
    return {};
  };
  const std::pair<std::string_view, std::string_view> one[] = {{"a.toml", "t"}};
  struct Case {
    core::Status status;
    std::string error;
  };
  const Case cases[] = {
      {replace_files_below(file / "sub", one),
       fmt::format("creating {}: Not a directory (os error 20)", (file / "sub").string())},
      {ops.replace_flushed(at("missing/a.toml"), "t"),
       fmt::format("writing {}: No such file or directory (os error 2)", (missing / "a.toml").string())},
      {ops.write_new_unflushed(at("missing/a.toml"), "t", std::nullopt),
       fmt::format("writing {}: No such file or directory (os error 2)", (missing / "a.toml").string())},
      {ops.write_new_unflushed(at("file/a.toml"), "t", std::nullopt),
       fmt::format("writing {}: {} is not a directory", (file / "a.toml").string(), file.string())},
      {ops.remove(at("full")), fmt::format("removing {}: Is a directory (os error 21)", full.string())},
      {status(ops.rename(at("missing"), at("full/b"), core::RenameMode::replace)),
       fmt::format("moving {} to {}: No such file or directory (os error 2)", missing.string(), (full / "b").string())},
      {status(ops.rename(at("missing"), at("full/a.toml"), core::RenameMode::exchange)),
       fmt::format("exchanging {} and {}: No such file or directory (os error 2)", missing.string(),
                   (full / "a.toml").string())},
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
