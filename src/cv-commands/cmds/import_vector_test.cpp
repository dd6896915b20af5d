// The Vector importer: reading the three formats, the conversion of
// components and settings, the file set of a directory and its component
// directories.
#include "cv-commands/cmds/import_vector.hpp"

#include <gtest/gtest.h>

#include "cv-spec/import/model.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace import_vector_test {

using cv::testing::json_value;
using cv::testing::TempDir;

// The instances and warnings of a layer as one JSON value: options by
// instance key, warnings in order.
core::Json converted(std::string_view name, std::string_view json) {
  auto layer = convert_vector_config(name, json_value(json), spec::ImportOptions{});
  if (!layer) return layer.error().full();
  core::Json warnings = core::Json::array();
  for (const auto& w : layer->warnings) warnings.push_back(w);
  core::Json keys = core::Json::array();
  for (const auto& k : layer->instances) keys.push_back(k);
  return {{"instances", std::move(keys)}, {"warnings", std::move(warnings)}, {"path", layer->path}};
}

TEST(ImportVector, ReadsEachFormat) {
  struct Case {
    std::string_view name, text, want;
  };
  const Case cases[] = {
      {"v.toml", "[sources.in]\ntype = \"stdin\"\nat = 1979-05-27T07:32:00Z\nd = 1979-05-27\n",
       R"({"sources": {"in": {"type": "stdin", "at": "1979-05-27T07:32:00Z", "d": "1979-05-27"}}})"},
      {"v.TOML", "a = 1", R"({"a": 1})"},
      {"v.json", R"({"b": [1, 2.5, null]})", R"({"b": [1, 2.5, null]})"},
      {"vector.JSON", "{}", "{}"},
      {"v.json", "[1]", R"("v.json: the top level is not a table")"},
      {"v.json", "", R"("v.json: not valid JSON: EOF while parsing a value at line 1 column 0")"},
      {"v.toml", "a = ", R"("v.toml: not valid TOML at line 1, column 5: expected a value")"},
      {"v.toml", "x = 1\nx = 2\n", R"("v.toml: not valid TOML at line 2, column 1: duplicate key `x`")"},
  };
  for (const auto& c : cases) {
    auto table = read_vector_file(c.name, c.text);
    EXPECT_EQ(table ? *table : core::Json(table.error().full()), json_value(c.want)) << c.name << " " << c.text;
  }
  auto fault = read_vector_file("v.json", "{\n  1}");
  ASSERT_FALSE(fault);
  ASSERT_NE(fault.error().find<spec::ImportParseError>(), nullptr);
  EXPECT_EQ(fault.error().find<spec::ImportParseError>()->line, 2u);
}

