/*
 * Tests the cache file helpers: file names and fingerprints, acceptance of only intact files of
 * the right module, the refusals of read_compiled_file, and the replace-by-rename writes with the
 * paths their errors report.
 */
#include "cv-wasm/compiled_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::wasm {
namespace compiled_cache_test {

TEST(CompiledCache, FileNameHoldsTheDigestAndThePaddedFingerprint) {
  ModuleId id = module_digest("module bytes");
  std::string name = compiled_file_name(id, 0x0123456789abcdefULL);
  // 64 hex digits of the 32-byte digest, "-", 16 fingerprint digits and ".cwasm" (6) make 87.
  EXPECT_EQ(name.size(), 87u);
  EXPECT_EQ(name, id.hex() + "-0123456789abcdef.cwasm");
  EXPECT_EQ(compiled_file_name(id, 0x2a), id.hex() + "-000000000000002a.cwasm");
  // Every input of the fingerprint changes it.
  auto base = engine_fingerprint("10.2.154", "--no-liftoff", 512u << 20);
  // The same inputs must give the same fingerprint, or a cached file could never be found again.
  EXPECT_EQ(base, engine_fingerprint("10.2.154", "--no-liftoff", 512u << 20));
  EXPECT_NE(base, engine_fingerprint("10.2.155", "--no-liftoff", 512u << 20));
  EXPECT_NE(base, engine_fingerprint("10.2.154", "--liftoff", 512u << 20));
  EXPECT_NE(base, engine_fingerprint("10.2.154", "--no-liftoff", 256u << 20));
}

TEST(CompiledCache, OnlyAnIntactFileOfTheModuleGivesItsPayload) {
  ModuleId id = module_digest("module bytes");
  const std::string payload = "serialised code";
  const std::string good = compiled_file_content(id, payload);
  // 76 is the header: 8 magic, 4 layout, 32 module digest, 32 payload digest.
  ASSERT_EQ(good.size(), 76 + payload.size());
  EXPECT_EQ(compiled_file_payload(good, id), payload);

  auto changed = [&](std::size_t at) {
    std::string s = good;
    // Flipping the lowest bit changes exactly one byte, so each case hits one header field or the
    // payload.
    s[at] = static_cast<char>(s[at] ^ 1);
    return s;
  };
  struct Case {
    const char* what;
    std::string content;
  };
  // Offsets 0, 8, 12 and 44 are the first bytes of the magic, the layout version, the module
  // digest and the payload digest; 75 bytes is one short of a full header.
  const Case misses[] = {
      {"empty", ""},
      {"header only, cut", good.substr(0, 75)},
      {"payload cut", good.substr(0, good.size() - 1)},
      {"magic", changed(0)},
      {"layout version", changed(8)},
      {"module digest", changed(12)},
      {"payload digest", changed(44)},
      {"payload byte", changed(good.size() - 1)},
      {"another module's file", compiled_file_content(module_digest("other"), payload)},
      {"no payload", compiled_file_content(id, "")},
  };
  // The description is streamed into the failure message, so a failing case names itself.
  for (const auto& c : misses) EXPECT_EQ(compiled_file_payload(c.content, id), std::nullopt) << c.what;
}

TEST(CompiledCache, ReadsOnlyRegularFilesOfTheUserWithoutFollowingLinks) {
  testing::TempDir dir;
  auto file = dir.write("a.cwasm", "content");
  EXPECT_EQ(read_compiled_file(file), "content");
  EXPECT_EQ(read_compiled_file(dir.path() / "missing.cwasm"), std::nullopt);
  std::filesystem::create_symlink(file, dir.path() / "link.cwasm");
  // Refused even though the link points at a readable regular file of this user.
  EXPECT_EQ(read_compiled_file(dir.path() / "link.cwasm"), std::nullopt);
  std::filesystem::create_directory(dir.path() / "dir.cwasm");
  EXPECT_EQ(read_compiled_file(dir.path() / "dir.cwasm"), std::nullopt);
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.cwasm").c_str(), 0600), 0);
  // Opening a FIFO without O_NONBLOCK would wait for a writer and hang the test.
  EXPECT_EQ(read_compiled_file(dir.path() / "fifo.cwasm"), std::nullopt);  // and does not block
  // Only root can chown a file to another uid, so this case runs only as root.
  if (::geteuid() == 0) {
    // A file of another user (only root can make one).
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(read_compiled_file(file), std::nullopt);
  }
}

TEST(CompiledCache, WritesThroughATemporaryFileOfItsOwn) {
  testing::TempDir dir;
  auto path = dir.path() / "m.cwasm";
  // A link at the final name is replaced, not followed.
  auto elsewhere = dir.write("elsewhere", "keep");
  std::filesystem::create_symlink(elsewhere, path);
  ASSERT_TRUE(write_compiled_file(path, "one"));
  EXPECT_EQ(dir.read("elsewhere"), "keep");
  EXPECT_EQ(read_compiled_file(path), "one");
  ASSERT_TRUE(write_compiled_file(path, "two"));
  EXPECT_EQ(read_compiled_file(path), "two");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only "elsewhere" and the file that replaced the link remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no temporary file left

  // The rename fails (a directory holds the name): the final path is named
  // and the temporary file stays.
  auto blocked = dir.path() / "blocked.cwasm";
  // A non-empty directory at the final name makes rename fail.
  dir.write("blocked.cwasm/inside", "");
  auto failed = write_compiled_file(blocked, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, PluginError::Kind::Cache);
  EXPECT_EQ(failed.error().path, blocked);
  bool temp_left = false;
  // Matches the temporary names made by this process, identified by its pid.
  const std::regex temp_name("\\.corvctl-" + std::to_string(::getpid()) + "-[0-9]+\\.tmp");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    temp_left = temp_left || std::regex_match(e.path().filename().string(), temp_name);
  EXPECT_TRUE(temp_left);

  // The directory is gone (a file in its place): the temporary path is named.
  testing::TempDir other;
  auto gone = other.path() / "compiled";
  // A regular file where the parent directory should be makes creating the temporary file fail
  // with ENOTDIR.
  other.write("compiled", "a file now");
  auto not_written = write_compiled_file(gone / "m.cwasm", "x");
  ASSERT_FALSE(not_written);
  EXPECT_EQ(not_written.error().path.parent_path(), gone);
  EXPECT_TRUE(std::regex_match(not_written.error().path.filename().string(), temp_name));
  // The display text joins the path with the OS error message and its number.
  EXPECT_EQ(not_written.error().display(), "module cache " + not_written.error().path.string() + ": Not a directory (os error 20)");
}

}  // namespace compiled_cache_test
}  // namespace cv::wasm
