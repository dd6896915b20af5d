// The Logstash importer: plugins to instances, ids unique across the whole
// import, conditions to "when", filter order, option values, warnings, the
// file set and its errors.
#include "cv-lscl/import.hpp"

#include <gtest/gtest.h>

#include "cv-spec/import/sources.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::lscl {
namespace import_test {

namespace fs = std::filesystem;
using cv::testing::json_value;

// A layer as one value: its options by instance key (read back from the
// written text) and its warnings.
core::Json summary(const core::Result<spec::ImportedLayer>& layer) {
  // A failed conversion becomes its error text as a JSON string, so one EXPECT_EQ compares
  // successes and failures alike.
  if (!layer) return layer.error().full();
  auto document = spec::read_toml_source(layer->path, layer->content);
  if (!document) return "unreadable layer: " + document.error().full();
  core::Json options = core::Json::object();
  for (const auto& [key, instance] : (*document)["spec"]["instances"].items())
    options[key] = instance.contains("options") ? instance["options"] : core::Json::object();
  core::Json warnings = core::Json::array();
  for (const auto& w : layer->warnings) warnings.push_back(w);
  return {{"instances", std::move(options)}, {"warnings", std::move(warnings)}};
}

// Each call gets a fresh registry, so ids, suffixes and filter order start over and earlier calls
// in a test do not shift later results.
core::Json convert(std::string_view text, bool escapes = false) {
  LogstashIdRegistry registry;
  return summary(convert_logstash_file(registry, "p.conf", text, spec::ImportOptions{}, escapes));
}

// Filter plugins get order 0, 10, 20 in reading order; an else-if clause negates every earlier
// clause and adds its own; nested ifs join with "and", each part in parentheses. A "when" or
// "order" written inside a filter plugin under a branch is replaced by the branch's values, while
// in inputs and outputs such attributes stay ordinary options.
TEST(ImportLogstash, BranchesBecomeWhenAndFiltersGetOrder) {
  EXPECT_EQ(convert(R"(filter {
  if [type] == "a" { mutate { } } else if [type] == "b" { grok { } } else { drop { } }
}
output { if [x] { if [y] and [z] { stdout { } } } })"),
            json_value(R"j({"instances": {
      "filter.mutate.mutate": {"when": "[type] == \"a\"", "order": 0},
      "filter.grok.grok": {"when": "!([type] == \"a\") and ([type] == \"b\")", "order": 10},
      "filter.drop.drop": {"when": "!([type] == \"a\") and !([type] == \"b\")", "order": 20},
      "output.stdout.stdout": {"when": "([x]) and ([y] and [z])"}},
      "warnings": []})j"));
  // Inputs take no condition: the plugin is kept without "when" and the dropped condition is named
  // in a warning.
  EXPECT_EQ(convert("input { if [x] { stdin { } } }"), json_value(R"j({
      "instances": {"input.stdin.stdin": {}},
      "warnings": ["input.stdin.stdin: inputs take no condition; [x] dropped"]})j"));
  // The condition text as written: comments and line breaks inside it stay.
  EXPECT_EQ(convert("filter { if [a] # why\n  or [b] { drop { when => 1 order => 7 } } }")["instances"],
            json_value(R"j({"filter.drop.drop": {"when": "[a] # why\n  or [b]", "order": 0}})j"));
  // "when" and "order" attributes elsewhere stay options like any other.
  EXPECT_EQ(convert("input { tcp { when => 1 order => 2 } } output { tcp { when => 3 } }")["instances"],
            json_value(R"j({"input.tcp.tcp": {"when": 1, "order": 2}, "output.tcp.tcp-2": {"when": 3}})j"));
}

// Ids are shared across sections: the output tcp becomes tcp-2 because the input took tcp, and
// Plain_ID lowercases onto plain_id, which is taken, so it gets plain_id-2. A non-ASCII id falls
// back to the plugin name, a number id is kept as its text, an array id joins its items with a
// hyphen, and the uppercase plugin name Mutate is skipped with a warning.
TEST(ImportLogstash, Ids) {
  EXPECT_EQ(convert(R"(input {
  stdin { id => "My Input" }
  stdin { id => "corvane_in" }
  stdin { id => "日本" }
  stdin { id => "plain_id" }
  stdin { id => 5 }
  stdin { id => ["a", "b"] }
  tcp { }
}
output { tcp { } stdout { id => "Plain_ID" } }
filter { Mutate { } mutate { } })"),
            json_value(R"j({"instances": {
      "input.stdin.my-input": {}, "input.stdin.c_corvane_in": {}, "input.stdin.stdin": {},
      "input.stdin.plain_id": {}, "input.stdin.5": {}, "input.stdin.a-b": {}, "input.tcp.tcp": {},
      "output.tcp.tcp-2": {}, "output.stdout.plain_id-2": {}, "filter.mutate.mutate": {"order": 0}},
      "warnings": [
        "input stdin id My Input: renamed to my-input (ids are [a-z0-9_-], unique; corvane* is reserved)",
        "input stdin id corvane_in: renamed to c_corvane_in (ids are [a-z0-9_-], unique; corvane* is reserved)",
        "input stdin id 日本: renamed to stdin (ids are [a-z0-9_-], unique; corvane* is reserved)",
        "input stdin id [\"a\",\"b\"]: renamed to a-b (ids are [a-z0-9_-], unique; corvane* is reserved)",
        "output stdout id Plain_ID: renamed to plain_id-2 (ids are [a-z0-9_-], unique; corvane* is reserved)",
        "filter plugin Mutate: not a plugin name Corvane keys; skipped"]})j"));
}

