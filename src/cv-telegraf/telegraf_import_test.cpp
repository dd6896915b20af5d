// The Telegraf import: one configuration text into one layer (instance
// keys, aliases, tags, warnings, credentials), the document it renders,
// the source set of a directory, and the side-by-side report.
#include "cv-telegraf/telegraf_import.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cv-spec/import/sources.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::telegraf {
namespace telegraf_import_test {

namespace fs = std::filesystem;
using cv::testing::json_value;

// What a layer says, read back from its TOML text: instance key to options,
// the tags, the warnings.
struct Read {
  // Maps each instance key to its options table. An instance written with no options reads as an
  // empty object, so a table that holds only an alias compares equal to "{}".
  core::Json instances = core::Json::object();
  core::Json tags = core::Json::object();
  std::vector<std::string> warnings;
};

// Parses the layer's TOML text back with spec::read_toml_source. If parsing fails, it records a
// test failure and returns an empty Read, so each caller's comparisons fail instead of touching a
// missing document. It also checks that the layer's own instance list matches the keys under
// spec.instances.
Read read_layer(const spec::ImportedLayer& layer) {
  auto document = spec::read_toml_source("layer", layer.content);
  EXPECT_TRUE(document) << layer.content;
  Read read;
  if (!document) return read;
  // Only the spec table matters here. A layer without instances or tags leaves the matching fields
  // as empty objects.
  const core::Json& s = (*document)["spec"];
  if (s.contains("instances"))
    for (const auto& [key, instance] : s["instances"].items())
      read.instances[key] = instance.contains("options") ? instance["options"] : core::Json::object();
  if (s.contains("tags")) read.tags = s["tags"];
  // Warnings are not part of the TOML text, so they come from the layer struct.
  read.warnings = layer.warnings;
  // The layer lists the instances it holds.
  std::vector<std::string> keys;
  // The keys are collected in the order the Json object iterates them, and layer.instances must
  // list them in that same order.
  for (const auto& [key, instance] : read.instances.items()) keys.push_back(key);
  EXPECT_EQ(layer.instances, keys);
  return read;
}

TEST(TelegrafImport, ConfigurationTextsIntoInstancesTagsAndWarnings) {
  struct Case {
    const char* name;
    const char* toml;
    // JSON text of the expected instances, read with json_value.
    const char* instances;  // key to options
    const char* tags = "{}";
    // Expected warnings, in exact order. Warnings from this conversion carry no source name, while
    // credential and interpolation warnings in later tests begin with "t.conf: "-style prefixes.
    std::vector<std::string> warnings = {};
  };
  // Worked keys. Three [[inputs.cpu]] tables become inputs.cpu, inputs.cpu.2 and inputs.cpu.3. An
  // alias "2" collides with the number already taken and becomes 2-2 with a warning. "Local Disk"
  // becomes local-disk, then local-disk-2. Aliases "!?", "--" and the number 7 fall back to
  // numbering. "My_Exec.v2" keeps "_" and turns "." into "-". Non-text tag values become their
  // TOML text, so 7 becomes "7".
  const Case cases[] = {
      {"agent, tags, two cpu tables and an output",
       "[agent]\ninterval = \"10s\"\n[global_tags]\ndc = \"eu\"\n"
       "[[inputs.cpu]]\npercpu = true\n[[inputs.cpu]]\nalias = \"Second\"\n[[outputs.file]]\nfiles = [\"stdout\"]\n",
       R"({"inputs.cpu": {"percpu": true}, "inputs.cpu.second": {}, "outputs.file": {"files": ["stdout"]},
           "settings.agent": {"interval": "10s"}})",
       R"({"dc": "eu"})"},
      {"numbers from 2", "[[inputs.cpu]]\n[[inputs.cpu]]\n[[inputs.cpu]]\n",
       R"({"inputs.cpu": {}, "inputs.cpu.2": {}, "inputs.cpu.3": {}})"},
      {"an alias that a number took",
       "[[inputs.cpu]]\n[[inputs.cpu]]\n[[inputs.cpu]]\nalias = \"2\"\n",
       R"({"inputs.cpu": {}, "inputs.cpu.2": {}, "inputs.cpu.2-2": {}})", "{}",
       {"inputs.cpu.2-2: alias 2 was taken; renamed"}},
      {"one alias twice",
       "[[outputs.file]]\nalias = \"Local Disk\"\n[[outputs.file]]\nalias = \"Local Disk\"\nx = 1\n",
       R"({"outputs.file.local-disk": {}, "outputs.file.local-disk-2": {"x": 1}})", "{}",
       {"outputs.file.local-disk-2: alias Local Disk was taken; renamed"}},
      {"aliases that are no alias",
       "[[inputs.cpu]]\nalias = \"!?\"\n[[inputs.cpu]]\nalias = \"--\"\n[[inputs.cpu]]\nalias = 7\nx = 1\n",
       R"({"inputs.cpu": {}, "inputs.cpu.2": {}, "inputs.cpu.3": {"x": 1}})"},
      {"an alias keeps _ and loses .", "[inputs.exec]\nalias = \"My_Exec.v2\"\n", R"({"inputs.exec.my_exec-v2": {}})"},
      {"plugin names", "[inputs.Cpu]\n[inputs.net-stat]\n[inputs.\"\"]\n[inputs.ok_2]\n",
       R"({"inputs.ok_2": {}})", "{}",
       {"inputs.: plugin name not supported; skipped", "inputs.Cpu: plugin name not supported; skipped",
        "inputs.net-stat: plugin name not supported; skipped"}},
      {"what is not a table", "inputs = 1\n[outputs]\nfile = 1\nhttp = [1, 2]\n[[processors.x]]\n",
       R"({"processors.x": {}})", "{}",
       {"top-level inputs is not imported", "outputs.file is not a table; skipped"}},
      {"a bad plugin name that is not a table either", "[outputs]\nBad = 1\nworse-one = [1]\n[agent]\n",
       R"({"settings.agent": {}})", "{}",
       {"outputs.Bad is not a table; skipped", "outputs.worse-one: plugin name not supported; skipped"}},
      {"other top-level keys and sections",
       "title = \"x\"\n[secretstores.os]\nid = \"s\"\n[aggregators.minmax]\n[aggregators.x]\n[other]\n",
       R"({"aggregators.minmax": {}, "aggregators.x": {}, "secretstores.os": {"id": "s"}})", "{}",
       {"top-level other is not imported", "top-level title is not imported"}},
      {"tags alone, and tag values that are not text",
       "[global_tags]\ndc = \"eu\"\nrack = 7\nf = 1.5\nb = true\nl = [1, \"a\"]\nt = { x = 1 }\nd = 1979-05-27T07:32:00Z\n",
       "{}",
       R"({"b": "true", "d": "1979-05-27T07:32:00Z", "dc": "eu", "f": "1.5", "l": "[1, \"a\"]", "rack": "7",
           "t": "{ x = 1 }"})"},
      {"an empty [agent] counts", "[agent]\n[global_tags]\n", R"({"settings.agent": {}})"},
      {"nested tables and arrays are copied",
       "[[inputs.http]]\nurls = [\"a\"]\n[inputs.http.headers]\nX = \"1\"\n[[inputs.http.tagpass]]\ncpu = [\"c\"]\n",
       R"({"inputs.http": {"headers": {"X": "1"}, "tagpass": [{"cpu": ["c"]}], "urls": ["a"]}})"},
  };
  // Every case runs with default options under the source name "t.conf".
  for (const auto& c : cases) {
    auto layer = convert_telegraf_file("t.conf", c.toml, {});
    // An error stops the whole test at the first case that fails to convert, and the message names
    // that case.
    ASSERT_TRUE(layer) << c.name << ": " << layer.error().full();
    const Read read = read_layer(*layer);
    EXPECT_EQ(read.instances, json_value(c.instances)) << c.name;
    EXPECT_EQ(read.tags, json_value(c.tags)) << c.name;
    EXPECT_EQ(read.warnings, c.warnings) << c.name;
  }
}

