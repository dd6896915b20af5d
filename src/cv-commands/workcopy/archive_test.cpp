/*
 * Tests unpack_tar_gz on archives read from the testdata directory beside this source and on
 * archives built in memory with make_tar_gz. The cases cover three tar formats giving one tree,
 * skipped entry types, duplicate paths, the exact error text of each hostile archive, the
 * per-entry size limit, a round trip and the empty archive.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cv-commands/workcopy/archive.hpp"
#include "cv-commands/workcopy/spec_tree.hpp"
#include "support/tar_gz.hpp"

namespace cv::commands {
namespace archive_test {

// The directory is found through __FILE__, so the fixtures are read from the source tree. A file
// that cannot be opened fails the expectation and gives an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "testdata" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A long, nested path that each of the three formats must carry whole for the trees to compare
// equal.
const std::string kLong =
    "layers/dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd/"
    "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee/host.toml";

TEST(Archive, GnuTarFormatsGiveTheSameTreeWithoutLinksAndDirectories) {
  SpecTree want{{"a.toml", "a = 1\n"}, {"hosts/web.toml", "name = \"web\"\n"}, {kLong, "long = true\n"}};
  for (const char* name : {"gnu.tar.gz", "ustar.tar.gz", "pax.tar.gz"}) {
    auto tree = unpack_tar_gz(fixture(name));
    ASSERT_TRUE(tree) << name << ": " << tree.error().full();
    EXPECT_EQ(*tree, want) << name;
  }
}

// links.tar.gz unpacks to one file: its non-regular entries are skipped and the last text for
// a.toml, "a = 2\n", replaces the earlier one.
TEST(Archive, SkippedTypesAndTheLaterEntryWins) {
  auto tree = unpack_tar_gz(fixture("links.tar.gz"));
  ASSERT_TRUE(tree) << tree.error().full();
  EXPECT_EQ(*tree, (SpecTree{{"a.toml", "a = 2\n"}}));
}

TEST(Archive, HostileArchivesFailWhole) {
  struct Case {
    const char* file;
    const char* error;
  };
  // Each archive must fail as a whole with exactly this text. The huge-longname case shows that
  // the size limit also applies to the GNU long-name record "././@LongLink", and the huge-base256
  // case that a base-256 size field is checked too.
  const Case cases[] = {
      {"dotdot.tar.gz", "archive contains an invalid path \"../x.toml\""},
      {"absolute.tar.gz", "archive contains an invalid path \"/etc/x.toml\""},
      {"dotslash.tar.gz", "archive contains an invalid path \"./a.toml\""},
      {"badutf8.tar.gz", "stream did not contain valid UTF-8"},
      {"truncated-tar.tar.gz", "corrupt tar archive: truncated archive"},
      {"bad-checksum.tar.gz", "corrupt tar archive: header checksum mismatch"},
      // Sizes past the entry limit end the read before anything is inflated.
      {"huge-size.tar.gz", "archive entry \"a.toml\" is 8589934591 bytes, more than the 16777216 bytes one entry may hold"},
      {"huge-base256.tar.gz",
       "archive entry \"a.toml\" is 18446744073709551615 bytes, more than the 16777216 bytes one entry may hold"},
      {"huge-longname.tar.gz",
       "archive entry \"././@LongLink\" is 8589934591 bytes, more than the 16777216 bytes one entry may hold"},
      {"truncated.tar.gz", "gzip: unexpected end of stream"},
  };
  for (const auto& c : cases) {
    auto tree = unpack_tar_gz(fixture(c.file));
    ASSERT_FALSE(tree) << c.file;
    EXPECT_EQ(tree.error().full(), c.error) << c.file;
  }
  // Input that is not gzip at all fails at the gzip header, before any tar parsing.
  EXPECT_EQ(unpack_tar_gz("not gzip").error().full(), "gzip: incorrect header check");
}

TEST(Archive, AnEntryMayHoldSixteenMebibytes) {
  // A few kilobytes that inflate to far more.
  const std::string bomb = cv::testing::make_tar_gz({{"a.toml", "a = 1\n"}, {"bomb.toml", std::string((16u << 20) + 1, 'x')}});
  // The compressed archive stays under 100000 bytes while its second entry is 16777217 bytes, one
  // byte over the limit. The error therefore comes from the entry's size, not from the size of the
  // input, and the valid a.toml before it does not save the result.
  EXPECT_LT(bomb.size(), 100'000u);
  auto over = unpack_tar_gz(bomb);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().full(), "archive entry \"bomb.toml\" is 16777217 bytes, more than the 16777216 bytes one entry may hold");
}

TEST(Archive, BuiltArchiveRoundTripsAndEmptyArchiveIsEmpty) {
  SpecTree files{{"a.toml", "x = 1\n"}, {"b/c.toml", std::string(1500, 'y')}};
  auto tree = unpack_tar_gz(cv::testing::make_tar_gz({files.begin(), files.end()}));
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, files);
  // An archive with no entries is a success with an empty tree.
  auto empty = unpack_tar_gz(cv::testing::make_tar_gz({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace archive_test
}  // namespace cv::commands