// Repeated attributes merge: add_tag collects its values, two equal codec values stay one, hashes
// merge their keys, and "a" then ["b"] keeps the array as one item. Integers with a leading zero
// read as octal (010 is 8, -010 is -8), -0 reads as 0, and an integer too large for 64 bits
// becomes the double 1e20; a plugin-valued codec becomes an object keyed by its name.
TEST(ImportLogstash, OptionValues) {
  EXPECT_EQ(convert(R"(input { beats {
  port => 5044 ratio => 1.50 big => 99999999999999999999 on => true host => server
  add_tag => "a" add_tag => "b" codec => json codec => json
  add_field => { "a" => 1 } add_field => { bb => 2 } tags => "a" tags => ["b"]
  octal => 007 oct => 010 minus => -010 negative => -0 list => [1, "x", { kk => vv }]
} }
output { s3 { codec => json_lines { charset => "UTF-8" id => "inner" } } })"),
            json_value(R"j({"warnings": [], "instances": {
      "input.beats.beats": {"port": 5044, "ratio": 1.5, "big": 1e20, "on": true, "host": "server",
                            "add_tag": ["a", "b"], "codec": "json", "add_field": {"a": 1, "bb": 2},
                            "tags": ["a", ["b"]], "octal": 7, "oct": 8, "minus": -8, "negative": 0, "list": [1, "x", {"kk": "vv"}]},
      "output.s3.s3": {"codec": {"json_lines": {"charset": "UTF-8", "id": "inner"}}}}})j"));
  // Escapes only with --escapes.
  EXPECT_EQ(convert(R"(input { stdin { tab => "a\tb" } })", true)["instances"]["input.stdin.stdin"]["tab"], "a\tb");
  // Without escapes the backslash and the letter stay as two characters.
  EXPECT_EQ(convert(R"(input { stdin { tab => "a\tb" } })", false)["instances"]["input.stdin.stdin"]["tab"], "a\\tb");
}

// Only index warns of the reserved text here, although a tags entry holds it too. Credentials are
// found by option name, also inside a nested hash (ssl.keystore_password), and the warning names
// the file; user, and api_key given as a ${...} reference, draw no warning.
TEST(ImportLogstash, ReservedTextAndCredentials) {
  EXPECT_EQ(convert(R"(output { elasticsearch {
  id => "es" index => "x-@{corvane.host}" tags => ["@{corvane"] password => "hunter2"
  user => "u" ssl => { keystore_password => "k" } api_key => "${ES_API_KEY}"
} })")["warnings"],
            json_value(R"j([
      "output.elasticsearch.es: option index holds the reserved text @{corvane",
      "p.conf: output.elasticsearch.es.password holds a credential in clear text; move it to a Secret",
      "p.conf: output.elasticsearch.es.ssl.keystore_password holds a credential in clear text; move it to a Secret"])j"));
}

// A keystore or environment reference is no clear text, but the default
// Logstash falls back on is.
TEST(ImportLogstash, CredentialDefaults) {
  // ${ES_PASS:changeme} carries a non-empty default and warns; ${HTTP_PASS:} has an empty default
  // and does not, and user is no credential even with a default.
  EXPECT_EQ(convert(R"(output {
  elasticsearch { password => "${ES_PASS:changeme}" api_key => "${ES_API_KEY}" }
  http { password => "${HTTP_PASS:}" user => "${HTTP_USER:admin}" }
})")["warnings"],
            json_value(R"j([
      "p.conf: output.elasticsearch.elasticsearch.password holds a credential in clear text; move it to a Secret"])j"));
}