TEST(ImportVector, Components) {
  // Renamed ids, reserved ids, inputs following renames, type checks.
  EXPECT_EQ(converted("My Config.toml", R"({
      "sources": {"My Source": {"type": "file", "include": ["/x"]}, "corvane_logs": {"type": "stdin"},
                  "日本": {"type": "stdin"}, "a--b": {"type": "stdin"}, "log_file-1": {"type": "stdin"},
                  "up": {"type": "AWS_S3"}, "num": {"type": 5}, "none": {}, "scalar": 3},
      "sinks": {"out": {"type": "console", "inputs": "My Source"},
                "out2": {"type": "console", "inputs": ["My Source.errors", "unknown", "*", 7, "a--b"]}},
      "transforms": [1]
    })"),
            json_value(R"j({
      "path": "layers/imported/my-config.toml",
      "instances": ["sinks.console.out", "sinks.console.out2", "sources.file.my-source", "sources.stdin.a-b",
                    "sources.stdin.c_", "sources.stdin.c_corvane_logs", "sources.stdin.log_file-1"],
      "warnings": [
        "sources.My Source: renamed to my-source (component ids are [a-z0-9_-]; corvane* is reserved)",
        "sources.a--b: renamed to a-b (component ids are [a-z0-9_-]; corvane* is reserved)",
        "sources.corvane_logs: renamed to c_corvane_logs (component ids are [a-z0-9_-]; corvane* is reserved)",
        "sources.scalar is not a table; skipped",
        "sources.日本: renamed to c_ (component ids are [a-z0-9_-]; corvane* is reserved)",
        "transforms is not a table; skipped",
        "sources.none has no type; skipped",
        "sources.num has no type; skipped",
        "sources.up: type AWS_S3 not supported; skipped"
      ]})j"));
  auto layer = convert_vector_config("v.json", json_value(R"({
      "sources": {"My Source": {"type": "file"}, "a--b": {"type": "stdin"}},
      "sinks": {"out": {"type": "console", "inputs": "My Source"},
                "out2": {"type": "console", "inputs": ["My Source.errors", "unknown", "*", 7, "a--b"]},
                "out3": {"type": "console", "inputs": {"k": "My Source"}}}})"),
                                      spec::ImportOptions{});
  ASSERT_TRUE(layer) << layer.error().full();
  EXPECT_NE(layer->content.find("[spec.instances.\"sinks.console.out\".options]\ninputs = [\"my-source\"]\n"),
            std::string::npos)
      << layer->content;
  EXPECT_NE(layer->content.find("inputs = [\"my-source.errors\", \"unknown\", \"*\", 7, \"a-b\"]\n"), std::string::npos);
  EXPECT_NE(layer->content.find("inputs = { k = \"My Source\" }"), std::string::npos);
}

TEST(ImportVector, SettingsAndWhatIsNotImported) {
  EXPECT_EQ(converted("v.yaml", R"({"data_dir": "/var/lib/vector", "timezone": "UTC", "api": {"enabled": true},
                                    "tests": [], "secret": {}, "provider": {}})"),
            json_value(R"({"path": "layers/imported/v.toml", "instances": ["settings.global"], "warnings": [
              "top-level api is not imported", "top-level provider is not imported",
              "top-level secret is not imported", "top-level tests is not imported"]})"));
  EXPECT_EQ(converted("empty.yaml", "{}"), json_value(R"("empty.yaml: no components or global options")"));
  EXPECT_EQ(converted("v.yaml", R"({"api": {}, "sources": {"x": {}}})"),
            json_value(R"("v.yaml: no components or global options")"));
  // Ids that give the same key: the later in byte order is kept, the
  // earlier still warned about.
  auto same = convert_vector_config("v.yaml", json_value(R"({"sources": {"A-B": {"type": "stdin", "n": 1},
                                                                         "a-b": {"type": "stdin", "n": 2}}})"),
                                    spec::ImportOptions{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->instances, std::vector<std::string>{"sources.stdin.a-b"});
  EXPECT_NE(same->content.find("n = 2"), std::string::npos);
  EXPECT_EQ(same->warnings.size(), 1u);
}

TEST(ImportVector, CredentialsAreNamed) {
  EXPECT_EQ(converted("v.yaml", R"({"sinks": {"Es Out": {"type": "elasticsearch",
                                     "auth": {"strategy": "basic", "user": "u", "password": "hunter2"}}},
                                    "api_token": "t"})")["warnings"],
            json_value(R"j([
              "sinks.Es Out: renamed to es-out (component ids are [a-z0-9_-]; corvane* is reserved)",
              "v.yaml: api_token holds a credential in clear text; move it to a Secret",
              "v.yaml: sinks.Es Out.auth.password holds a credential in clear text; move it to a Secret"])j"));
}

// The file names and layer paths an import of a directory gives.
core::Json import_summary(const std::filesystem::path& path) {
  auto layers = import_vector(path, spec::ImportOptions{});
  if (!layers) return layers.error().full();
  core::Json out = core::Json::array();
  for (const auto& l : *layers) {
    core::Json keys = core::Json::array();
    for (const auto& k : l.instances) keys.push_back(k);
    out.push_back({{"source", l.source}, {"path", l.path}, {"instances", std::move(keys)}});
  }
  return out;
}

