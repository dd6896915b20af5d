// The Vector importer: reading the three formats, the conversion of
// components and settings, the file set of a directory and its component
// directories.
#include "cv-vector/import.hpp"

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"
#include "cv-spec/import/model.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/json.hpp"
#include "support/layer_options.hpp"
#include "support/temp_dir.hpp"

namespace cv::vector {
namespace import_test {

namespace fs = std::filesystem;
using cv::testing::json_value;
using cv::testing::layer_options;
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
      // YAML 1.2 core scalars: "yes" and "on" stay text, 0755 is decimal.
      {"v.yaml", "sources:\n  in: {type: stdin}\nflag: yes\nother: on\nmode: 0755\nn: ~\nf: 1.5\n",
       R"({"sources": {"in": {"type": "stdin"}}, "flag": "yes", "other": "on", "mode": 755, "n": null, "f": 1.5})"},
      {"v.YML", "a: [1, 2]\n", R"({"a": [1, 2]})"},
      // No extension, or one of no format: YAML.
      {"vector", "a: 1\n", R"({"a": 1})"},
      {"vector.conf", "a: 1\n", R"({"a": 1})"},
      // No document, or an empty one: an empty table.
      {"v.yaml", "", "{}"},
      {"v.yaml", "# only a comment\n", "{}"},
      {"v.yml", "---\n", "{}"},
      {"v.yaml", "- a\n", R"("v.yaml: the top level is not a table")"},
      {"v.yaml", "text\n", R"("v.yaml: the top level is not a table")"},
      // A key given twice is refused, named with its place.
      {"v.yaml", "a: 1\na: 2\n", R"("v.yaml: not valid YAML: duplicate key a at line 2 column 1")"},
      {"v.yaml", "sources:\n  in: {type: stdin}\n  in: {type: file}\n",
       R"("v.yaml: not valid YAML: duplicate key sources.in at line 3 column 3")"},
      {"v.yaml", "a: 1\n---\nb: 2\n", R"("v.yaml: not valid YAML: more than one document at line 2 column 1")"},
  };
  for (const auto& c : cases) {
    auto table = read_vector_file(c.name, c.text);
    EXPECT_EQ(table ? *table : core::Json(table.error().full()), json_value(c.want)) << c.name << " " << c.text;
  }
  auto syntax = read_vector_file("v.yaml", "a: [1,\n");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().full().starts_with("v.yaml: not valid YAML: ")) << syntax.error().full();
  EXPECT_NE(syntax.error().find<spec::ImportParseError>(), nullptr);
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
        "sources.My Source: renamed to my-source (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming My Source needs the same edit",
        "sources.a--b: renamed to a-b (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming a--b needs the same edit",
        "sources.corvane_logs: renamed to c_corvane_logs (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming corvane_logs needs the same edit",
        "sources.scalar is not a table; skipped",
        "sources.日本: renamed to c_ (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming 日本 needs the same edit",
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
}

// Ids that slug alike never drop a component: an id that needs no rename
// keeps its name, a renamed one takes the first free suffix, and "inputs"
// follow each to its own component.
TEST(ImportVector, IdsThatSlugAlikeAreAllKept) {
  EXPECT_EQ(converted("v.yaml", R"({
      "sources": {"A-B": {"type": "stdin"}, "a-b": {"type": "stdin"}, "a b": {"type": "file"},
                  "日本": {"type": "stdin"}, "中国": {"type": "stdin"}},
      "sinks": {"out": {"type": "console", "inputs": ["A-B", "a-b", "a b"]}}
    })"),
            json_value(R"j({
      "path": "layers/imported/v.toml",
      "instances": ["sinks.console.out", "sources.file.a-b-3", "sources.stdin.a-b", "sources.stdin.a-b-2",
                    "sources.stdin.c_", "sources.stdin.c_-2"],
      "warnings": [
        "sources.A-B: renamed to a-b-2 (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming A-B needs the same edit",
        "sources.a b: renamed to a-b-3 (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming a b needs the same edit",
        "sources.中国: renamed to c_ (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming 中国 needs the same edit",
        "sources.日本: renamed to c_-2 (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming 日本 needs the same edit"
      ]})j"));
  auto layer = convert_vector_config("v.yaml", json_value(R"({"sources": {"A-B": {"type": "stdin"}, "a-b": {"type": "stdin"}},
      "sinks": {"out": {"type": "console", "inputs": ["A-B", "a-b"]}}})"),
                                     spec::ImportOptions{});
  ASSERT_TRUE(layer) << layer.error().full();
  EXPECT_NE(layer->content.find("inputs = [\"a-b-2\", \"a-b\"]\n"), std::string::npos) << layer->content;
}

