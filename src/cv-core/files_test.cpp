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
}

// Why a file is not UTF-8: where its first bad byte stands (columns count
// characters), or the byte-order mark of the encoding it is in.
TEST(Files, BoundedReadTellsWhyTextIsNotUtf8) {
  cv::testing::TempDir dir;
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"\xe9", "first bad byte at line 1, column 1"},
      {"a: 1\nb: \xc3\xa9t\xe9\n", "first bad byte at line 2, column 6"},
      {"a: \xc3\n", "first bad byte at line 1, column 4"},  // a sequence cut short
      {std::string("\xFF\xFE" "a\0:\0", 6), "it is UTF-16 (it begins with a byte-order mark); save it as UTF-8"},
      {std::string("\xFE\xFF\0" "a", 4), "it is UTF-16 (it begins with a byte-order mark); save it as UTF-8"},
      {std::string("\xFF\xFE\0\0" "a\0\0\0", 8),
       "it is UTF-32 (it begins with a byte-order mark); save it as UTF-8"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.write("f", c.bytes);
    auto read = read_utf8_file(file, 64);
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error().full(), "stream did not contain valid UTF-8: " + c.error);
  }
  // A UTF-8 byte-order mark is UTF-8.
  EXPECT_EQ(read_utf8_file(dir.write("bom", "\xEF\xBB\xBF" "a"), 64).value(), "\xEF\xBB\xBF" "a");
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
      {"/dev/null", ""},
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
