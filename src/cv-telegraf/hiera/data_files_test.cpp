// Listing a data directory, parsing level texts, matching paths with
// captures (including a pattern that backtracks without end unless failed
// states are remembered), and variables to label keys.
#include "cv-telegraf/hiera/data_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::telegraf {
namespace hiera_data_files_test {

namespace fs = std::filesystem;
using Kind = PatternPiece::Kind;

std::vector<std::string> listed(const fs::path& dir) {
  std::vector<fs::path> paths;
  list_data_files(dir, dir, paths);
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(data_file_text(p));
  return out;
}

TEST(HieraDataFiles, ListingIsSortedRecursiveAndExact) {
  cv::testing::TempDir t;
  for (const char* name : {"z.yaml", "common.yaml", "nodes/a.yaml", "nodes/b.yml", "nodes/c.json", "nodes/d.YAML",
                           ".yaml", "B.yaml", "nodes.yaml", "a/b/c/deep.yml", "nodes/e.yaml.bak"})
    t.write(name, "x: 1\n");
  fs::create_directory(t.path() / "empty");
  // "B" sorts before "a"; a directory's files come at its place; YAML,
  // .yaml (no extension) and c.json are not data files.
  EXPECT_EQ(listed(t.path()), (std::vector<std::string>{"B.yaml", "a/b/c/deep.yml", "common.yaml", "nodes/a.yaml",
                                                         "nodes/b.yml", "nodes.yaml", "z.yaml"}));
  EXPECT_TRUE(listed(t.path() / "missing").empty());
  EXPECT_TRUE(listed(t.path() / "z.yaml").empty());

  // Relative to another base, appended after what the list holds.
  std::vector<fs::path> paths{"kept"};
  list_data_files(t.path() / "nodes", t.path(), paths);
  EXPECT_EQ(paths, (std::vector<fs::path>{"kept", "nodes/a.yaml", "nodes/b.yml"}));
}

TEST(HieraDataFiles, LinksAreFollowedAndLoopsEnd) {
  cv::testing::TempDir t;
  t.write("data/nodes/a.yaml", "");
  t.write("shared/s.yaml", "");
  fs::create_directory_symlink(t.path() / "data", t.path() / "data/nodes/back");  // a loop
  fs::create_directory_symlink(t.path() / "shared", t.path() / "data/linked");
  fs::create_directory_symlink(t.path() / "shared", t.path() / "data/linked-again");
  fs::create_symlink(t.path() / "shared/s.yaml", t.path() / "data/file-link.yaml");
  fs::create_symlink(t.path() / "nowhere.yaml", t.path() / "data/dangling.yaml");
  ASSERT_EQ(::mkfifo((t.path() / "data/pipe.yaml").c_str(), 0600), 0);
  // The second link to shared/ names a directory already listed; the pipe
  // and the dangling link are never taken.
  EXPECT_EQ(listed(t.path() / "data"), (std::vector<std::string>{"file-link.yaml", "linked/s.yaml", "nodes/a.yaml"}));
}

TEST(HieraDataFiles, NamesThatAreNotUtf8AreShownLossy) {
  cv::testing::TempDir t;
  t.write("nodes/w\xFF.yaml", "");
  std::vector<fs::path> paths;
  list_data_files(t.path(), t.path(), paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], fs::path("nodes/w\xFF.yaml"));  // raw, for reading
  EXPECT_EQ(data_file_text(paths[0]), "nodes/w\xEF\xBF\xBD.yaml");
}

