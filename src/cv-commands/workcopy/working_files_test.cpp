#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/working_files.hpp"

#include <filesystem>
#include <map>
#include <vector>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-commands/workcopy/recovery.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace working_files_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;
using cv::testing::temporaries_in;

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

// Every file of a batch is old or new: temporaries never remain, a file
// named twice gets its last text, a replaced file keeps its mode and a new
// one takes the usual mode narrowed by the umask.
TEST(WorkingFiles, ABatchIsWrittenWholeOrLeavesTheTargetsAlone) {
  TempDir dir;
  cv::testing::UmaskGuard guard(0077);
  put(dir.path() / "layers/kept.toml", "old\n");
  fs::permissions(dir.path() / "layers/kept.toml", fs::perms(0640));
  using Files = std::vector<std::pair<std::string_view, std::string_view>>;
  ASSERT_TRUE(replace_files_below(
      dir.path(), Files{{"layers/kept.toml", "new\n"}, {"layers/a/x.toml", "x\n"}, {"layers/a/x.toml", "x again\n"},
                        {"b.toml", "b\n"}}));
  EXPECT_EQ(dir.read("layers/kept.toml"), "new\n");
  EXPECT_EQ(fs::status(dir.path() / "layers/kept.toml").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(dir.read("layers/a/x.toml"), "x again\n");
  EXPECT_EQ(fs::status(dir.path() / "layers/a/x.toml").permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(fs::status(dir.path() / "layers/a").permissions() & fs::perms::all, fs::perms(0700));
  EXPECT_EQ(dir.read("b.toml"), "b\n");
  EXPECT_TRUE(replace_files_below(dir.path(), Files{}));

  // A file that cannot be made (its parent is a file): nothing is replaced.
  auto staged = replace_files_below(dir.path(), Files{{"layers/kept.toml", "newer\n"}, {"b.toml/c", "c\n"}});
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().full(), fmt::format("writing {}: {} is not a directory", (dir.path() / "b.toml/c").string(),
                                               (dir.path() / "b.toml").string()));
  EXPECT_EQ(dir.read("layers/kept.toml"), "new\n");
  EXPECT_EQ(temporaries_in(dir.path()), 0);
  // A target that cannot be replaced (a directory that holds a file): the
  // files before it are replaced, those after it are not.
  put(dir.path() / "dir.toml/inside", "");
  auto renamed = replace_files_below(
      dir.path(), Files{{"layers/kept.toml", "newest\n"}, {"dir.toml", "d\n"}, {"b.toml", "b2\n"}});
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(renamed.error().full().starts_with("writing " + (dir.path() / "dir.toml").string() + ": "))
      << renamed.error().full();
  EXPECT_EQ(dir.read("layers/kept.toml"), "newest\n");
  EXPECT_EQ(dir.read("b.toml"), "b\n");
  EXPECT_EQ(temporaries_in(dir.path()), 0);
}

// A working copy with `base` as its snapshot and `working` as its files.
fs::path working_copy_of(const TempDir& dir, const std::map<std::string, std::string>& base,
                         const std::map<std::string, std::string>& working) {
  const fs::path root = dir.path() / "wc";
  put(root / ".corvane/base.json", "{\"revision\": 1}\n");
  for (const auto& [path, text] : base) put(root / ".corvane/base" / path, text);
  for (const auto& [path, text] : working) put(root / path, text);
  return root;
}

// An import replaces a file whose bytes are the base's text, or its own,
// as it is; one holding anything else (a hand edit of a layer it imported
// before, a link) goes to the recovery place first and is named. Nothing
// is said of the others.
TEST(WorkingFiles, AnImportKeepsWhatItReplacesUnlessItIsTheBasesOrItsOwn) {
  TempDir dir, outside;
  put(outside.path() / "target.toml", "outside\n");
  const fs::path root = working_copy_of(dir, {{"l/base.toml", "b = 1\n"}},
                                        {{"l/base.toml", "b = 1\n"}, {"l/same.toml", "new\n"},
                                         {"l/edited.toml", "b = 1\n# mine\n"}});
  fs::create_symlink(outside.path() / "target.toml", root / "l/link.toml");
  const std::pair<std::string_view, std::string_view> files[] = {
      {"l/base.toml", "new\n"}, {"l/same.toml", "new\n"}, {"l/edited.toml", "new\n"},
      {"l/link.toml", "new\n"}, {"l/fresh.toml", "new\n"}};
  std::vector<std::string> notices;
  ASSERT_TRUE(replace_working_files(root, files, [&](std::string_view line) { notices.emplace_back(line); }));
  for (const auto& [path, text] : files) EXPECT_EQ(cv::testing::read_whole_file(root / path), text) << path;
  EXPECT_FALSE(fs::is_symlink(root / "l/link.toml"));
  EXPECT_EQ(cv::testing::read_whole_file(outside.path() / "target.toml"), "outside\n");
  const auto kept = recovered_files(root);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  const std::string when = fs::path((*kept)[0]).lexically_relative(".corvane/recovered").begin()->string();
  EXPECT_EQ(*kept, (std::vector<std::string>{fmt::format(".corvane/recovered/{}/l/edited.toml", when),
                                             fmt::format(".corvane/recovered/{}/l/link.toml", when)}));
  EXPECT_EQ(cv::testing::read_whole_file(root / (*kept)[0]), "b = 1\n# mine\n");
  EXPECT_TRUE(fs::is_symlink(root / (*kept)[1]));
  auto line = [&](const char* path) {
    return fmt::format("kept the earlier text of {0} in .corvane/recovered/{1}/{0}: it was neither the base's nor "
                       "the import's; compare it with {0}, then remove it",
                       path, when);
  };
  EXPECT_EQ(notices, (std::vector<std::string>{line("l/edited.toml"), line("l/link.toml")}));

  // Imported again after another hand edit: the earlier text is kept beside
  // the first one, in a place of its own.
  put(root / "l/edited.toml", "new\n# mine again\n");
  const std::pair<std::string_view, std::string_view> again[] = {{"l/edited.toml", "new\n"}};
  ASSERT_TRUE(replace_working_files(root, again, {}));
  const auto both = recovered_files(root);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 3u);
  EXPECT_EQ(cv::testing::read_whole_file(root / "l/edited.toml"), "new\n");
}

