/*
 * Checks writing, upward discovery and parse failures of working-copy records against real
 * directories in a temporary tree.
 */
#include "cv-commands/workcopy/working_copy.hpp"

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace working_copy_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

TEST(WorkingCopyStore, WriteThenFindFromBelow) {
  cv::testing::TempDir dir;
  fs::path root = dir.path() / "wc";
  // Revision 42 with a change set, so the later reset shows what rewriting drops.
  WorkingCopy wc{root, {42, ChangeSetRef{"cs-9", 9, "open"}}};
  ASSERT_TRUE(write_base_info(wc));
  fs::create_directories(root / "a" / "b" / "c");

  auto found = find_working_copy(root / "a" / "b" / "c");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->root, root);  // as the search reached it
  EXPECT_EQ((*found)->base, wc.base);

  // Rewriting drops a change set that is no longer recorded.
  wc.base.change_set.reset();
  ASSERT_TRUE(write_base_info(wc));
  // The exact bytes show the record is pretty-printed with a two-space indent and a final newline,
  // and an empty change set leaves no key at all.
  EXPECT_EQ(dir.read("wc/.corvane/base.json"), "{\n  \"revision\": 42\n}\n");
}

TEST(WorkingCopyStore, NearestWinsAndBrokenBaseStopsTheSearch) {
  cv::testing::TempDir dir;
  dir.write("outer/.corvane/base.json", R"({"revision":1})");
  dir.write("outer/inner/.corvane/base.json", R"({"revision":2})");
  fs::create_directories(dir.path() / "outer/inner/x");
  auto inner = find_working_copy(dir.path() / "outer/inner/x");
  ASSERT_TRUE(inner && *inner);
  EXPECT_EQ((*inner)->root, dir.path() / "outer/inner");
  EXPECT_EQ((*inner)->base.revision, 2);

  // A base.json that is a directory is no marker: the search goes on above.
  fs::create_directories(dir.path() / "outer/dirbase/.corvane/base.json");
  auto above = find_working_copy(dir.path() / "outer/dirbase");
  ASSERT_TRUE(above && *above);
  EXPECT_EQ((*above)->base.revision, 1);

  dir.write("outer/broken/.corvane/base.json", "{\"revision\": 1,}");
  fs::path broken = dir.path() / "outer/broken/.corvane/base.json";
  auto failed = find_working_copy(dir.path() / "outer/broken");
  ASSERT_FALSE(failed);
  // Column 16 is the closing brace right after the comma, and the parse error is prefixed by the
  // record's path.
  EXPECT_EQ(failed.error().full(), "reading " + broken.string() + ": trailing comma at line 1 column 16");

  dir.write("outer/missing/.corvane/base.json", R"({"change_set":null})");
  auto missing = find_working_copy(dir.path() / "outer/missing");
  ASSERT_FALSE(missing);
  // Only the parser's phrase is matched, not the whole message.
  EXPECT_NE(missing.error().full().find("missing field `revision`"), std::string::npos);

  dir.write("outer/latin1/.corvane/base.json", "{\"revision\":1,\"x\":\"\xE9\"}");
  auto latin1 = find_working_copy(dir.path() / "outer/latin1");
  ASSERT_FALSE(latin1);
  // The lone Latin-1 byte fails UTF-8 decoding before any parsing, so this error carries no
  // "reading" path.
  EXPECT_EQ(latin1.error().full(), "stream did not contain valid UTF-8");
}

// The search climbs from the temporary directory to the filesystem root, so this holds only if no
// ancestor has a record.
TEST(WorkingCopyStore, NoWorkingCopy) {
  cv::testing::TempDir dir;
  auto none = find_working_copy(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace working_copy_test
}  // namespace cv::commands