TEST(HieraDataFiles, LevelTextsParseIntoPieces) {
  struct Case {
    const char* text;
    std::vector<PatternPiece> pieces;
  };
  const Case cases[] = {
      {"nodes/%{trusted.certname}.yaml",
       {{Kind::Literal, "nodes/"}, {Kind::Variable, "trusted.certname"}, {Kind::Literal, ".yaml"}}},
      {"%{a}-%{b}.yaml", {{Kind::Variable, "a"}, {Kind::Literal, "-"}, {Kind::Variable, "b"}, {Kind::Literal, ".yaml"}}},
      {"nodes/%{::role", {{Kind::Literal, "nodes/"}, {Kind::Literal, "%{::role"}}},
      {"%{}.yaml", {{Kind::Variable, ""}, {Kind::Literal, ".yaml"}}},
      {"%{ ::role }.yaml", {{Kind::Variable, " ::role "}, {Kind::Literal, ".yaml"}}},
      {"%{a}%{b}", {{Kind::Variable, "a"}, {Kind::Variable, "b"}}},
      {"%{lookup('k')}/x", {{Kind::Variable, "lookup('k')"}, {Kind::Literal, "/x"}}},
      {"a}%{%{b}}", {{Kind::Literal, "a}"}, {Kind::Variable, "%{b"}, {Kind::Literal, "}"}}},
      {"common.yaml", {{Kind::Literal, "common.yaml"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_path_pattern(c.text), c.pieces) << c.text;
}

TEST(HieraDataFiles, PathsMatchWithShortestCaptures) {
  struct Case {
    const char* pattern;
    const char* path;
    std::vector<Capture> captures;  // with `matches`
    bool matches = true;
  };
  const Case cases[] = {
      {"nodes/%{trusted.certname}.yaml", "nodes/web01.example.com.yaml", {{"trusted.certname", "web01.example.com"}}},
      {"nodes/%{trusted.certname}.yaml", "nodes/x/web01.yaml", {}, false},
      {"%{a}-%{b}.yaml", "x-y-z.yaml", {{"a", "x"}, {"b", "y-z"}}},
      {"%{a}%{b}.yaml", "xyz.yaml", {{"a", "x"}, {"b", "yz"}}},
      {"nodes/*.yaml", "nodes/a.yaml", {}},
      {"nodes/*.yaml", "nodes/x/a.yaml", {}, false},
      {"nodes/**.yaml", "nodes/a.yaml", {}},
      {"nodes/**.yaml", "nodes/x/a.yaml", {}, false},
      {"nodes/*.yaml", "nodes/.yaml", {}},  // "*" may take nothing
      {"common.yaml", "common.yaml", {}},
      {"common.yaml", "xcommon.yaml", {}, false},
      {"common.yaml", "common.yaml.yaml", {}, false},
      {"nodes/%{::role", "nodes/%{::role", {}},
      {"nodes/%{::role", "nodes/web", {}, false},
      {"a?.yaml", "a?.yaml", {}},
      {"a?.yaml", "ab.yaml", {}, false},
      {"[ab].yaml", "a.yaml", {}, false},
      {"{a,b}.yaml", "{a,b}.yaml", {}},
      {"./common.yaml", "common.yaml", {}, false},
      {"%{host}.yaml", "\xC3\xBC-web.yaml", {{"host", "\xC3\xBC-web"}}},  // whole characters
      {"%{host}", "", {}, false},
      {"%{a}/%{b}.yaml", "/x.yaml", {}, false},  // a variable takes at least one character
      {"*/%{v}*.yaml", "dc1/web01.yaml", {{"v", "w"}}},
      {"%{v}*.%{w}", "a.b.c", {{"v", "a"}, {"w", "b.c"}}},
      {"%{ ::role }.yaml", "web.yaml", {{" ::role ", "web"}}},
  };
  for (const auto& c : cases) {
    std::vector<Capture> captures{{"kept", "x"}};
    const bool matched = match_path_pattern(parse_path_pattern(c.pattern), c.path, captures);
    EXPECT_EQ(matched, c.matches) << c.pattern << " ~ " << c.path;
    std::vector<Capture> expected{{"kept", "x"}};
    if (c.matches) expected.insert(expected.end(), c.captures.begin(), c.captures.end());
    EXPECT_EQ(captures, expected) << c.pattern << " ~ " << c.path;
  }
}

TEST(HieraDataFiles, BacktrackingIsBounded) {
  // Twenty variables before a literal the name lacks: every split of 60
  // characters into twenty runs (some 10^15) unless failed states are kept.
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "%{v" + std::to_string(i) + "}";
  const std::string name(60, 'a');
  std::vector<Capture> captures;
  EXPECT_FALSE(match_path_pattern(parse_path_pattern(pattern + ".yaml"), name + ".yml", captures));
  EXPECT_FALSE(match_path_pattern(parse_path_pattern(pattern + "*b.yaml"), name + ".yaml", captures));
  EXPECT_TRUE(captures.empty());
  // The same pattern where the literal is there: the first nineteen take
  // one character each, the last the rest.
  ASSERT_TRUE(match_path_pattern(parse_path_pattern(pattern + ".yaml"), name + ".yaml", captures));
  ASSERT_EQ(captures.size(), 20u);
  EXPECT_EQ(captures[0], (Capture{"v0", "a"}));
  EXPECT_EQ(captures[19], (Capture{"v19", std::string(41, 'a')}));
  // A long pattern of stars and a long name.
  std::string stars;
  for (int i = 0; i < 2000; ++i) stars += "*a";
  captures.clear();
  EXPECT_FALSE(match_path_pattern(parse_path_pattern(stars + "b"), std::string(4000, 'a'), captures));
  EXPECT_TRUE(match_path_pattern(parse_path_pattern(stars), std::string(4000, 'a'), captures));
}

TEST(HieraDataFiles, VariablesMapToLabelKeys) {
  const Facts facts{{"::datacenter", "dc"}, {"role", "tier"}, {"lookup('k')", "looked"}};
  struct Case {
    const char* variable;
    const char* key;
  };
  const Case cases[] = {
      {"::datacenter", "dc"},  {"facts.role", "tier"},         {"::role", "tier"},
      {"role", "tier"},        {"datacenter", "datacenter"},     {"facts.datacenter", "datacenter"},
      {"::os", "os"},          {"clientcert", "host.name"},      {"::::fqdn", "host.name"},
      {"trusted.certname", "host.name"}, {"facts.networking.fqdn", "host.name"},
      {"::environment", "environment"},  {"facts.environment", "environment"},
      {"trusted.extensions.pp_role", "pp_role"}, {"facts.os.family", "os.family"},
      // "::" is stripped before "facts.", never after.
      {"facts.::x", "::x"},    {" ::role ", "tier"},             {"", ""},
      {"lookup('k')", "looked"}, {"hiera('k')", "hiera('k')"},
  };
  for (const auto& c : cases) EXPECT_EQ(label_key_for_variable(c.variable, facts), c.key) << c.variable;
  // A fact for a host-name variable replaces the built-in key.
  EXPECT_EQ(label_key_for_variable("trusted.certname", {{"trusted.certname", "node"}}), "node");
  EXPECT_EQ(label_key_for_variable("::datacenter", {{"datacenter", "dc"}}), "dc");
  EXPECT_EQ(label_key_for_variable("datacenter", {{"::datacenter", "dc"}}), "datacenter");
}

}  // namespace hiera_data_files_test
}  // namespace cv::telegraf