// The real operations without waiting for the disk: a test of thousands of
// files leaves that out.
class Unflushed final : public FileOps {
 public:
  core::Status sync(const core::Dir&) override { return {}; }
  void sync_renames(const core::Dir&) override {}
};

// The import's writer, and its recovery, under the common limit of 1,024
// open files: more files than that, in many directories and in one.
TEST(WorkingFiles, ThousandsOfFilesFitUnderTheOpenFileLimit) {
  TempDir dir;
  const fs::path root = working_copy_of(dir, {}, {});
  std::vector<std::string> paths;
  for (int i = 0; i < 1200; ++i)
    paths.push_back(i % 2 ? fmt::format("layers/imported/h{:05}.toml", i) : fmt::format("layers/d{}/h.toml", i));
  std::vector<std::pair<std::string_view, std::string_view>> files;
  for (const auto& path : paths) files.emplace_back(path, "x = 1\n");
  cv::testing::OpenFileLimit limit(1024);
  Unflushed ops;
  ASSERT_TRUE(replace_working_files(root, files, {}, ops));
  // Again, over hand edits: each goes to the recovery place.
  for (int i = 0; i < 1200; i += 200) put(root / paths[static_cast<std::size_t>(i)], "edited\n");
  ASSERT_TRUE(replace_working_files(root, files, {}, ops));
  for (const auto& path : paths) EXPECT_EQ(cv::testing::read_whole_file(root / path), "x = 1\n") << path;
  auto kept = recovered_files(root);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 6u);
}

}  // namespace working_files_test
}  // namespace cv::commands
