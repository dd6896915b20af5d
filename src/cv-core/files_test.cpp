// Whole-file reads with a bound judged before reading, and the test of
// whether a file already holds given bytes.
#include "cv-core/files.hpp"

#include <gtest/gtest.h>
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