TEST(ImportLogstash, FileErrors) {
  EXPECT_EQ(convert("# only a comment\n"), json_value(R"("p.conf: no plugins")"));
  EXPECT_EQ(convert("filter { Mutate { } }"), json_value(R"("p.conf: no plugins")"));
  const core::Json parse = convert("input { stdin { } }\nfilter {");
  ASSERT_TRUE(parse.is_string());
  EXPECT_TRUE(parse.get<std::string>().starts_with("p.conf: Expected one of ")) << parse;
  EXPECT_TRUE(parse.get<std::string>().ends_with(" at line 2, column 9")) << parse;
  LogstashIdRegistry registry;
  auto failed = convert_logstash_file(registry, "p\x01.conf", "x", spec::ImportOptions{}, false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().full().starts_with("p\\u{1}.conf: Expected one of ")) << failed.error().full();
  ASSERT_NE(failed.error().find<spec::ImportParseError>(), nullptr);
  EXPECT_EQ(failed.error().find<spec::ImportParseError>()->line, 1u);
}

// The instances are sorted, which binary_search needs; the 60000th plugin is the one with suffix
// -60000, the first having none. filter_count in the registry counts every filter plugin.
TEST(ImportLogstash, LargePipelineWithoutIds) {
  // A megabyte of plugins without ids: each takes the next free suffix
  // without trying the taken ones again.
  std::string text = "filter {\n";
  constexpr int plugins = 60000;
  for (int i = 0; i < plugins; ++i) text += "  mutate { }\n";
  text += "}\n";
  // Each "  mutate { }\n" line is 13 bytes, so 60000 of them make 780000 bytes.
  EXPECT_GT(text.size(), 700000u);
  LogstashIdRegistry registry;
  auto layer = convert_logstash_file(registry, "big.conf", text, spec::ImportOptions{}, false);
  ASSERT_TRUE(layer) << layer.error().full();
  ASSERT_EQ(layer->instances.size(), static_cast<std::size_t>(plugins));
  EXPECT_TRUE(std::ranges::binary_search(layer->instances, fmt::format("filter.mutate.mutate-{}", plugins)));
  EXPECT_EQ(registry.filter_count, static_cast<std::uint64_t>(plugins));
}

// Like summary, but for a whole import: each layer also names its source file and written path,
// and warnings are dropped so the file-set tests compare instances only.
core::Json import_summary(const fs::path& path) {
  auto layers = import_logstash(path, spec::ImportOptions{}, false);
  if (!layers) return layers.error().full();
  core::Json out = core::Json::array();
  for (auto& layer : *layers) {
    core::Json s = summary(layer);
    s["source"] = layer.source;
    s["path"] = layer.path;
    s.erase("warnings");
    out.push_back(std::move(s));
  }
  return out;
}

