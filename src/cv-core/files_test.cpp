// Whole-file reads with a bound judged before reading, and the test of
// whether a file already holds given bytes.
#include "cv-core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace files_test {

namespace fs = std::filesystem;

TEST(Files, ReadWithABoundRefusesALargerFileBeforeReadingIt) {
  cv::testing::TempDir dir;
  const fs::path exact = dir.write("exact", "12345678");
  auto read = read_utf8_file(exact, 8);
  ASSERT_TRUE(read) << read.error().full();
  EXPECT_EQ(*read, "12345678");
  auto over = read_utf8_file(exact, 7);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().full(), "larger than 7 bytes");
  // 64 GiB, all of it a hole: reading it first would not end, or end in an
  // allocation failure, before the bound is judged.
  const fs::path huge = dir.write("huge", "");
  fs::resize_file(huge, std::uintmax_t{64} << 30);
  auto refused = read_utf8_file(huge, 16 << 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full(), "larger than 16777216 bytes");
  // A stream has no size: it is read up to one byte past the bound.
  auto zeros = read_utf8_file("/dev/zero", 4096);
  ASSERT_FALSE(zeros);
  EXPECT_EQ(zeros.error().full(), "larger than 4096 bytes");
  auto missing = read_utf8_file(dir.path() / "missing", 8);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(), "No such file or directory (os error 2)");
  dir.write("latin1", "\xe9");
  auto latin1 = read_utf8_file(dir.path() / "latin1", 8);
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().full(), "stream did not contain valid UTF-8");
}

// A file a setting names: only a regular file is read, a pipe without a
// writer and an endless device are refused at once, and a directory says so.
TEST(Files, ARegularFileOnlyWithABound) {
  cv::testing::TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {dir.write("ca.pem", "1234"), "1234"},
      {dir.write("empty", ""), ""},
      {dir.write("five", "12345"), "error: larger than 4 bytes"},
      {dir.path(), "error: Is a directory (os error 21)"},
      {fifo, "error: not a regular file"},
      {"/dev/zero", "error: not a regular file"},
      {"/dev/null", "error: not a regular file"},
      {dir.path() / "missing", "error: No such file or directory (os error 2)"},
  };
  for (const auto& [path, want] : cases) {
    auto read = read_regular_file(path, 4);
    EXPECT_EQ(read ? *read : "error: " + read.error().full(), want) << path;
  }
}

TEST(Files, FileHoldsOnlyExactlyTheBytesOfARegularFile) {
  cv::testing::TempDir dir;
  const fs::path file = dir.write("a", "text\n");
  std::string buffer = "left from an earlier call";
  EXPECT_TRUE(file_holds(file, "text\n", buffer));
  EXPECT_FALSE(file_holds(file, "text", buffer));
  EXPECT_FALSE(file_holds(file, "test\n", buffer));
  EXPECT_FALSE(file_holds(dir.path() / "missing", "", buffer));
  EXPECT_FALSE(file_holds(dir.path(), "", buffer));
  dir.write("empty", "");
  EXPECT_TRUE(file_holds(dir.path() / "empty", "", buffer));
  // A link is no file of its own, whatever it points to.
  ASSERT_EQ(::symlink(file.c_str(), (dir.path() / "link").c_str()), 0);
  EXPECT_FALSE(file_holds(dir.path() / "link", "text\n", buffer));
}

}  // namespace files_test
}  // namespace cv::core
