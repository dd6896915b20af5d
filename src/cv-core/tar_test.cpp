/*
 * Tests read_tar_gz on archives built with make_tar and compressed with gzip_bytes. They cover
 * where each limit cuts the read, several gzip members read as one stream, streams cut or damaged
 * at chosen offsets, and a failing visit.
 */
#include "cv-core/tar.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/tar_gz.hpp"

namespace cv::core {
namespace tar_test {

using cv::testing::gzip_bytes;
using cv::testing::make_tar;

constexpr TarLimits kLarge{std::uint64_t{1} << 30, std::uint64_t{1} << 32};

// The entries a read visits, "path=size" each, or its error.
std::string visited(std::string_view gz, TarLimits limits = kLarge) {
  std::string out;
  // On failure the partial output is dropped, leaving only the error's text.
  auto read = read_tar_gz(gz, limits, [&](const TarEntry& e) -> Status {
    out += fmt::format("{}={};", e.path, e.data.size());
    return {};
  });
  return read ? out : read.error().full();
}

TEST(TarGz, LimitsEndTheReadAtTheEntryThatPassesThem) {
  const std::string tar = make_tar({{"a.toml", std::string(100, 'a')},
                                    {"b.toml", std::string(1001, 'b')},
                                    {"c.toml", std::string(100, 'c')}});
  const std::string gz = gzip_bytes(tar);
  constexpr auto kNone = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    TarLimits limits;
    std::string want;
  };
  // Inflated: a takes 1024 bytes, b 1536 more, c 1024 more, the end 1024.
  const Case cases[] = {
      {{kNone, kNone}, "a.toml=100;b.toml=1001;c.toml=100;"},
      {{1001, 4608}, "a.toml=100;b.toml=1001;c.toml=100;"},
      {{1000, kNone}, "archive entry \"b.toml\" is 1001 bytes, more than the 1000 bytes one entry may hold"},
      {{kNone, 3583}, "archive entry \"c.toml\" takes the archive past 3583 bytes unpacked"},
      {{kNone, 4000}, "the archive passes 4000 bytes unpacked"},  // the padding after the end
  };
  // {1001, 4608} passes because both checks fail only above the limit. 3583 fails at c, whose 1024
  // bytes take the total from 2560 to 3584. With 4000 the zero block brings the total to 4096,
  // leaving no room for the padding drained after it.
  for (const auto& c : cases)
    EXPECT_EQ(visited(gz, c.limits), c.want) << c.limits.max_entry << " " << c.limits.max_total;
}

TEST(TarGz, StreamsOfSeveralMembersCutOrDamaged) {
  const std::string tar = make_tar({{"a.toml", std::string(700, 'a')}, {"b.toml", "b"}});
  const std::string gz = gzip_bytes(tar);
  // A split inside a.toml's data, at byte 1000, still reads as one tar stream.
  EXPECT_EQ(visited(gzip_bytes(tar.substr(0, 1000)) + gzip_bytes(tar.substr(1000))), "a.toml=700;b.toml=1;");
  // A stream cut anywhere, even in the padding after the last entry, fails.
  for (std::size_t cut : {gz.size() - 4, gz.size() / 2, std::size_t{12}})
    EXPECT_EQ(visited(gz.substr(0, cut)), "gzip: unexpected end of stream") << cut;
  // a.toml takes 1536 bytes (a 512-byte header, then 700 data bytes padded to 1024). A cut at 1600
  // leaves 64 bytes of b's header, 800 leaves 288 data bytes, and 1213 keeps all the data but not
  // the padding.
  EXPECT_EQ(visited(gzip_bytes(tar.substr(0, 1600))), "corrupt tar archive: truncated header");
  EXPECT_EQ(visited(gzip_bytes(tar.substr(0, 800))), "corrupt tar archive: entry extends past the end of the archive");
  EXPECT_EQ(visited(gzip_bytes(tar.substr(0, 1213))), "corrupt tar archive: truncated archive");
  std::string damaged = gz;
  damaged[gz.size() / 2] ^= 0x55;
  EXPECT_TRUE(visited(damaged).starts_with("gzip: ")) << visited(damaged);
}

TEST(TarGz, AFailedVisitEndsTheWalk) {
  int seen = 0;
  auto read = read_tar_gz(gzip_bytes(make_tar({{"a.toml", "a"}, {"b.toml", "b"}, {"c.toml", "c"}})), kLarge,
                          [&](const TarEntry& e) -> Status {
                            ++seen;
                            if (e.path == "b.toml") return fail("no b");
                            return {};
                          });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full(), "no b");
  // The error stops the walk, so c.toml is never visited.
  EXPECT_EQ(seen, 2);
}

}  // namespace tar_test
}  // namespace cv::core