TEST(ImportVector, FileSet) {
  TempDir dir;
  const std::string stdin_toml = "[sources.in]\ntype = \"stdin\"\n";
  // A file given as PATH is read whatever its extension (no JSON-looking
  // extension: TOML-free text would be YAML).
  dir.write("one/vector.JSON", R"({"sources": {"in": {"type": "stdin"}}})");
  EXPECT_EQ(import_summary(dir.path() / "one/vector.JSON"),
            json_value(R"([{"source": "vector.JSON", "path": "layers/imported/vector.toml",
                            "instances": ["sources.stdin.in"]}])"));

  dir.write("d/b.toml", stdin_toml);
  dir.write("d/A.json", R"({"sinks": {"o": {"type": "console"}}})");
  dir.write("d/c.json", R"({"x": 1})");
  dir.write("d/notes.txt", "not read");
  dir.write("d/d.YML", ": not read either");
  dir.write("d/sub/e.toml", "not read");
  EXPECT_EQ(import_summary(dir.path() / "d"), json_value(R"([
      {"source": "A.json", "path": "layers/imported/a.toml", "instances": ["sinks.console.o"]},
      {"source": "b.toml", "path": "layers/imported/b.toml", "instances": ["sources.stdin.in"]},
      {"source": "c.json", "path": "layers/imported/c.toml", "instances": ["settings.global"]}])"));

  // The component directories make one configuration named after PATH; a
  // later file of the same stem replaces an earlier one; its layer path is
  // made unique against the top-level vector.toml.
  dir.write("vector/vector.toml", "data_dir = \"/d\"\n");
  dir.write("vector/sources/in.toml", "type = \"stdin\"\nfrom = \"toml\"\n");
  dir.write("vector/sources/in.json", R"({"type": "stdin", "from": "json"})");
  dir.write("vector/sinks/out.json", R"({"type": "console", "inputs": ["in"]})");
  dir.write("vector/transforms/skip.txt", "");
  auto layers = import_vector(dir.path() / "vector/.", spec::ImportOptions{});
  ASSERT_TRUE(layers) << layers.error().full();
  ASSERT_EQ(layers->size(), 2u);
  EXPECT_EQ((*layers)[1].source, "vector.d");
  EXPECT_EQ((*layers)[1].path, "layers/imported/vector-2.toml");
  EXPECT_EQ((*layers)[1].instances, (std::vector<std::string>{"sinks.console.out", "sources.stdin.in"}));
  EXPECT_NE((*layers)[1].content.find("from = \"toml\""), std::string::npos) << "in.toml sorts after in.json";

  // Errors: nothing to import, a missing PATH, a faulty file among good ones.
  dir.write("empty/notes.txt", "");
  EXPECT_EQ(import_summary(dir.path() / "empty"),
            core::Json("no Vector config files in " + (dir.path() / "empty").string()));
  EXPECT_EQ(import_summary(dir.path() / "missing"),
            core::Json("reading " + (dir.path() / "missing").string() + ": No such file or directory (os error 2)"));
  dir.write("bad/a.toml", stdin_toml);
  dir.write("bad/b.toml", "[");
  dir.write("bad/sinks/x.json", "{");
  EXPECT_EQ(import_summary(dir.path() / "bad"),
            json_value(R"("b.toml: not valid TOML at line 1, column 2: expected a key")"));
  dir.write("bad2/sinks/x.json", "{");
  EXPECT_EQ(import_summary(dir.path() / "bad2"),
            json_value(R"("sinks/x.json: not valid JSON: EOF while parsing an object at line 1 column 1")"));
  dir.write("latin1/a.toml", "a = \"\xe9\"\n");
  EXPECT_EQ(import_summary(dir.path() / "latin1"),
            core::Json("reading " + (dir.path() / "latin1/a.toml").string() + ": stream did not contain valid UTF-8"));
}

}  // namespace import_vector_test
}  // namespace cv::commands