// An empty [global_tags], an empty [inputs] and unknown top-level keys all count as nothing to
// import. An empty [agent] does count, as the case "an empty [agent] counts" shows.
TEST(TelegrafImport, FilesWithNothingToImportAndSyntaxErrors) {
  struct Case {
    const char* toml;
    const char* error;
  };
  // The last case is a syntax error. Only the prefix up to the column is fixed; the parser's
  // detail that follows may vary.
  const Case cases[] = {
      {"# only a comment\n", "t.conf: no plugins, [agent] or [global_tags]"},
      {"", "t.conf: no plugins, [agent] or [global_tags]"},
      {"[global_tags]\n", "t.conf: no plugins, [agent] or [global_tags]"},
      {"[inputs]\n", "t.conf: no plugins, [agent] or [global_tags]"},
      {"inputs = 1\n[inputs2.x]\n", "t.conf: no plugins, [agent] or [global_tags]"},
      {"[[inputs.cpu]]\npercpu = true\n[agent]\ninterval = \n", "t.conf: not valid TOML at line 4, column 12: "},
  };
  for (const auto& c : cases) {
    auto layer = convert_telegraf_file("t.conf", c.toml, {});
    ASSERT_FALSE(layer) << c.toml;
    // Matching with starts_with leaves room for text after the expected message.
    EXPECT_TRUE(layer.error().full().starts_with(c.error)) << layer.error().full();
  }
  // A source name with a control character is shown escaped.
  auto layer = convert_telegraf_file("a\x1b.conf", "", {});
  ASSERT_FALSE(layer);
  EXPECT_EQ(layer.error().full(), "a\\u{1b}.conf: no plugins, [agent] or [global_tags]");
}

