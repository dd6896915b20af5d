// The settings tree: dotted keys unfolded (merge one level deep, byte
// order, tables in lists), the nesting bound counted on the unfolded tree,
// repeated keys, reader faults, and the take and put path operations.
#include "cv-elastic/settings.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::elastic {
namespace settings_test {

using cv::testing::json_value;

core::Json read_tree(std::string_view yaml, std::vector<std::string>* warnings = nullptr) {
  std::vector<std::string> unused;
  auto tree = read_beats_yaml("f.yml", yaml, warnings ? *warnings : unused);
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error().full());
  return tree ? *tree : core::Json();
}

std::string fault_of(std::string_view yaml) {
  std::vector<std::string> warnings;
  auto tree = read_beats_yaml("f.yml", yaml, warnings);
  return tree ? "(read)" : tree.error().full();
}

TEST(BeatsSettings, DottedKeysUnfold) {
  struct Case {
    std::string_view yaml;
    std::string_view tree;
    // The values unfolding dropped for others, each "given twice".
    std::vector<std::string> dropped;
  };
  const Case cases[] = {
      {"output.elasticsearch.hosts: [a, b]\n", R"({"output":{"elasticsearch":{"hosts":["a","b"]}}})", {}},
      // The dotted key lands on the mapping's table: its entries replace,
      // the others stay.
      {"output:\n  elasticsearch: {hosts: [x], username: u}\noutput.elasticsearch: {hosts: [w]}\n",
       R"({"output":{"elasticsearch":{"hosts":["w"],"username":"u"}}})", {"output.elasticsearch.hosts"}},
      // One level only: ssl is replaced, not merged.
      {"output:\n  elasticsearch:\n    ssl: {certificate: c}\noutput.elasticsearch: {ssl: {verification_mode: none}}\n",
       R"({"output":{"elasticsearch":{"ssl":{"verification_mode":"none"}}}})", {"output.elasticsearch.ssl"}},
      // Two lists of inputs: the dotted key's, later in byte order, is kept.
      {"filebeat: {inputs: [{id: a}]}\nfilebeat.inputs: [{id: b}]\n", R"({"filebeat":{"inputs":[{"id":"b"}]}})",
       {"filebeat.inputs"}},
      // Byte order, not file order: "a" is laid down first either way.
      {"a.b: 2\na: 1\n", R"({"a":{"b":2}})", {"a"}},
      {"a: 1\na.b: 2\n", R"({"a":{"b":2}})", {"a"}},
      // A table landing on a value that is not a table replaces it.
      {"a.b: 2\na: {c: 1}\n", R"({"a":{"b":2,"c":1}})", {}},
      {"x.y: {z: 1}\nx: [1]\n", R"({"x":{"y":{"z":1}}})", {"x"}},
      // A null gives nothing up.
      {"filebeat:\nfilebeat.inputs: []\n", R"({"filebeat":{"inputs":[]}})", {}},
      // Tables inside lists, and inside dotted values.
      {"filebeat.inputs:\n- type: log\n  json.keys_under_root: true\n",
       R"({"filebeat":{"inputs":[{"json":{"keys_under_root":true},"type":"log"}]}})", {}},
      {"filebeat.inputs:\n- json: {x: 1}\n  json.x: 2\n", R"({"filebeat":{"inputs":[{"json":{"x":2}}]}})",
       {"filebeat.inputs[0].json.x"}},
      {"a.b: {c.d: 1}\n", R"({"a":{"b":{"c":{"d":1}}}})", {}},
      // Empty segments count.
      {"a..b: 1\n.c: 2\n", R"({"":{"c":2},"a":{"":{"b":1}}})", {}},
      // Not a table at the top: returned as it is.
      {"- x.y: 1\n- 2\n", R"([{"x":{"y":1}},2])", {}},
      {"", "null", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(read_tree(c.yaml, &warnings), json_value(c.tree)) << c.yaml;
    std::vector<std::string> want;
    for (const auto& path : c.dropped) want.push_back("f.yml: " + path + " is given twice; the later value is kept");
    EXPECT_EQ(warnings, want) << c.yaml;
  }
}

// Scalars as the Beats' loader reads them (yaml.v2, YAML 1.1 words, Go's
// integers); a key given twice keeps the later value and is named, once
// per repeat, with its path. Keys stay text.
TEST(BeatsSettings, ScalarsAndRepeatedKeys) {
  struct Case {
    std::string_view yaml;
    std::string_view value;  // of "v"
  };
  const Case cases[] = {
      {"v: off", "false"},         {"v: NO", "false"},       {"v: n", "false"},           {"v: Yes", "true"},
      {"v: on", "true"},           {"v: 'off'", R"("off")"}, {"v: oFF", R"("oFF")"},      {"v: ~", "null"},
      {"v: 0600", "384"},          {"v: 0x1F", "31"},        {"v: 0b101", "5"},           {"v: 10_000", "10000"},
      {"v: 08", "8.0"},            {"v: 1e3", "1000.0"},     {"v: 1e400", R"("1e400")"},  {"v: 1:30", R"("1:30")"},
      {"v: 2001-12-14", R"("2001-12-14")"}, {"v: 10s", R"("10s")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::json_compact(read_tree(std::string(c.yaml) + "\n")["v"]), c.value) << c.yaml;

  std::vector<std::string> warnings;
  const core::Json tree = read_tree(
      "filebeat.registry.file_permissions: 0600\nyes: 1\nfilebeat.inputs:\n- id: first\n  type: filestream\n"
      "  enabled: off\n  id: second\nname: a\nname: b\n",
      &warnings);
  EXPECT_EQ(tree, json_value(R"({"filebeat":{"inputs":[{"enabled":false,"id":"second","type":"filestream"}],
                                  "registry":{"file_permissions":384}},"name":"b","yes":1})"));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "f.yml: filebeat.inputs[0].id is given twice; the later value is kept",
                          "f.yml: name is given twice; the later value is kept",
                      }));
}

