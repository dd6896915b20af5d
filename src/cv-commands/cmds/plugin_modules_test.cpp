// The agent version choice and the module download cache against a
// scripted server.
#include "cv-commands/cmds/plugin_modules.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cv-core/digest.hpp"
#include "support/fake_transport.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace plugin_modules_test {

using cv::testing::FakeTransport;
using cv::testing::TempDir;

// The cache directory is "cache" in a temporary home, so the module directory home/cache/wasm is
// absolute. The captured context records what the command writes.
struct Fixture {
  TempDir home;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  testing::CapturedContext captured;
  Fixture() {
    captured.ctx.transport = transport;
    captured.ctx.cache_dir = home.path() / "cache";
  }
  CommandContext& ctx() { return captured.ctx; }
  std::filesystem::path wasm() const { return home.path() / "cache" / "wasm"; }
};

TEST(PickAgentVersion, LargestGroupThenGreatestText) {
  struct Case {
    const char* groups;
    const char* version;  // "" the error
  };
  // Equal counts pick the byte-wise greater text, so "1.9.0" beats "1.10.0", while a larger count
  // wins whatever its text. A group with no count is still chosen when alone, its text kept as it
  // is. A count of 2^64-1 loses to 1. An empty version, a group without a key and a key that is
  // not an object yield nothing. So does a "groups" that is an object.
  const Case cases[] = {
      {R"([{"key":{"version":"1.29.3"},"count":4},{"key":{"version":"1.30.1"},"count":4}])", "1.30.1"},
      {R"([{"key":{"version":"1.9.0"},"count":2},{"key":{"version":"1.10.0"},"count":2}])", "1.9.0"},
      {R"([{"key":{"version":"a"},"count":9},{"key":{"version":"b"},"count":7}])", "a"},
      {R"([{"key":{"version":" 1.0 "}}])", " 1.0 "},
      {R"([{"key":{"version":"x"},"count":-1},{"key":{"version":"a"},"count":1.5}])", "a"},
      {R"([{"key":{"version":"x"},"count":18446744073709551615},{"key":{"version":"a"},"count":1}])", "a"},
      {R"([{"key":{"version":""},"count":3},{"count":3},{"key":"1.0"}])", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Each case's groups are wrapped in a summary object as the reply to the one summary request.
    f.transport->reply(200, std::string(R"({"groups":)") + c.groups + "}");
    auto v = pick_agent_version(f.ctx(), "telegraf");
    EXPECT_EQ(f.transport->request_lines(), std::vector<std::string>{"GET /api/v1/agents/summary?kind=telegraf&group_by=version"});
    // An empty expected version marks a case that must fail.
    if (*c.version) {
      ASSERT_TRUE(v) << c.groups;
      EXPECT_EQ(*v, c.version);
    } else {
      ASSERT_FALSE(v) << c.groups;
      EXPECT_EQ(v.error().full(), "no telegraf agents to take the version from; give --version");
    }
  }
}

// Two different byte strings, so their digests differ, and so do the cache file names derived from
// them.
const std::string kModule = std::string("\0asm\1\0\0\0", 8);
const std::string kNewModule = std::string("\0asm\1\0\0\0\0\0", 10);
// The version "1.30/rc1" is one escaped segment in the request, and "1.30_rc1" in the digest
// file's name.
const std::string kPath = "GET /api/v1/catalog/telegraf/1.30%2Frc1/wasm/parsers";

TEST(DownloadCache, CacheStatesAndAnswers) {
  const std::string digest = core::sha256_hex(kModule);
  const std::string new_digest = core::sha256_hex(kNewModule);
  struct Case {
    const char* name;
    const char* digest_file;  // "" none
    std::string module_file;  // bytes of the cached module ("" none)
    std::vector<std::pair<int, std::string>> answers;  // status (0 a transport failure), body
    std::vector<std::string> if_none_match;           // per request sent
    std::string result;                               // bytes, or "error: ..."
    std::string err;
    std::string digest_after;
  };
  // The cached digest goes out in double quotes, as a strong entity tag.
  const std::string etag = "\"" + digest + "\"";
  // A 304 with a damaged four-byte copy costs a second, untagged request. 500 then 200 still fails
  // with HTTP 500. Three refused connections fall back to a good copy and say so on the error
  // stream, but fail with a damaged one. A digest file holding "../../x" is ignored, and the
  // download is stored as if there were no cache.
  const Case cases[] = {
      {"200 without a cache", "", "", {{200, kModule}}, {""}, kModule, "", digest + "\n"},
      {"304 with a good copy", "digest", kModule, {{304, ""}}, {etag}, kModule, "", digest + "\n"},
      {"304 with a damaged copy downloads again", "digest", std::string("\0asm", 4), {{304, ""}, {200, kNewModule}}, {etag, ""},
       kNewModule, "", new_digest + "\n"},
      {"200 replaces the copy", "digest", kModule, {{200, kNewModule}}, {etag}, kNewModule, "", new_digest + "\n"},
      {"500 then 200", "", "", {{500, ""}, {200, kModule}}, {"", ""}, "error: HTTP 500", "", ""},
      {"404 twice", "", "", {{404, ""}, {404, R"({"title":"no module"})"}}, {"", ""}, "error: 404 no module", "", ""},
      {"offline with a copy", "digest", kModule, {{0, "connection refused"}, {0, "connection refused"}, {0, "connection refused"}},
       {etag, etag, etag}, kModule, "offline (connection refused); using the cached module\n", digest + "\n"},
      {"offline with a damaged copy", "digest", "x", {{0, "refused"}, {0, "refused"}, {0, "refused"}}, {etag, etag, etag},
       "error: refused", "", digest + "\n"},
      {"offline without a copy", "", "", {{0, "refused"}, {0, "refused"}, {0, "refused"}}, {"", "", ""}, "error: refused", "", ""},
      {"a digest file naming another path is no copy", "../../x", "", {{200, kModule}}, {""}, kModule, "", digest + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // "digest" writes the real digest padded with spaces and CRLF, to check that white space is
    // trimmed; any other text is written as it stands.
    std::string digest_text = std::string(c.digest_file) == "digest" ? "  " + digest + "\r\n" : c.digest_file;
    // This is the name fetch_plugin_module looks for with kind telegraf, version 1.30/rc1 and
    // module parsers.
    if (!digest_text.empty()) f.home.write("cache/wasm/telegraf-1.30_rc1-parsers.sha256", digest_text);
    if (!c.module_file.empty()) f.home.write("cache/wasm/" + digest + ".wasm", c.module_file);
    for (const auto& [status, body] : c.answers) {
      // Status 0 queues a transport failure whose message is the body.
      if (status == 0) f.transport->fail(body);
      else f.transport->reply(static_cast<std::uint16_t>(status), body);
    }
    auto got = fetch_plugin_module(f.ctx(), "telegraf", "1.30/rc1", "parsers");
    // A result and an error compare as one string, an error as "error: " and its full message.
    EXPECT_EQ(got ? *got : "error: " + got.error().full(), c.result);
    EXPECT_EQ(f.captured.err->text(), c.err);
    // There is one expected tag per request, "" meaning no if-none-match header, so the count also
    // checks retries and second requests.
    ASSERT_EQ(f.transport->requests.size(), c.if_none_match.size());
    for (std::size_t i = 0; i < c.if_none_match.size(); ++i) {
      EXPECT_EQ(f.transport->request_lines()[i], kPath);
      EXPECT_EQ(FakeTransport::header(f.transport->requests[i], "if-none-match").value_or(""), c.if_none_match[i]) << i;
    }
    // Cases that wrote the padded digest file are not compared here, since that text differs from
    // the stored form.
    if (!c.digest_after.empty() && std::string(c.digest_file) != "digest") {
      EXPECT_EQ(f.home.read("cache/wasm/telegraf-1.30_rc1-parsers.sha256"), c.digest_after);
    }
    // When the first answer is 200 and the call succeeds, the module is stored under its digest,
    // and the digest file names it with one trailing newline.
    if (got && c.answers.front().first == 200) {
      EXPECT_EQ(f.home.read("cache/wasm/" + core::sha256_hex(*got) + ".wasm"), *got);
      EXPECT_EQ(f.home.read("cache/wasm/telegraf-1.30_rc1-parsers.sha256"), core::sha256_hex(*got) + "\n");
    }
    struct stat st{};
    // Every case, failing ones included, leaves the module directory at 0700.
    ASSERT_EQ(::stat(f.wasm().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(DownloadCache, IdenticalModulesShareOneFileAndNoCacheWithoutHome) {
  Fixture f;
  f.transport->reply(200, kModule).reply(200, kModule);
  ASSERT_TRUE(fetch_plugin_module(f.ctx(), "vector", "0.40", "vrl"));
  ASSERT_TRUE(fetch_plugin_module(f.ctx(), "vector", "0.41", "vrl"));
  std::size_t files = 0;
  // Two versions that download the same bytes leave a single .wasm file, and two digest files
  // naming it.
  for (const auto& e : std::filesystem::directory_iterator(f.wasm())) files += e.path().extension() == ".wasm";
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(f.home.read("cache/wasm/vector-0.40-vrl.sha256"), f.home.read("cache/wasm/vector-0.41-vrl.sha256"));

  Fixture relative;
  // A relative cache directory stands for having no home: the module still arrives, but no
  // directory for it exists.
  relative.ctx().cache_dir = ".cache/corvctl";
  relative.transport->reply(200, kModule);
  auto got = fetch_plugin_module(relative.ctx(), "vector", "0.40", "vrl");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kModule);
  EXPECT_FALSE(plugin_module_dir(relative.ctx()));
}

// A version the server chose that holds a NUL would cut the digest file's
// name there (vector-1.0): it is refused before anything is asked or made.
TEST(DownloadCache, AServerChosenVersionHoldingANulIsRefused) {
  Fixture f;
  f.transport->reply(200, R"({"groups":[{"key":{"version":"1.0\u0000zz"},"count":3}]})");
  auto version = pick_agent_version(f.ctx(), "vector");
  ASSERT_TRUE(version);
  auto fetched = fetch_plugin_module(f.ctx(), "vector", *version, "vrl");
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().full(), "the agent version \"1.0\\0zz\" holds a NUL byte");
  // The single request is the summary; no module is requested and no cache directory is made.
  EXPECT_EQ(f.transport->requests.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(f.wasm()));
}

// A file of the cache that cannot be made names its path: the cache below a
// regular file, a digest file whose name the server's version makes too
// long. The download itself was still answered.
TEST(DownloadCache, FileErrorsNameTheirPath) {
  Fixture below_a_file;
  const auto file = below_a_file.home.write("file", "");
  // The cache lies below a regular file, so making the module directory fails before any request.
  below_a_file.ctx().cache_dir = file / "cache";
  auto fetched = fetch_plugin_module(below_a_file.ctx(), "vector", "0.40", "vrl");
  ASSERT_FALSE(fetched);
  // The error names the module directory, then gives the OS text and number.
  EXPECT_EQ(fetched.error().full(), "creating " + (file / "cache" / "wasm").string() + ": Not a directory (os error 20)");
  EXPECT_TRUE(below_a_file.transport->requests.empty());

  Fixture long_version;
  // Three hundred characters make the digest file's name too long. The module file, named by its
  // 64-character digest, is written first, so the error names the digest file after the download
  // succeeded.
  const std::string version(300, '7');
  long_version.transport->reply(200, kModule);
  fetched = fetch_plugin_module(long_version.ctx(), "telegraf", version, "parsers");
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().full(), "writing " + (long_version.wasm() / ("telegraf-" + version + "-parsers.sha256")).string() +
                                        ": File name too long (os error 36)");
  EXPECT_EQ(long_version.transport->requests.size(), 1u);
}

// The cache holds code that runs. Directories made for it are owner-only
// whatever the umask (under 000 they were 0777), an existing one is made so,
// and a failure to is the command's error, not ignored.
TEST(DownloadCache, DirectoriesAreOwnerOnlyWhateverTheUmask) {
  auto mode_of = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  // Under umask 0 and under 0077 alike, the cache, module and compiled directories must all end up
  // 0700.
  for (mode_t bits : {mode_t{0}, mode_t{0077}}) {
    cv::testing::UmaskGuard guard(bits);
    Fixture f;
    f.transport->reply(200, kModule);
    ASSERT_TRUE(fetch_plugin_module(f.ctx(), "vector", "0.40", "vrl"));
    ASSERT_TRUE(make_private_cache_dir(f.wasm() / "compiled"));
    for (const auto& dir : {f.home.path() / "cache", f.wasm(), f.wasm() / "compiled"})
      EXPECT_EQ(mode_of(dir), 0700u) << dir << " under umask " << bits;
  }
  TempDir existing;
  // An existing directory open to everyone is narrowed to 0700.
  std::filesystem::permissions(existing.path(), std::filesystem::perms(0777));
  ASSERT_TRUE(make_private_cache_dir(existing.path()));
  EXPECT_EQ(mode_of(existing.path()), 0700u);
  // A directory whose mode cannot be changed, whoever asks.
  auto refused = make_private_cache_dir("/proc/self");
  ASSERT_FALSE(refused);
  // The chmod failure carries the path and the EPERM text and number.
  EXPECT_EQ(refused.error().full(), "making /proc/self owner-only: Operation not permitted (os error 1)");
}

// A link planted at a module's or digest file's name is replaced, never
// written through (the files were once truncated in place).
TEST(DownloadCache, LinksInTheCacheAreReplacedNeverFollowed) {
  // Links at both cache names point to a file outside the cache. After the fetch that file still
  // reads "keep", and both names are regular files with the new content.
  Fixture f;
  const auto victim = f.home.write("victim", "keep");
  std::filesystem::create_directories(f.wasm());
  const auto module_file = f.wasm() / (core::sha256_hex(kModule) + ".wasm");
  const auto digest_file = f.wasm() / "vector-0.40-vrl.sha256";
  std::filesystem::create_symlink(victim, module_file);
  std::filesystem::create_symlink(victim, digest_file);
  f.transport->reply(200, kModule);
  ASSERT_TRUE(fetch_plugin_module(f.ctx(), "vector", "0.40", "vrl"));
  EXPECT_EQ(f.home.read("victim"), "keep");
  for (const auto& file : {module_file, digest_file}) EXPECT_FALSE(std::filesystem::is_symlink(file)) << file;
  EXPECT_EQ(cv::testing::read_whole_file(module_file), kModule);
  EXPECT_EQ(cv::testing::read_whole_file(digest_file), core::sha256_hex(kModule) + "\n");
}

}  // namespace plugin_modules_test
}  // namespace cv::commands