// Credentials: a clear-text token or password gets a warning naming its key, and the value itself
// never appears in the warning.
TEST(TelegrafImport, CredentialsAreNamedNeverShown) {
  auto layer = convert_telegraf_file("prod.conf",
                                     "[agent]\nhostname = \"h\"\n[global_tags]\ntoken = \"t1\"\n"
                                     "[[outputs.influxdb_v2]]\ntoken = \"s3cr3t\"\n"
                                     "[[outputs.influxdb_v2]]\nurls = [\"u\"]\n[[outputs.influxdb_v2]]\n"
                                     "[outputs.influxdb_v2.headers]\nX_Api_Token = \"k\"\n"
                                     "[inputs.mysql]\npassword = \"\"\nservers = [\"s\"]\n"
                                     // Telegraf fills these in from its environment: no clear text.
                                     "[[outputs.http]]\npassword = \"${HTTP_PASSWORD}\"\ntoken = \"$HTTP_TOKEN\"\n",
                                     {});
  ASSERT_TRUE(layer) << layer.error().full();
  // The bracketed index is the table's position among that plugin's tables. For example, the third
  // [[outputs.influxdb_v2]] is [2], and its nested header key is named by a dotted path. The empty
  // mysql password gets no warning. The http values written as ${...} or $NAME are reported as
  // interpolations, not as clear-text credentials.
  EXPECT_EQ(layer->warnings,
            (std::vector<std::string>{
                "prod.conf: global_tags.token holds a credential in clear text; move it to a Secret",
                "prod.conf: outputs.http[0].password holds an environment interpolation; it is imported as written, "
                "not as Telegraf fills it in",
                "prod.conf: outputs.http[0].token holds an environment interpolation; it is imported as written, not "
                "as Telegraf fills it in",
                "prod.conf: outputs.influxdb_v2[0].token holds a credential in clear text; move it to a Secret",
                "prod.conf: outputs.influxdb_v2[2].headers.X_Api_Token holds a credential in clear text; move it to a "
                "Secret",
            }));
  // The value is still copied: the warning asks the operator to move it.
  EXPECT_NE(layer->content.find("s3cr3t"), std::string::npos);
  // No warning may contain the secret's value, even though the layer content does.
  for (const auto& warning : layer->warnings) EXPECT_EQ(warning.find("s3cr3t"), std::string::npos);
}