TEST(ImportVector, CredentialsAreNamed) {
  EXPECT_EQ(converted("v.yaml", R"({"sinks": {"Es Out": {"type": "elasticsearch",
                                     "auth": {"strategy": "basic", "user": "u", "password": "hunter2"}},
                                     "s3": {"type": "aws_s3", "auth": {"access_key_id": "AK", "secret_access_key": "s"},
                                            "tls": {"key_file": "/k", "key_pass": "p"}}},
                                    "api_token": "t"})")["warnings"],
            json_value(R"j([
              "sinks.Es Out: renamed to es-out (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming Es Out needs the same edit",
              "v.yaml: api_token holds a credential in clear text; move it to a Secret",
              "v.yaml: sinks.s3.auth.secret_access_key holds a credential in clear text; move it to a Secret",
              "v.yaml: sinks.s3.tls.key_pass holds a credential in clear text; move it to a Secret",
              "v.yaml: sinks.Es Out.auth.password holds a credential in clear text; move it to a Secret"])j"));
}

// A configuration in the shape of a host's vector.yaml: values Vector fills
// in from its environment are named once per option (a credential given so
// is no clear text), numbers no layer holds are dropped by name, and a
// renamed component's id must be edited in the VRL that names it too.
TEST(ImportVector, ValuesVectorFillsInAndNumbersNoLayerHolds) {
  constexpr std::string_view kConfig = R"(data_dir: /var/lib/vector
enrichment_tables:
  BaseList:
    type: file
    file:
      path: /etc/vector/baselist.csv
      encoding: {type: csv}
sources:
  host_metrics:
    type: host_metrics
    scrape_interval_secs: ${INTERVAL:-5}
  prom:
    type: prometheus_scrape
    endpoints: ["http://${NODE_HOST}:9100/metrics", "http://localhost:9090/metrics"]
    scrape_interval_secs: .inf
  logs:
    type: file
    include: [/var/log/app/*.log]
transforms:
  enrich:
    type: remap
    inputs: [logs]
    source: |
      row = get_enrichment_table_record!("BaseList", {"host": .host})
      .price = "$$5"
sinks:
  es:
    type: elasticsearch
    inputs: [enrich, host_metrics]
    endpoints: ["https://es:9200"]
    auth:
      strategy: basic
      user: "${VECTOR_AUTH_USER}"
      password: "${VECTOR_AUTH_PASSWORD}"
  http:
    type: http
    inputs: [prom]
    uri: https://collector/ingest
    auth: {strategy: bearer, token: $HTTP_TOKEN}
    request:
      headers: {Authorization: Bearer hunter2}
    batch: {timeout_secs: -.inf, weights: [1, .nan, 2]}
)";
  auto table = read_vector_file("vector.yaml", kConfig);
  ASSERT_TRUE(table) << table.error().full();
  auto layer = convert_vector_config("vector.yaml", std::move(*table), spec::ImportOptions{});
  ASSERT_TRUE(layer) << layer.error().full();
  const std::string filled = "holds an environment interpolation; it is imported as written, not as Vector fills it in";
  const std::string dropped = "which a layer cannot hold; not imported";
  EXPECT_EQ(layer->warnings,
            (std::vector<std::string>{
                "enrichment_tables.BaseList: renamed to baselist (component ids are [a-z0-9_-]; corvane* is "
                "reserved); VRL naming BaseList needs the same edit",
                "vector.yaml: sinks.es.auth.password " + filled,
                "vector.yaml: sinks.es.auth.user " + filled,
                "vector.yaml: sinks.http.batch.timeout_secs is -inf, " + dropped,
                "vector.yaml: sinks.http.batch.weights[1] is nan, " + dropped,
                "vector.yaml: sinks.http.request.headers.Authorization holds a credential in clear text; move it to "
                "a Secret",
                "vector.yaml: sinks.http.auth.token " + filled,
                "vector.yaml: sources.host_metrics.scrape_interval_secs " + filled,
                "vector.yaml: sources.prom.scrape_interval_secs is inf, " + dropped,
                "vector.yaml: sources.prom.endpoints " + filled,
            }));
  // The layer is a clean spec file: no inf or nan written.
  ASSERT_TRUE(spec::check_spec_file(layer->path, layer->content).has_value()) << layer->content;
  const core::Json options = layer_options(layer->content);
  EXPECT_EQ(options["sinks.http.http"]["batch"], json_value(R"({"weights": [1, 2]})"));
  EXPECT_FALSE(options["sources.prometheus_scrape.prom"].contains("scrape_interval_secs"));
  EXPECT_EQ(options["sources.host_metrics.host_metrics"]["scrape_interval_secs"], "${INTERVAL:-5}");
  EXPECT_EQ(options["sinks.elasticsearch.es"]["auth"]["password"], "${VECTOR_AUTH_PASSWORD}");
  EXPECT_TRUE(options.contains("enrichment_tables.file.baselist"));

  // A list counts positions as written, also after a dropped element; a
  // default written in the file is a credential in clear text.
  auto list = read_vector_file("l.yaml", "sinks:\n  h:\n    type: http\n    lst: [1, .nan, \"$$X\", -.inf, {s: \"a$B\"}]\n"
                                         "    auth: {password: \"${ES_PASS:-changeme}\", user: \"${ES_USER:-elastic}\"}\n");
  ASSERT_TRUE(list) << list.error().full();
  auto listed = convert_vector_config("l.yaml", std::move(*list), spec::ImportOptions{});
  ASSERT_TRUE(listed) << listed.error().full();
  EXPECT_EQ(listed->warnings, (std::vector<std::string>{
                                  "l.yaml: sinks.h.lst[1] is nan, " + dropped,
                                  "l.yaml: sinks.h.lst[3] is -inf, " + dropped,
                                  "l.yaml: sinks.h.auth.password holds a credential in clear text; move it to a Secret",
                                  "l.yaml: sinks.h.auth.password " + filled,
                                  "l.yaml: sinks.h.auth.user " + filled,
                                  "l.yaml: sinks.h.lst[4].s " + filled,
                              }));
}

// An integer TOML cannot hold fails the layer, whatever its size and
// whichever format held it; the largest and smallest 64-bit ones pass.
TEST(ImportVector, IntegersBeyondTomlsRange) {
  struct Case {
    std::string_view name, text, error;
  };
  const Case cases[] = {
      {"v.json", R"({"sources": {"x": {"type": "stdin", "n": -9223372036854775809}}})",
       "not representable as TOML: integer below the signed 64-bit range"},
      {"v.json", R"({"sources": {"x": {"type": "stdin", "n": [1, 100000000000000000000000]}}})",
       "not representable as TOML: integer above the signed 64-bit range"},
      {"v.json", R"({"sources": {"x": {"type": "stdin", "n": 18446744073709551615}}})",
       "not representable as TOML: u64 value was too large"},
      {"v.yaml", "sources:\n  x: {type: stdin, n: -9223372036854775809}\n",
       "not representable as TOML: integer below the signed 64-bit range"},
      {"v.yaml", "data_dir: /d\nn: 0x10000000000000000\n",
       "not representable as TOML: integer above the signed 64-bit range"},
      {"v.yaml", "sources:\n  x: {type: stdin, n: -9223372036854775808, m: 9223372036854775807, f: -1e30}\n", ""},
      // Dropped with its key, it is no fault.
      {"v.yaml", "api: {n: -99999999999999999999}\ndata_dir: /d\n", ""},
  };
  for (const auto& c : cases) {
    auto table = read_vector_file(c.name, c.text);
    ASSERT_TRUE(table) << table.error().full();
    auto layer = convert_vector_config(c.name, std::move(*table), spec::ImportOptions{});
    EXPECT_EQ(layer ? std::string() : layer.error().full(), c.error) << c.text;
  }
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

  // A PATH without a file name ("..") names the component directories'
  // configuration ".d", whose layer takes the default word: no hidden
  // ".d.toml" that no command reads.
  dir.write("up/sources/in.yaml", "type: stdin\n");
  fs::create_directories(dir.path() / "up/sub");
  EXPECT_EQ(import_summary(dir.path() / "up/sub/.."), json_value(R"([
      {"source": ".d", "path": "layers/imported/vector.toml", "instances": ["sources.stdin.in"]}])"));
  dir.write("odd/журнал.yaml", "data_dir: /d\n");
  dir.write("odd/_.json", R"({"data_dir": "/d"})");
  EXPECT_EQ(import_summary(dir.path() / "odd"), json_value(R"([
      {"source": "_.json", "path": "layers/imported/vector.toml", "instances": ["settings.global"]},
      {"source": "журнал.yaml", "path": "layers/imported/vector-2.toml", "instances": ["settings.global"]}])"));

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
            core::Json("reading " + (dir.path() / "latin1/a.toml").string() +
                       ": stream did not contain valid UTF-8: first bad byte at line 1, column 6"));
  // UTF-16, as a Windows editor saves it, is named as such.
  dir.write("utf16/a.yaml", std::string("\xFF\xFE" "a\0:\0 \0" "1\0\n\0", 12));
  EXPECT_EQ(import_summary(dir.path() / "utf16"),
            core::Json("reading " + (dir.path() / "utf16/a.yaml").string() +
                       ": stream did not contain valid UTF-8: it is UTF-16 (it begins with a byte-order mark); save "
                       "it as UTF-8"));
}

// The imported Vector examples of the conformance data: each TOML example
// and its JSON and YAML rewrites import to the options tomllib reads from
// the TOML (tests/data/import/vector, scripts/gen-import-cases), and the
// upstream YAML examples import as their TOML twins do.
TEST(ImportVector, SharedExamples) {
  const fs::path shared = cv::testing::upstream_data("import/vector");
  const fs::path rewrites = cv::testing::source_data_dir() / "import/vector";
  ASSERT_TRUE(fs::is_directory(shared / "examples-toml")) << shared;
  ASSERT_TRUE(fs::is_directory(rewrites)) << rewrites;
  auto expected = core::parse_json(cv::testing::read_whole_file(rewrites / "expected.json"));
  ASSERT_TRUE(expected) << expected.error().full();

  // The instances of a PATH by source name ("namespacing.d" for the
  // component directories), and every warning.
  const auto imported = [](const fs::path& path) {
    core::Json out = core::Json::object();
    auto layers = import_vector(path, spec::ImportOptions{});
    EXPECT_TRUE(layers) << path << ": " << (layers ? "" : layers.error().full());
    if (!layers) return out;
    for (const auto& layer : *layers) {
      EXPECT_EQ(layer.warnings, std::vector<std::string>{}) << path;
      out[layer.source] = layer_options(layer.content);
    }
    return out;
  };

  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(shared / "examples-toml")) {
    if (entry.path().extension() != ".toml") continue;
    const std::string stem = entry.path().stem().string();
    const core::Json& want = (*expected)[stem];
    EXPECT_EQ(imported(entry.path())[stem + ".toml"], want) << stem;
    for (const std::string ext : {".json", ".yaml"})
      EXPECT_EQ(imported(rewrites / (stem + ext))[stem + ext], want) << stem << ext;
    ++compared;
  }
  EXPECT_EQ(compared, 8u);
  const core::Json toml_dir = imported(shared / "examples-toml/namespacing");
  EXPECT_EQ(toml_dir["namespacing.d"], (*expected)["namespacing.d"]);
  EXPECT_EQ(toml_dir["vector.toml"], (*expected)["namespacing/vector"]);

  // The upstream YAML files are not exact translations of the TOML ones
  // (their README): remap programs were rewritten and the file source's
  // ignore_older became ignore_older_secs. Those options aside, each
  // imports as its twin.
  const auto without_rewrites = [](core::Json instances) {
    for (auto& [key, options] : instances.items()) {
      if (key.starts_with("transforms.remap.")) options.erase("source");
      // A component file read alone keeps its type among the settings.
      if (key.starts_with("sources.file.") || options.value("type", "") == "file") {
        options.erase("ignore_older");
        options.erase("ignore_older_secs");
      }
    }
    return instances;
  };
  std::size_t twins = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shared / "examples")) {
    if (entry.path().extension() != ".yaml") continue;
    const fs::path relative = entry.path().lexically_relative(shared / "examples");
    const fs::path twin = (shared / "examples-toml" / relative).replace_extension(".toml");
    const core::Json yaml = imported(entry.path());
    ASSERT_EQ(yaml.size(), 1u) << relative;
    if (!fs::exists(twin)) continue;  // two examples exist in YAML only
    const core::Json toml = imported(twin);
    EXPECT_EQ(without_rewrites(yaml.begin().value()), without_rewrites(toml.begin().value())) << relative;
    ++twins;
  }
  EXPECT_EQ(twins, 14u);
  const core::Json yaml_dir = imported(shared / "examples/namespacing");
  EXPECT_EQ(without_rewrites(yaml_dir["namespacing.d"]), without_rewrites(toml_dir["namespacing.d"]));
  EXPECT_EQ(yaml_dir["vector.yaml"], toml_dir["vector.toml"]);
}

}  // namespace import_test
}  // namespace cv::vector