// Only .conf and .cfg files directly in the directory are read: the "~" backup and the
// subdirectory are not. The registry is shared across files, so b.cfg continues the suffixes
// (stdin-2, mutate-3) and the filter order (20, 30).
TEST(ImportLogstash, FileSet) {
  cv::testing::TempDir dir;
  dir.write("p/a.conf", "input { stdin { } } filter { mutate { } mutate { } }");
  dir.write("p/b.cfg", "input { stdin { } } filter { mutate { } mutate { } }");
  dir.write("p/b.cfg~", "input { udp { } }");
  dir.write("p/sub/c.conf", "not read");
  EXPECT_EQ(import_summary(dir.path() / "p"), json_value(R"j([
      {"source": "a.conf", "path": "layers/imported/a.toml", "instances": {
        "input.stdin.stdin": {}, "filter.mutate.mutate": {"order": 0}, "filter.mutate.mutate-2": {"order": 10}}},
      {"source": "b.cfg", "path": "layers/imported/b.toml", "instances": {
        "input.stdin.stdin-2": {}, "filter.mutate.mutate-3": {"order": 20}, "filter.mutate.mutate-4": {"order": 30}}}
    ])j"));
  // A file given as PATH is read whatever its name.
  EXPECT_EQ(import_summary(dir.path() / "p/b.cfg~")[0]["instances"], json_value(R"({"input.udp.udp": {}})"));

  // main.conf and main.cfg would share one path.
  dir.write("same/main.conf", "input { stdin { } }");
  // Both files would map to main.toml; the one read second receives main-2.toml, and "My Main"
  // becomes my-main.
  dir.write("same/main.cfg", "input { tcp { } }");
  dir.write("same/My Main.conf", "input { udp { } }");
  const core::Json same = import_summary(dir.path() / "same");
  ASSERT_EQ(same.size(), 3u) << same;
  // Files are taken in byte order, where the uppercase M of "My Main.conf" comes before any
  // lowercase name.
  EXPECT_EQ(same[0]["source"], "My Main.conf");
  EXPECT_EQ(same[0]["path"], "layers/imported/my-main.toml");
  EXPECT_EQ(same[1]["path"], "layers/imported/main.toml");
  EXPECT_EQ(same[2]["path"], "layers/imported/main-2.toml");

  dir.write("none/main.conf~", "");
  fs::create_directories(dir.path() / "none/sub");
  // Neither a backup file nor a subdirectory counts as a config file, so this directory has none.
  EXPECT_EQ(import_summary(dir.path() / "none"), core::Json((dir.path() / "none").string() + ": no config files"));
  // A missing path fails with the operating system's error text.
  EXPECT_EQ(import_summary(dir.path() / "missing"),
            core::Json("reading " + (dir.path() / "missing").string() + ": No such file or directory (os error 2)"));
  // Placeholders of a pipeline directory ("#Moved to ...") add nothing to
  // the pipeline Logstash reads: passed over, named under the first layer.
  dir.write("moved/00-moved.conf", "#Moved to conf.d/beats.conf\n");
  dir.write("moved/10-beats.conf", "input { beats { port => 5044 } }\n");
  dir.write("moved/20-blank.conf", "\n  \n# nothing here\r\n\t\n");
  dir.write("moved/30-sections.conf", "# kept for later\nfilter { }\noutput { if [x] { } }\n");
  dir.write("moved/40-filter.conf", "filter { mutate { } }\n");
  auto moved = import_logstash(dir.path() / "moved", spec::ImportOptions{}, false);
  ASSERT_TRUE(moved) << moved.error().full();
  ASSERT_EQ(moved->size(), 2u);
  EXPECT_EQ((*moved)[0].source, "10-beats.conf");
  EXPECT_EQ((*moved)[1].source, "40-filter.conf");
  EXPECT_EQ((*moved)[0].warnings, (std::vector<std::string>{"00-moved.conf: no plugins; passed over",
                                                            "20-blank.conf: no plugins; passed over",
                                                            "30-sections.conf: no plugins; passed over"}));
  EXPECT_EQ((*moved)[1].warnings, std::vector<std::string>{});
  // The filter order starts at 0 in 40-filter.conf, the first file with a filter plugin.
  EXPECT_EQ(summary((*moved)[1])["instances"], json_value(R"({"filter.mutate.mutate": {"order": 0}})"));
  // Nothing to import: a directory of placeholders, a placeholder given as
  // PATH, a file whose plugins are all skipped.
  dir.write("placeholders/a.conf", "#Moved to x\n");
  dir.write("placeholders/b.conf", "");
  // Passing over fails when nothing is left: the whole directory is then reported as having no
  // plugins, and a placeholder given directly fails by its own name.
  EXPECT_EQ(import_summary(dir.path() / "placeholders"), core::Json((dir.path() / "placeholders").string() + ": no plugins"));
  EXPECT_EQ(import_summary(dir.path() / "moved/00-moved.conf"), core::Json("00-moved.conf: no plugins"));
  dir.write("skipped/a.conf", "input { stdin { } }");
  dir.write("skipped/b.conf", "filter { Mutate { } }");
  // A file whose plugins are all skipped is not passed over like a placeholder: b.conf fails the
  // whole import although a.conf is fine.
  EXPECT_EQ(import_summary(dir.path() / "skipped"), core::Json("b.conf: no plugins"));

  // One file that does not parse fails the whole import, and the error names that file.
  dir.write("bad/1.conf", "input { stdin { } }");
  dir.write("bad/2.conf", "input { stdin { x => y } ");
  dir.write("bad/3.conf", "input { stdin { } }");
  const core::Json bad = import_summary(dir.path() / "bad");
  ASSERT_TRUE(bad.is_string()) << bad;
  EXPECT_TRUE(bad.get<std::string>().starts_with("2.conf: Expected one of ")) << bad;
}

}  // namespace import_test
}  // namespace cv::lscl