// Telegraf fills "$NAME" and "${NAME}" in from its environment before it
// reads the file: each option, agent setting and tag holding one is named,
// as written in a host's telegraf.conf; "$$" and a regex group "${1}" are
// texts of their own, and a default written in the file is clear text.
TEST(TelegrafImport, ValuesTelegrafFillsIn) {
  // Each value exercises one rule. "$$HOME" and the regex group "${1}" are left alone. "$PATH"
  // inside a single-quoted sh -c string is still reported. The default in
  // "${INFLUX_PASSWORD:-changeme}" is clear text. A float inf cannot be written to a layer.
  auto layer = convert_telegraf_file("telegraf.conf", R"([global_tags]
  dc = "$DC"
  rack = "r1"
[agent]
  hostname = "${HOSTNAME}"
  interval = "10s"
[[outputs.influxdb]]
  urls = ["http://${INFLUX_HOST}:8086"]
  password = "${INFLUX_PASSWORD:-changeme}"
  username = "${INFLUX_USER}"
[[processors.regex]]
  [[processors.regex.tags]]
    key = "host"
    pattern = '^(.*)\.example\.com$'
    replacement = "${1}"
[[inputs.exec]]
  commands = ["echo $$HOME"]
[[inputs.exec]]
  commands = ["sh -c 'echo $PATH'"]
  timeout = inf
)",
                                     {});
  ASSERT_TRUE(layer) << layer.error().full();
  const std::string filled = " holds an environment interpolation; it is imported as written, not as Telegraf fills it in";
  // One value can raise two warnings: the influxdb password is both clear text (its default) and
  // an interpolation. The inf timeout is dropped with its own warning, and the rest of that table
  // is still imported.
  EXPECT_EQ(layer->warnings, (std::vector<std::string>{
                                 "telegraf.conf: agent.hostname" + filled,
                                 "telegraf.conf: global_tags.dc" + filled,
                                 "telegraf.conf: inputs.exec[1].timeout is inf, which a layer cannot hold; not imported",
                                 "telegraf.conf: inputs.exec[1].commands" + filled,
                                 "telegraf.conf: outputs.influxdb[0].password holds a credential in clear text; move "
                                 "it to a Secret",
                                 "telegraf.conf: outputs.influxdb[0].password" + filled,
                                 "telegraf.conf: outputs.influxdb[0].urls" + filled,
                                 "telegraf.conf: outputs.influxdb[0].username" + filled,
                             }));
  // Kept as written.
  const Read read = read_layer(*layer);
  // Interpolations are copied verbatim. Nothing here expands them from the environment.
  EXPECT_EQ(read.instances["settings.agent"]["hostname"], "${HOSTNAME}");
  EXPECT_EQ(read.tags["dc"], "$DC");
  EXPECT_EQ(read.instances["processors.regex"]["tags"][0]["replacement"], "${1}");
}

// The layer name and path are passed in explicitly, so the options' prefix has no effect on them.
// The owner, selector and precedence are carried into the document shown below.
TEST(TelegrafImport, TheLayerDocument) {
  auto layer = telegraf_config_to_layers(
      "telegraf.d/web.conf", "imported-web", "layers/imported/web.toml",
      "[global_tags]\ndc = \"eu\"\n[agent]\ninterval = \"10s\"\n[[inputs.cpu]]\npercpu = true\n",
      {.owner = "ops", .prefix = "unused", .selector = json_value(R"({"matchLabels": {"tier": "web"}})"),
       .precedence = 250});
  ASSERT_TRUE(layer) << layer.error().full();
  EXPECT_EQ(layer->source, "telegraf.d/web.conf");
  EXPECT_EQ(layer->path, "layers/imported/web.toml");
  // settings.agent is listed as an instance alongside the plugin instances.
  EXPECT_EQ(layer->instances, (std::vector<std::string>{"inputs.cpu", "settings.agent"}));
  // The exact text shows the layout. metadata has a description "Imported from {source}". spec has
  // agentKind "telegraf" and the selector as an inline table. Tags come before the instances, and
  // each instance's options sit in a quoted-key table.
  EXPECT_EQ(layer->content,
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-web\"\n"
            "owner = \"ops\"\n"
            "description = \"Imported from telegraf.d/web.conf\"\n"
            "\n"
            "[spec]\n"
            "precedence = 250\n"
            "agentKind = \"telegraf\"\n"
            "selector = { matchLabels = { tier = \"web\" } }\n"
            "\n"
            "[spec.tags]\n"
            "dc = \"eu\"\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options]\n"
            "percpu = true\n"
            "\n"
            "[spec.instances.\"settings.agent\".options]\n"
            "interval = \"10s\"\n");
  // A file with no credentials, interpolations or unsupported keys gives no warnings.
  EXPECT_TRUE(layer->warnings.empty());
}

