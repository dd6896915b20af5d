/*
 * Tests for the corvctl context file. They check where the config file and cache directory are
 * placed from the environment, and how TOML text becomes a Config of named contexts. They check
 * that read errors give a position but never token text, and that config_to_toml quotes only what
 * needs it. They check that save_config creates owner-only files and directories, and how
 * resolve_connection and resolve_ca_cert combine a context with the environment overrides. Each
 * test builds its own input, some in a fresh TempDir, so no test depends on another.
 */
#include "corvctl/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace config_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

// Each Case pairs an environment with the config path and cache directory expected from it; both
// lookups run against every row.
TEST(ContextFile, Locations) {
  struct Case {
    core::Environment env;
    std::string config;
    std::string cache;
  };
  // CORVCTL_CONFIG is taken verbatim over XDG_CONFIG_HOME, while the cache still falls back to
  // HOME. An empty CORVCTL_CONFIG gives an empty path rather than the default, and save_config
  // later refuses that path. "/x/" still yields "/x/corvctl/config.toml". Empty XDG values fall
  // back to HOME, and with no HOME at all both results are relative paths.
  const Case cases[] = {
      {{{"CORVCTL_CONFIG", "/etc/c.toml"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/etc/c.toml", "/h/.cache/corvctl"},
      {{{"CORVCTL_CONFIG", ""}, {"HOME", "/h"}}, "", "/h/.cache/corvctl"},
      {{{"XDG_CONFIG_HOME", "/x/"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/x/corvctl/config.toml", "/c/corvctl"},
      {{{"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/h/.config/corvctl/config.toml",
       "/h/.cache/corvctl"},
      {{}, ".config/corvctl/config.toml", ".cache/corvctl"},
      // A relative XDG directory is ignored: HOME's applies.
      {{{"XDG_CONFIG_HOME", "rel-config"}, {"XDG_CACHE_HOME", "rel-cache"}, {"HOME", "/h"}},
       "/h/.config/corvctl/config.toml", "/h/.cache/corvctl"},
      {{{"XDG_CACHE_HOME", "./c"}}, ".config/corvctl/config.toml", ".cache/corvctl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_file_path(c.env), fs::path(c.config));
    EXPECT_EQ(cache_dir(c.env), fs::path(c.cache));
  }
  // An empty CORVCTL_SERVER and a token holding an invalid UTF-8 byte both count as unset, while
  // the CA path is kept. With nothing setting it, the poll interval is 2 seconds.
  EnvOverrides o = read_env_overrides(
      {{"CORVCTL_SERVER", ""}, {"CORVCTL_TOKEN", "bad\xff"}, {"CORVCTL_CA_CERT", "/ca.pem"}, {"HOME", "/h"}});
  EXPECT_FALSE(o.server);
  EXPECT_FALSE(o.token);
  EXPECT_EQ(o.ca_cert, fs::path("/ca.pem"));
  EXPECT_EQ(o.poll_interval, std::chrono::seconds(2));
}

TEST(ContextFile, ReadsContextsIgnoringUnknownKeys) {
  // Unknown keys are dropped both at the top level ("other") and inside a context ("colour"). A
  // quoted table name may contain dots, and a single-quoted literal string keeps its space.
  auto config = parse_config(R"(# my contexts
current = "prod"
other = 1

[contexts.prod]
server = "https://cv.example.com"
token = "cvk_1"
colour = "blue"

[contexts."lab.example.com"]
server = "https://lab.example.com"
token = "cvk_2"
ca_cert = '/etc/ssl/lab ca.pem'
)");
  ASSERT_TRUE(config) << config.error().full();
  EXPECT_EQ(config->current, "prod");
  ASSERT_EQ(config->contexts.size(), 2u);
  EXPECT_EQ(config->contexts.at("prod"), (Ctx{"https://cv.example.com", "cvk_1", std::nullopt}));
  EXPECT_EQ(config->contexts.at("lab.example.com").ca_cert, fs::path("/etc/ssl/lab ca.pem"));
  // Empty text is a valid file and gives a default Config.
  EXPECT_EQ(parse_config("").value(), Config{});
}

TEST(ContextFile, ReadErrors) {
  // Every failure says where, as the TOML reader's syntax errors do: a
  // table made by a header stands at its header, one made by a key path at
  // that key, a value at its text. Never the line itself, nor a string
  // found where it does not belong: either may be a token.
  const std::pair<std::string, std::string> cases[] = {
      {"[contexts.a]\nserver = \"s\"\n", "TOML parse error at line 1, column 1\nmissing field `token`"},
      {"current = \"a\"\n\n[contexts.a]\ntoken = \"t\"\n", "TOML parse error at line 3, column 1\nmissing field `server`"},
      {"contexts = { a = { server = \"s\" } }\n", "TOML parse error at line 1, column 18\nmissing field `token`"},
      {"contexts.a.server = \"s\"\n", "TOML parse error at line 1, column 10\nmissing field `token`"},
      {"current = 3\n", "TOML parse error at line 1, column 11\ninvalid type: integer `3`, expected a string"},
      {"contexts = \"cvk_secret\"\n", "TOML parse error at line 1, column 12\ninvalid type: string, expected a map"},
      {"[contexts]\nprod = \"cvk_secret\"\n", "TOML parse error at line 2, column 8\ninvalid type: string, expected struct Ctx"},
      {"[contexts]\na = [1,\n  2]\n", "TOML parse error at line 2, column 5\ninvalid type: sequence, expected struct Ctx"},
      {"[contexts.a]\nserver = true\ntoken = \"t\"\n",
       "TOML parse error at line 2, column 10\ninvalid type: boolean `true`, expected a string"},
      {"[contexts.a]\nserver = \"s\"\ntoken = \"t\"\nca_cert = 1.5\n",
       "TOML parse error at line 4, column 11\ninvalid type: floating point `1.5`, expected path string"},
      // Syntax errors on a token's line.
      {"[contexts.a]\nserver = \"s\"\ntoken = \"cvk_secret\" x\n",
       "TOML parse error at line 3, column 22\nexpected a line end after a value"},
      {"[contexts.a]\nserver = \"s\"\ntoken = \"cvk_secret\n",
       "TOML parse error at line 3, column 9\nunterminated string"},
  };
  // Every case must fail with exactly the expected message. The whole error chain must also not
  // contain "cvk_secret", even when the failure is on the token's own line.
  for (const auto& [text, report] : cases) {
    auto r = parse_config(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message(), report);
    EXPECT_EQ(r.error().full().find("cvk_secret"), std::string::npos) << text;
  }
  // load_config puts "reading <path>" outermost and the parse error second in the chain. Only the
  // line of the parse error is checked here, not its column, and the broken header text must not
  // appear anywhere in the error.
  TempDir dir;
  auto path = dir.write("config.toml", "current = \"a\"\n[contexts.a\ntoken = \"cvk_secret\"\n");
  auto r = load_config(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "reading " + path.string());
  EXPECT_TRUE(r.error().chain().at(1).starts_with("TOML parse error at line 2, column ")) << r.error().full();
  EXPECT_EQ(r.error().full().find("[contexts.a"), std::string::npos);
}

// A missing file, or a path that runs through a regular file, reads as an empty Config. A
// directory is an error. Invalid UTF-8 inside a string fails with a chain of exactly two entries:
// the reading context and the parse error.
TEST(ContextFile, MissingFileIsEmptyOtherFailuresAreErrors) {
  TempDir dir;
  EXPECT_EQ(load_config(dir.path() / "none" / "config.toml").value(), Config{});
  dir.write("file", "x");
  EXPECT_EQ(load_config(dir.path() / "file" / "config.toml").value(), Config{});  // a file on the path
  auto is_dir = load_config(dir.path());
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error().message(), "reading " + dir.path().string());
  auto bad = load_config(dir.write("bad.toml", "current = \"\xff\"\n"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain().size(), 2u);
}

// Tables come out in byte order of their names, so "A_z-9" sorts before "b". Names of letters,
// digits, '_' and '-' stay bare, and a dotted name gets double quotes. A value with '"' or a
// backslash but no single quote becomes a literal '...' string. "it's\\" has both a quote and a
// backslash, so it stays double-quoted with the backslash escaped. A tab can sit in a literal
// string, but a newline forces a double-quoted string with \n.
TEST(ContextFile, WrittenBytesQuoteWhatNeedsQuoting) {
  Config config;
  config.current = "cv.example.com";
  config.contexts["b"] = {"https://b", "cvk_b", std::nullopt};
  config.contexts["A_z-9"] = {"https://a", "cvk_\"a\"", fs::path("C:\\certs\\ca.pem")};
  config.contexts["cv.example.com"] = {"https://cv", "it's\\", std::nullopt};
  config.contexts["my \"lab\""] = {"https://l", "t\tab", std::nullopt};
  config.contexts["o'k \"x\""] = {"https://o", "line\nbreak", std::nullopt};
  const std::string expected =
      "current = \"cv.example.com\"\n"
      "\n"
      "[contexts.A_z-9]\n"
      "server = \"https://a\"\n"
      "token = 'cvk_\"a\"'\n"
      "ca_cert = 'C:\\certs\\ca.pem'\n"
      "\n"
      "[contexts.b]\n"
      "server = \"https://b\"\n"
      "token = \"cvk_b\"\n"
      "\n"
      "[contexts.\"cv.example.com\"]\n"
      "server = \"https://cv\"\n"
      "token = \"it's\\\\\"\n"
      "\n"
      "[contexts.'my \"lab\"']\n"
      "server = \"https://l\"\n"
      "token = 't\tab'\n"
      "\n"
      "[contexts.\"o'k \\\"x\\\"\"]\n"
      "server = \"https://o\"\n"
      "token = \"line\\nbreak\"\n";
  EXPECT_EQ(config_to_toml(config).value(), expected);
  // Everything reads back unchanged.
  EXPECT_EQ(parse_config(expected).value(), config);

  Config no_current;
  no_current.contexts["a"] = {"s", "t", std::nullopt};
  // Without a current context there is no "current" line and no leading blank line.
  EXPECT_EQ(config_to_toml(no_current).value(), "[contexts.a]\nserver = \"s\"\ntoken = \"t\"\n");
  // A path that is not valid UTF-8 cannot be written as TOML, so config_to_toml fails.
  no_current.contexts["a"].ca_cert = fs::path("/bad\xff.pem");
  EXPECT_EQ(config_to_toml(no_current).error().message(), "path contains invalid UTF-8 characters");
}

TEST(ContextFile, SaveIsOwnerOnlyAndRefusesAnEmptyPath) {
  TempDir dir;
  Config config;
  // Putting the first context into an empty Config also makes it the current one.
  put_context(config, "a", {"https://a", "cvk_a", std::nullopt});
  EXPECT_EQ(config.current, "a");
  fs::path path = dir.path() / "deep" / "corvctl" / "config.toml";
  // The missing parent directories "deep/corvctl" are created, and the file itself gets mode 0600.
  ASSERT_TRUE(save_config(config, path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_config(path).value(), config);

  auto cwd = fs::current_path();
  // Running in the temp directory means a write to the empty relative path would land there. The
  // listing below then shows that nothing was written.
  fs::current_path(dir.path());
  auto empty = save_config(config, "");
  fs::current_path(cwd);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message().find("CORVCTL_CONFIG"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"deep"}) << "nothing written for the empty path";

  // Each failure names the path it failed at.
  const fs::path file = dir.write("plain", "x");
  // A missing parent directory that cannot be created is reported as "creating <that directory>"
  // with the OS error text (errno 20).
  EXPECT_EQ(save_config(config, file / "sub" / "config.toml").error().full(),
            fmt::format("creating {}: Not a directory (os error 20)", (file / "sub").string()));
  const fs::path occupied = dir.path() / "occupied";
  fs::create_directories(occupied / "inside");
  // A target that is an existing, non-empty directory fails as "writing <path>" with errno 21.
  EXPECT_EQ(save_config(config, occupied).error().full(),
            fmt::format("writing {}: Is a directory (os error 21)", occupied.string()));
}

// The directories made for the file are the user's alone whatever the
// umask (under 000 they were 0777); one that exists is left as it is.
TEST(ContextFile, DirectoriesMadeForItAreOwnerOnlyWhateverTheUmask) {
  // The mask 07777 keeps the setuid, setgid and sticky bits, so any of them being set would also
  // fail the check.
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  Config config;
  put_context(config, "a", {"https://a", "cvk_a", std::nullopt});
  // Umask 0 would leave new directories fully open, and 0077 matches the wanted mode; every
  // created directory must be 0700 under both.
  for (mode_t bits : {mode_t{0}, mode_t{0077}}) {
    cv::testing::UmaskGuard guard(bits);
    TempDir dir;
    // The existing parent is set to 0755 so the test can show it is left untouched.
    fs::permissions(dir.path(), fs::perms(0755));
    ASSERT_TRUE(save_config(config, dir.path() / "home" / ".config" / "corvctl" / "config.toml"));
    for (const char* made : {"home", "home/.config", "home/.config/corvctl"})
      EXPECT_EQ(mode_of(dir.path() / made), 0700u) << made << " under umask " << bits;
    EXPECT_EQ(mode_of(dir.path()), 0755u);
  }
}

TEST(ContextFile, ResolvingServerTokenAndCaFile) {
  Config config;
  // "gone" names no context. With no overrides, resolving then gives two empty values rather than
  // an error.
  config.current = "gone";
  config.contexts["a"] = {"https://a", "cvk_a", fs::path("/a.pem")};
  config.contexts["b"] = {"https://b", "cvk_b", std::nullopt};
  const EnvOverrides none = read_env_overrides({});
  const EnvOverrides env_both = read_env_overrides({{"CORVCTL_SERVER", "https://env"}, {"CORVCTL_TOKEN", "cvk_env"}});
  const EnvOverrides env_token = read_env_overrides({{"CORVCTL_TOKEN", "cvk_env"}, {"CORVCTL_CA_CERT", "/env.pem"}});

  using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
  EXPECT_EQ(resolve_connection(config, std::nullopt, none).value(), Pair(std::nullopt, std::nullopt));
  // Environment values win over the current context for both server and token.
  EXPECT_EQ(resolve_connection(config, std::nullopt, env_both).value(), Pair("https://env", "cvk_env"));
  // With an explicit context "a" and only a token override, the server comes from "a" and the
  // token from the environment.
  EXPECT_EQ(resolve_connection(config, "a", env_token).value(), Pair("https://a", "cvk_env"));
  // An explicit name that is not in the file is an error, unlike a dangling current name.
  EXPECT_EQ(resolve_connection(config, "nope", env_both).error().message(), "no context nope");
  config.current = "b";
  EXPECT_EQ(resolve_connection(config, std::nullopt, none).value(), Pair("https://b", "cvk_b"));

  EXPECT_EQ(resolve_ca_cert(config, "a", none), fs::path("/a.pem"));
  // CORVCTL_CA_CERT wins over the context's ca_cert.
  EXPECT_EQ(resolve_ca_cert(config, "a", env_token), fs::path("/env.pem"));
  // The current context is now "b", which has no ca_cert. An unknown explicit name also yields no
  // path here, not an error.
  EXPECT_EQ(resolve_ca_cert(config, std::nullopt, none), std::nullopt);
  EXPECT_EQ(resolve_ca_cert(config, "nope", none), std::nullopt);
}

}  // namespace config_test
}  // namespace cv::corvctl
