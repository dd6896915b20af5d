/*
 * Tests write_private_file in a real temporary directory. They check that the requested mode holds
 * under different umasks, that replacement is whole, and that a symlink at the temporary name is
 * left alone. They also check that failures leave no temporary file and do not change neighbouring
 * files. Tests that change the current directory restore it before any assertion can return early.
 */
#include "cv-core/private_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace private_file_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

// Masks to the permission bits only, so the file-type bits of st_mode do not enter comparisons
// with 0600 or 0640.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Sets the umask for one test and restores it.
struct UmaskGuard {
  explicit UmaskGuard(mode_t m) : old(::umask(m)) {}
  ~UmaskGuard() { ::umask(old); }
  mode_t old;
};

TEST(PrivateFile, CreatesParentsAndGivesTheCallersModeWhateverTheUmask) {
  TempDir dir;
  // Each entry pairs an umask with a requested mode. A umask of 0077 would strip the group bit of
  // 0640 if it applied, so matching modes show the mode is set independently of the umask.
  for (auto [umask_bits, mode] : {std::pair<mode_t, unsigned>{0, 0600}, {0077, 0640}, {0022, 0600}}) {
    UmaskGuard guard(umask_bits);
    // The octal name, for example "f77-640", keeps each iteration's target distinct in the shared
    // directory.
    fs::path target = dir.path() / "a" / "b" / fmt::format("f{:o}-{:o}", umask_bits, mode);
    ASSERT_TRUE(write_private_file(target, "secret", mode));
    EXPECT_EQ(dir.read(fs::relative(target, dir.path()).string()), "secret");
    EXPECT_EQ(mode_of(target), mode);
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  }
}

TEST(PrivateFile, ReplacesWholeAndIgnoresLeftoverTemporaryFile) {
  TempDir dir;
  fs::path target = dir.write("config.toml", "a much longer old content");
  dir.write("config.toml.tmp", "leftover");
  ASSERT_TRUE(write_private_file(target, "new", 0600));
  EXPECT_EQ(dir.read("config.toml"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "config.toml.tmp"));

  // An empty write still produces a zero-length file with the requested mode, replacing the
  // earlier content.
  ASSERT_TRUE(write_private_file(target, "", 0600));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(PrivateFile, LinkAtTheTemporaryNameIsNotFollowed) {
  TempDir dir;
  fs::path outside = dir.write("outside.txt", "keep me");
  // The link points at an existing file, so a followed link would overwrite "keep me".
  fs::create_symlink(outside, dir.path() / "token.env.tmp");
  ASSERT_TRUE(write_private_file(dir.path() / "token.env", "TOKEN=x", 0640));
  EXPECT_EQ(dir.read("outside.txt"), "keep me");
  EXPECT_EQ(dir.read("token.env"), "TOKEN=x");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "token.env"));
}

TEST(PrivateFile, FailedRenameLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // A non-empty directory at the target cannot be replaced by a file.
  dir.write("target/inner", "x");
  auto result = write_private_file(dir.path() / "target", "credential", 0600);
  ASSERT_FALSE(result);
  // This check relies on os_error messages containing the text "os error".
  EXPECT_NE(result.error().message().find("os error"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "target.tmp"));
  EXPECT_EQ(dir.read("target/inner"), "x");
}

TEST(PrivateFile, EmptyPathIsRefusedAndWritesNothing) {
  TempDir dir;
  auto cwd = fs::current_path();
  // The directory is restored before the ASSERT below, so a failing assertion that returns early
  // does not leave the process inside the temporary directory.
  fs::current_path(dir.path());
  auto result = write_private_file("", "token", 0600);
  fs::current_path(cwd);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PrivateFile, BareFileNameGoesToTheCurrentDirectory) {
  TempDir dir;
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  auto result = write_private_file("plain.txt", "x", 0600);
  fs::current_path(cwd);
  ASSERT_TRUE(result);
  EXPECT_EQ(dir.read("plain.txt"), "x");
}

TEST(PrivateFile, MissingParentThatCannotBeCreatedIsTheError) {
  TempDir dir;
  dir.write("file", "x");
  // The parent path runs through a regular file, so directory creation fails before any temporary
  // file is made.
  auto result = write_private_file(dir.path() / "file" / "sub" / "c.toml", "x", 0600);
  ASSERT_FALSE(result);
  EXPECT_EQ(dir.read("file"), "x");
}

}  // namespace private_file_test
}  // namespace cv::core