// Helper around a temporary directory. sources() lists "source path" for each imported layer and
// fails the test on an error. error() returns the error text, or "(imported)" when the import
// succeeds.
struct Dir {
  cv::testing::TempDir t;
  std::vector<std::string> sources(const fs::path& path) {
    auto layers = import_telegraf_dir(path, {});
    EXPECT_TRUE(layers) << layers.error().full();
    std::vector<std::string> out;
    if (layers)
      for (const auto& layer : *layers) out.push_back(layer.source + " " + layer.path);
    return out;
  }
  std::string error(const fs::path& path) {
    auto layers = import_telegraf_dir(path, {});
    return layers ? "(imported)" : layers.error().full();
  }
};

// The smallest file content that imports: one cpu instance.
constexpr std::string_view kCpu = "[[inputs.cpu]]\n";

// Left out: telegraf.d/x/y.conf (two levels down), notes.txt, UPPER.CONF (extension case differs),
// ".conf", the directory z.conf and the FIFO pipe.conf. What remains is five files.
TEST(TelegrafImport, SourcesOfADirectory) {
  Dir d;
  for (const char* name : {"c/telegraf.conf", "c/a.conf", "c/telegraf.d/b.conf", "c/telegraf.d/x/y.conf",
                           "c/telegraf.d/notes.txt", "c/UPPER.CONF", "c/.conf", "c/telegraf.d/cpu.conf", "c/cpu.conf"})
    d.t.write(name, kCpu);
  fs::create_directories(d.t.path() / "c/z.conf");
  // A FIFO with a .conf name must not show up among the sources. Opening one for reading waits for
  // a writer.
  ASSERT_EQ(::mkfifo((d.t.path() / "c/pipe.conf").c_str(), 0600), 0);
  // Sorted by source name; a subdirectory's files are named below the
  // imported directory; one stem twice gets a unique path.
  EXPECT_EQ(d.sources(d.t.path() / "c"),
            (std::vector<std::string>{"a.conf layers/imported/a.toml", "cpu.conf layers/imported/cpu.toml",
                                      "telegraf.conf layers/imported/telegraf.toml",
                                      "telegraf.d/b.conf layers/imported/b.toml",
                                      "telegraf.d/cpu.conf layers/imported/cpu-2.toml"}));
  // A single file is its own source, whatever its extension.
  d.t.write("my.toml", kCpu);
  // Given a single file, the import takes it even though its extension is .toml, not .conf.
  EXPECT_EQ(d.sources(d.t.path() / "my.toml"), (std::vector<std::string>{"my.toml layers/imported/my.toml"}));

  d.t.write("only-sub/telegraf.d/x/y.conf", kCpu);
  d.t.write("only-sub/telegraf.d/notes.txt", kCpu);
  // Files exist two levels down, but neither the top level nor telegraf.d holds a *.conf file, so
  // the import reports none found.
  EXPECT_EQ(d.error(d.t.path() / "only-sub"), "no *.conf files in " + (d.t.path() / "only-sub").string());
  // A path that names nothing is an error naming it (it read as an empty
  // directory), also below a regular file.
  EXPECT_EQ(d.error(d.t.path() / "missing"),
            "reading " + (d.t.path() / "missing").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(d.error(d.t.path() / "my.toml/x.conf"),
            "reading " + (d.t.path() / "my.toml/x.conf").string() + ": Not a directory (os error 20)");
  // The first file that fails ends the import.
  d.t.write("bad/a.conf", "[[inputs.cpu]]\n");
  d.t.write("bad/b.conf", "[x\n");
  d.t.write("bad/c.conf", "\xFF\n");
  EXPECT_TRUE(d.error(d.t.path() / "bad").starts_with("b.conf: not valid TOML at line 1"));
  // Read alone, c.conf fails while being read (its byte 0xFF is not UTF-8), before any TOML
  // parsing, so the message starts with "reading".
  EXPECT_EQ(d.error(d.t.path() / "bad/c.conf"),
            "reading " + (d.t.path() / "bad/c.conf").string() +
                ": stream did not contain valid UTF-8: first bad byte at line 1, column 1");
}

// Names that are not UTF-8 are turned into text with U+FFFD (bytes EF BF BD) in place of each bad
// byte, so both sources read "w\xEF\xBF\xBD.conf". Ordering still follows the raw bytes, which
// puts \xFE before \xFF, and the layer paths stay distinct.
TEST(TelegrafImport, NamesThatAreNotUtf8) {
  // Two files whose names differ only in bytes that are not UTF-8 read
  // alike: both are imported, under the same text and distinct paths.
  Dir d;
  d.t.write("c/w\xFF.conf", "[[inputs.cpu]]\n");
  d.t.write("c/w\xFE.conf", "[[inputs.mem]]\n");
  auto layers = import_telegraf_dir(d.t.path() / "c", {});
  ASSERT_TRUE(layers) << layers.error().full();
  ASSERT_EQ(layers->size(), 2u);
  EXPECT_EQ((*layers)[0].source, "w\xEF\xBF\xBD.conf");
  EXPECT_EQ((*layers)[1].source, "w\xEF\xBF\xBD.conf");
  EXPECT_EQ((*layers)[0].instances, std::vector<std::string>{"inputs.mem"});  // \xFE before \xFF
  EXPECT_EQ((*layers)[1].instances, std::vector<std::string>{"inputs.cpu"});
  EXPECT_NE((*layers)[0].path, (*layers)[1].path);
}

// Builds a layer with only a source and instance keys, which is all report_side_by_side reads.
spec::ImportedLayer layer_with(std::string source, std::vector<std::string> instances) {
  spec::ImportedLayer layer;
  layer.source = std::move(source);
  layer.instances = std::move(instances);
  return layer;
}

TEST(TelegrafImport, SideBySide) {
  std::vector<spec::ImportedLayer> imported{
      layer_with("a.conf", {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.web", "inputs.disk", "outputs.file",
                            "settings.agent"}),
      layer_with("b.conf", {"inputs.mem", "processors.rename"}),
  };
  // The new warnings are appended after the ones already present.
  imported[0].warnings = {"earlier"};
  const std::vector<spec::ImportedLayer> local{
      layer_with("telegraf.d/base.conf", {"inputs.cpu", "inputs.cpu.2", "outputs.file"}),
      layer_with("telegraf.d/mem.conf", {"inputs.mem.x"}),
      layer_with("telegraf.d/more.conf", {"inputs.cpu.local", "processors.rename"}),
  };
  EXPECT_EQ(report_side_by_side(imported, local), 4u);
  const std::string tail = " side by side, Telegraf runs both";
  // Each matching local source is named once, in the order of the local list, even though
  // base.conf has two cpu instances.
  EXPECT_EQ(imported[0].warnings,
            (std::vector<std::string>{
                "earlier",
                "inputs.cpu: inputs.cpu is also in the local directory (telegraf.d/base.conf, telegraf.d/more.conf);" + tail,
                "inputs.cpu.2: inputs.cpu is also in the local directory (telegraf.d/base.conf, telegraf.d/more.conf);" +
                    tail,
                "inputs.cpu.web: inputs.cpu is also in the local directory (telegraf.d/base.conf, "
                "telegraf.d/more.conf);" + tail,
            }));
  EXPECT_EQ(imported[1].warnings,
            (std::vector<std::string>{"inputs.mem: inputs.mem is also in the local directory (telegraf.d/mem.conf);" +
                                      tail}));
  // With no local layers, nothing matches and nothing is added.
  EXPECT_EQ(report_side_by_side(imported, {}), 0u);
}

}  // namespace telegraf_import_test
}  // namespace cv::telegraf