TEST(BeatsSettings, NestingBoundOnTheUnfoldedTree) {
  const auto dotted = [](std::size_t segments) {
    std::string key = "a";
    for (std::size_t i = 1; i < segments; ++i) key += ".a";
    return key;
  };
  const std::string deep = "nesting deeper than 128 levels once dotted keys are unfolded";
  // The top table holds 128 levels: the key's segments, plus a table value.
  EXPECT_EQ(fault_of(dotted(128) + ": 1\n"), "(read)");
  EXPECT_EQ(fault_of(dotted(129) + ": 1\n"), "f.yml: not valid YAML: " + deep);
  EXPECT_EQ(fault_of(dotted(127) + ": {b: 1}\n"), "(read)");
  EXPECT_EQ(fault_of(dotted(127) + ": {b: [1]}\n"), "f.yml: not valid YAML: " + deep);
  // Lists count too, and the bound holds wherever the key stands.
  std::string nested = "x:";
  for (int i = 0; i < 100; ++i) nested += " [";
  nested += "{" + dotted(27) + ": 1}";
  for (int i = 0; i < 100; ++i) nested += "]";
  EXPECT_EQ(fault_of(nested + "\n"), "(read)");
  nested.replace(nested.find(dotted(27)), dotted(27).size(), dotted(28));
  EXPECT_EQ(fault_of(nested + "\n"), "f.yml: not valid YAML: " + deep);
  // A megabyte of segments in an explicit key is refused, not unfolded.
  EXPECT_EQ(fault_of("? " + dotted(500'000) + "\n: 1\n"), "f.yml: not valid YAML: " + deep);
  EXPECT_EQ(fault_of("? " + std::string(1 << 20, '.') + "\n: 1\n"), "f.yml: not valid YAML: " + deep);
}

// Reader faults carry the label and a position, never the source's text.
TEST(BeatsSettings, FaultsNameNoValues) {
  const std::string unclosed = fault_of("output.elasticsearch:\n  password: \"hunter2\n");
  EXPECT_TRUE(unclosed.starts_with("f.yml: not valid YAML: ")) << unclosed;
  EXPECT_NE(unclosed.find("at line 2"), std::string::npos) << unclosed;
  EXPECT_EQ(unclosed.find("hunter2"), std::string::npos) << unclosed;
  const std::string bomb = fault_of(
      "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
      "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\nh: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g, *g]\n");
  EXPECT_TRUE(bomb.starts_with("f.yml: not valid YAML: ")) << bomb;
  EXPECT_EQ(fault_of("a: 1\n---\nb: 2\n"), "f.yml: not valid YAML: more than one document at line 2 column 1");
}

TEST(BeatsSettings, TakeAndPut) {
  struct Take {
    std::string_view tree;
    std::string_view path;
    std::optional<std::string_view> taken;
    std::string_view after;
  };
  const Take takes[] = {
      {R"({"ssl":{"key_passphrase":"p"},"x":1})", "ssl.key_passphrase", R"("p")", R"({"x":1})"},
      {R"({"ssl":{"key_passphrase":"p","certificate":"c"}})", "ssl.key_passphrase", R"("p")",
       R"({"ssl":{"certificate":"c"}})"},
      {R"({"ssl":"s"})", "ssl.key_passphrase", std::nullopt, R"({"ssl":"s"})"},
      {R"({"ssl":{}})", "ssl.key_passphrase", std::nullopt, R"({})"},
      {R"({"a":{"b":{"c":null}}})", "a.b.c", "null", R"({})"},
      {R"({"a":{"b":{"d":1}}})", "a.b.c", std::nullopt, R"({"a":{"b":{"d":1}}})"},
      {R"({"a":1})", "b", std::nullopt, R"({"a":1})"},
      {R"({"a":{"b":1}})", "a", R"({"b":1})", R"({})"},
  };
  for (const auto& c : takes) {
    core::Json tree = json_value(c.tree);
    const auto taken = take_setting(tree, c.path);
    EXPECT_EQ(taken.has_value(), c.taken.has_value()) << c.tree << " " << c.path;
    if (taken && c.taken) {
      EXPECT_EQ(*taken, json_value(*c.taken)) << c.tree;
    }
    EXPECT_EQ(tree, json_value(c.after)) << c.tree << " " << c.path;
  }

  struct Put {
    std::string_view tree;
    std::string_view path;
    std::string_view after;
  };
  const Put puts[] = {
      {R"({})", "ssl.key_passphrase", R"({"ssl":{"key_passphrase":7}})"},
      {R"({"ssl":{"certificate":"c"}})", "ssl.key_passphrase", R"({"ssl":{"certificate":"c","key_passphrase":7}})"},
      {R"({"ssl":"s"})", "ssl.key_passphrase", R"({"ssl":"s"})"},
      {R"({"ssl":null})", "ssl.key_passphrase", R"({"ssl":null})"},
      {R"({"a":{"b":1}})", "a.b", R"({"a":{"b":7}})"},
      {R"({"a":1})", "a", R"({"a":7})"},
      {R"({})", "a.b.c", R"({"a":{"b":{"c":7}}})"},
  };
  for (const auto& c : puts) {
    core::Json tree = json_value(c.tree);
    put_setting(tree, c.path, 7);
    EXPECT_EQ(tree, json_value(c.after)) << c.tree << " " << c.path;
  }
}

TEST(BeatsSettings, OnlyFalseDisables) {
  EXPECT_TRUE(is_disabled(false));
  for (std::string_view value : {"true", R"("false")", "0", "null", R"("off")", "[]", "{}"})
    EXPECT_FALSE(is_disabled(json_value(value))) << value;
  // What neither enables nor disables is named; null is as if not written.
  std::vector<std::string> warnings;
  for (std::string_view value : {"true", "false", "null", R"("false")", R"("${ON}")", "0"})
    warn_unclear_enabled(json_value(value), value, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          R"("false" is neither true nor false; taken as enabled, check it)",
                          R"("${ON}" is neither true nor false; taken as enabled, check it)",
                          "0 is neither true nor false; taken as enabled, check it",
                      }));
  EXPECT_EQ(beat_word(BeatKind::Filebeat), "filebeat");
  EXPECT_EQ(beat_word(BeatKind::Winlogbeat), "winlogbeat");
}

}  // namespace settings_test
}  // namespace cv::elastic
