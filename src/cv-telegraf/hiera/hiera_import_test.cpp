// The Hiera import over small hierarchies written for each case: levels
// and bands, data directories, names and selectors, the data files'
// settings, nulls, conflicts, hostile YAML and names, and the errors.
#include "cv-telegraf/hiera/hiera_import.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-core/json_text.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-telegraf/telegraf_import.hpp"
#include "support/json.hpp"
#include "support/layer_options.hpp"
#include "support/temp_dir.hpp"

namespace cv::telegraf {
namespace hiera_import_test {

namespace fs = std::filesystem;
using cv::testing::json_value;
using cv::testing::layer_options;

// What a layer is, in one line: source, path, name, precedence, selector.
std::string summary(const spec::ImportedLayer& layer) {
  // The layer is read back from its TOML content rather than taken from its fields, so the summary
  // shows what would be written: metadata.name, spec.precedence and spec.selector.
  auto document = spec::read_toml_source("layer", layer.content);
  // On a parse failure the summary is the error text itself, so the EXPECT_EQ that compares
  // summaries prints why the layer could not be read.
  if (!document) return "unreadable: " + document.error().full();
  const core::Json& spec = (*document)["spec"];
  // Fields are joined by single spaces in a fixed order. The selector is shown as compact JSON:
  // "{}" for the layers in these tests that have no captures, or {"matchLabels":{...}} when
  // variables gave labels.
  return fmt::format("{} {} {} {} {}", layer.source, layer.path, (*document)["metadata"]["name"].get<std::string>(),
                     spec["precedence"].get<std::int64_t>(), core::json_compact(spec["selector"]));
}

// Holds a temporary tree with hiera.yaml at its top and data files below it. The facts are read on
// every run, so a test sets them before calling run, imported, summaries or error.
struct Hierarchy {
  cv::testing::TempDir t;
  Facts facts;

  // hiera.yaml is written as soon as the object is built. Data files may be added or rewritten
  // later, before any run.
  explicit Hierarchy(std::string_view config) { t.write("hiera.yaml", config); }
  // Returns *this so that several data files can be written in one chained statement.
  Hierarchy& file(std::string_view relative, std::string_view text) {
    t.write(relative, text);
    return *this;
  }
  // Every call imports the tree afresh from disk, so rewriting a file between two calls changes
  // what the second call sees. The prefix ends in "/": the import trims one trailing slash before
  // it adds the level slug, which is why the layers read "layers/hiera/{level}/...".
  core::Result<HieraImport> run() const {
    return import_hiera(t.path(), {.owner = "ops", .prefix = "layers/hiera/", .facts = facts});
  }
  // A failed import is recorded as a test failure, and an empty HieraImport is returned so the
  // test can continue. Checks on sizes or ASSERTs that follow then stop it.
  HieraImport imported() const {
    auto result = run();
    EXPECT_TRUE(result) << result.error().full();
    return result ? std::move(*result) : HieraImport{};
  }
  // This runs the import again rather than reusing an earlier result, so it sees the files as they
  // are when it is called.
  std::vector<std::string> summaries() const {
    std::vector<std::string> out;
    for (const auto& layer : imported().layers) out.push_back(summary(layer));
    return out;
  }
  // Returns "(imported)" when the run succeeds, so a test that expects an error shows an
  // unmistakable mismatch.
  std::string error() const {
    auto result = run();
    return result ? "(imported)" : result.error().full();
  }
};

// One cpu input is enough for a data file to give a layer, and it sets telegraf::inputs for the
// conflict count.
constexpr std::string_view kInputs = "telegraf::inputs:\n  cpu: {}\n";

// Bands come from a level's position: with three elements the first gets (3-0)*100 = 300 and the
// last 100. The skipped Remote level still takes the 200 slot.
TEST(HieraImport, LevelsGiveBandsNamesAndSelectors) {
  Hierarchy h(R"(version: 5
hierarchy:
  - name: Per-node data
    path: nodes/%{trusted.certname}.yaml
  - name: Remote
    uri: http://x
    path: common.yaml
  - name: Common
    path: common.yaml
    glob: nodes/*.yaml
)");
  // Written under the default datadir "data", because hiera.yaml has no defaults.
  h.file("data/nodes/web01.example.com.yaml", kInputs).file("data/nodes/db.yaml", kInputs).file("data/common.yaml", kInputs);
  const HieraImport result = h.imported();
  std::vector<std::string> layers;
  for (const auto& layer : result.layers) layers.push_back(summary(layer));
  // Layers come per level, then per pattern (path before glob), then in sorted listing order, so
  // db.yaml comes before web01. The Common level takes common.yaml from its path and both node
  // files from its glob. trusted.certname maps to the host.name label key.
  EXPECT_EQ(layers, (std::vector<std::string>{
                        "data/nodes/db.yaml layers/hiera/per-node-data/db.toml hiera-per-node-data-db 300 "
                        R"({"matchLabels":{"host.name":"db"}})",
                        "data/nodes/web01.example.com.yaml layers/hiera/per-node-data/web01.example.com.toml "
                        "hiera-per-node-data-web01.example.com 300 "
                        R"({"matchLabels":{"host.name":"web01.example.com"}})",
                        "data/common.yaml layers/hiera/common/common.toml hiera-common-common 100 {}",
                        "data/nodes/db.yaml layers/hiera/common/db.toml hiera-common-db 100 {}",
                        "data/nodes/web01.example.com.yaml layers/hiera/common/web01.example.com.toml "
                        "hiera-common-web01.example.com 100 {}",
                    }));
  EXPECT_EQ(result.layers[0].instances, std::vector<std::string>{"inputs.cpu"});
  ASSERT_FALSE(result.warnings.empty());
  // Remote has a uri key, so run_level skips it before reading any pattern and warns first.
  EXPECT_EQ(result.warnings[0], "level Remote: only yaml_data with path, paths, glob or globs is imported; skipped");
  // Five data files set it: two of the first level, three of the last.
  EXPECT_TRUE(result.warnings.back().starts_with("telegraf::inputs is set at 5 levels with first-found lookup"));
}

TEST(HieraImport, HieraYamlErrors) {
  struct Case {
    const char* config;
    const char* error;
  };
  // is_five needs an integer equal to 5, so the float 5.0 and the string "5" are refused. A
  // missing version, a top level that is a list or null, and the older colon-prefixed keys all
  // fail the same check. The hierarchy must be a non-empty list. In the last case, 0x5 is an
  // integer under Puppet's YAML 1.1 scalars. The bare "common" element is read as a level with no
  // keys, so no pattern and nothing else comes from it.
  const Case cases[] = {
      {"version: 5.0\nhierarchy: [{path: a.yaml}]\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version: \"5\"\nhierarchy: [{path: a.yaml}]\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version: 4\nhierarchy: [{path: a.yaml}]\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"hierarchy: [{path: a.yaml}]\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"- version: 5\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"---\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {":backends: [yaml]\n:hierarchy: [common]\n", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version: 5\n", "hiera.yaml: no hierarchy"},
      {"version: 5\nhierarchy: []\n", "hiera.yaml: no hierarchy"},
      {"version: 5\nhierarchy: {name: x, path: a.yaml}\n", "hiera.yaml: no hierarchy"},
      {"", "hiera.yaml: not valid YAML: no document"},
      {"# only a comment\n", "hiera.yaml: not valid YAML: no document"},
      {"version: [5\n", "hiera.yaml: not valid YAML: flow sequence without a closing bracket at line 2 column 1"},
      {"version: 5\n---\nversion: 5\n", "hiera.yaml: not valid YAML: more than one document at line 2 column 1"},
      // A valid hierarchy whose data sets nothing.
      {"version: 0x5\nhierarchy: [{path: a.yaml}, common]\n", "no data file of {dir}/hiera.yaml sets telegraf::*"},
  };
  for (const auto& c : cases) {
    Hierarchy h(c.config);
    std::string error = c.error;
    // The no-layer error names hiera.yaml by its full path, so the expected text gets the
    // temporary directory's path in place of the {dir} placeholder.
    if (const auto at = error.find("{dir}"); at != std::string::npos) error.replace(at, 5, h.t.path().string());
    EXPECT_EQ(h.error(), error) << c.config;
  }
  // A directory without hiera.yaml fails when the file is read, with the reader's "reading" prefix
  // and the operating system's reason.
  cv::testing::TempDir empty;
  auto result = import_hiera(empty.path() / "nowhere", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full(),
            "reading " + (empty.path() / "nowhere/hiera.yaml").string() + ": No such file or directory (os error 2)");
}

// The defaults' data_hash is never applied to levels; run_level looks only at a level's own keys.
// A data_hash or datadir that is not text (5, 7) counts as unset, so the second element reads
// yaml_data from hieradata. A level whose name is not text is named "level". With six elements the
// bands run 600 down to 100.
TEST(HieraImport, WhichLevelsAreReadAndWhere) {
  Hierarchy h(R"(version: 5
defaults:
  datadir: hieradata
  data_hash: json_data
hierarchy:
  - name: Json
    data_hash: json_data
    path: common.yaml
  - data_hash: 5
    datadir: 7
    path: common.yaml
  - mapped_paths: [x, y, z]
  - name: No patterns
  - name: Patterns of every key
    datadir: other
    path: p.yaml
    glob: g*.yaml
    paths: [ps.yaml, 7, pp.yml]
    globs: [h*.yaml]
  - name: 7
    datadir: "%{alias('k')}"
    paths: ["%{x}.yaml"]
)");
  // data/common.yaml is never read, because the only levels that reach common.yaml use the
  // defaults' datadir, hieradata.
  h.file("hieradata/common.yaml", kInputs).file("data/common.yaml", kInputs);
  // unreached.yaml matches none of the patterns, and the 7 in paths is ignored because it is not a
  // string. The files are written in a scrambled order to show that layers follow pattern order,
  // not creation order.
  for (const char* name : {"pp.yml", "h1.yaml", "ps.yaml", "g1.yaml", "p.yaml", "unreached.yaml"})
    h.file(std::string("other/") + name, kInputs);
  // A directory that is really named with the interpolation text. A datadir is used as written, so
  // this is where the last level's files are found. Its %{x} captures "lit", and x, with no fact
  // given, becomes the label key "x".
  h.file("%{alias('k')}/lit.yaml", kInputs);
  const HieraImport result = h.imported();
  std::vector<std::string> layers;
  for (const auto& layer : result.layers) layers.push_back(summary(layer));
  // Bands count every element; a level's patterns in the order path, glob,
  // paths, globs; an unnamed level is "level"; datadir and data are never
  // interpolated.
  EXPECT_EQ(layers, (std::vector<std::string>{
                        "hieradata/common.yaml layers/hiera/level/common.toml hiera-level-common 500 {}",
                        "other/p.yaml layers/hiera/patterns-of-every-key/p.toml hiera-patterns-of-every-key-p 200 {}",
                        "other/g1.yaml layers/hiera/patterns-of-every-key/g1.toml hiera-patterns-of-every-key-g1 200 {}",
                        "other/ps.yaml layers/hiera/patterns-of-every-key/ps.toml hiera-patterns-of-every-key-ps 200 {}",
                        "other/pp.yml layers/hiera/patterns-of-every-key/pp.toml hiera-patterns-of-every-key-pp 200 {}",
                        "other/h1.yaml layers/hiera/patterns-of-every-key/h1.toml hiera-patterns-of-every-key-h1 200 {}",
                        "%{alias('k')}/lit.yaml layers/hiera/level/lit.toml hiera-level-lit 100 "
                        R"({"matchLabels":{"x":"lit"}})",
                    }));
  // warnings[1] is the mapped_paths element, which has no name. warnings[2] is the last level,
  // whose name is a number.
  EXPECT_EQ(result.warnings[0], "level Json: only yaml_data with path, paths, glob or globs is imported; skipped");
  EXPECT_EQ(result.warnings[1], "level level: only yaml_data with path, paths, glob or globs is imported; skipped");
  EXPECT_EQ(result.warnings[2],
            "level level: datadir %{alias('k')} holds an interpolation; its files are looked for at that path as "
            "written");
}

// A control repository's hierarchy with hiera-eyaml levels: a lookup_key
// level is a backend of its own, whose files hold ciphertext; it is
// skipped as another data_hash is, and its values reach no layer. A
// data_dig level is another backend too.
TEST(HieraImport, LookupKeyLevelsAreSkipped) {
  // Five elements give bands 500 to 100. Only the two plain yaml_data levels remain, at 400 and
  // 100.
  Hierarchy h(R"(---
version: 5
defaults:
  datadir: data
  data_hash: yaml_data
hierarchy:
  - name: "Per-node secrets"
    lookup_key: eyaml_lookup_key
    path: "secrets/nodes/%{trusted.certname}.yaml"
    options:
      pkcs7_private_key: /etc/puppetlabs/puppet/eyaml/private_key.pkcs7.pem
      pkcs7_public_key: /etc/puppetlabs/puppet/eyaml/public_key.pkcs7.pem
  - name: "Per-node data"
    path: "nodes/%{trusted.certname}.yaml"
  - name: "Common secrets"
    lookup_key: eyaml_lookup_key
    paths:
      - "secrets/common.yaml"
      - "common.yaml"
  - name: "Vault"
    data_dig: vault_lookup
    path: "common.yaml"
  - name: "Common data"
    path: "common.yaml"
)");
  // An opaque ciphertext value. The loop below checks that no layer's content carries it.
  const std::string cipher = "ENC[PKCS7,MIIBiQYJKoZIhvcNAQcDoIIBejCCAXYCAQAxggEhMIIBHQIBADAFMAACAQEw]";
  h.file("data/secrets/nodes/web01.example.com.yaml",
         "telegraf::outputs:\n  influxdb:\n    password: " + cipher + "\n");
  h.file("data/secrets/common.yaml", "telegraf::outputs:\n  influxdb:\n    token: " + cipher + "\n");
  h.file("data/nodes/web01.example.com.yaml", kInputs);
  h.file("data/common.yaml", "telegraf::outputs:\n  influxdb:\n    urls: [\"http://influx:8086\"]\n");
  const HieraImport result = h.imported();
  std::vector<std::string> layers;
  for (const auto& layer : result.layers) {
    layers.push_back(summary(layer));
    // If a secrets file had been imported, its password or token key would also have led to a
    // credential warning; none may appear.
    EXPECT_EQ(layer.content.find("ENC["), std::string::npos) << layer.content;
    for (const auto& warning : layer.warnings) EXPECT_EQ(warning.find("credential"), std::string::npos) << warning;
  }
  EXPECT_EQ(layers, (std::vector<std::string>{
                        "data/nodes/web01.example.com.yaml layers/hiera/per-node-data/web01.example.com.toml "
                        R"(hiera-per-node-data-web01.example.com 400 {"matchLabels":{"host.name":"web01.example.com"}})",
                        "data/common.yaml layers/hiera/common-data/common.toml hiera-common-data-common 100 {}",
                    }));
  // There is no conflict warning: among the imported files, telegraf::inputs and telegraf::outputs
  // are each set by only one file.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "level Per-node secrets: only yaml_data with path, paths, glob or globs is imported; skipped",
                "level Common secrets: only yaml_data with path, paths, glob or globs is imported; skipped",
                "level Vault: only yaml_data with path, paths, glob or globs is imported; skipped",
            }));
}

// An absolute datadir lies outside the hierarchy's directory, so data_dir_name names its files
// with the full path. "." names them bare. "./x/../" normalizes back to the top, so it shares the
// listing of "." because listings are keyed by device and inode.
TEST(HieraImport, DataDirectoriesOutsideAndAtTheTop) {
  cv::testing::TempDir elsewhere;
  elsewhere.write("shared/common.yaml", kInputs);
  Hierarchy h(fmt::format("version: 5\nhierarchy:\n  - name: abs\n    datadir: {}\n    path: common.yaml\n"
                          "  - name: top\n    datadir: .\n    path: local.yaml\n"
                          "  - name: up\n    datadir: ./x/../\n    path: local.yaml\n",
                          (elsewhere.path() / "shared").string()));
  h.file("local.yaml", kInputs);
  // stat has to resolve "x/.." through a real directory; without x the level would find nothing.
  fs::create_directory(h.t.path() / "x");  // the data directory "./x/../" is there only through x
  EXPECT_EQ(h.summaries(),
            (std::vector<std::string>{
                (elsewhere.path() / "shared").string() + "/common.yaml layers/hiera/abs/common.toml hiera-abs-common 300 {}",
                "local.yaml layers/hiera/top/local.toml hiera-top-local 200 {}",
                "local.yaml layers/hiera/up/local.toml hiera-up-local 100 {}",
            }));
}

// Each element gets a band of 300, 200 and 100. The Roles level has two paths, whose captures are
// labelled and slugged separately.
TEST(HieraImport, FactsAndLabelKeys) {
  const std::string config = R"(version: 5
hierarchy:
  - name: dc
    path: "%{::datacenter}/common.yaml"
  - name: Roles
    paths: ["roles/%{::Role}-%{facts.tier}.yaml", "fn/%{lookup('k')}.yaml"]
  - name: common
    path: common.yaml
)";
  // The same files go into both hierarchies below. Role file: ::Role takes "Web" and facts.tier
  // takes "Front".
  const auto setup = [&](Hierarchy& h) {
    h.file("data/eu1/common.yaml", kInputs).file("data/roles/Web-Front.yaml", kInputs).file("data/common.yaml", kInputs);
    h.file("data/fn/x.yaml", kInputs);
  };
  {
    Hierarchy h(config);
    setup(h);
    // Facts map a variable to a label key: ::datacenter to dc, ::Role to role, the lookup call to
    // looked. facts.tier needs no fact and becomes tier. A fact that no variable uses changes
    // nothing.
    h.facts = {{"::datacenter", "dc"}, {"::Role", "role"}, {"lookup('k')", "looked"}, {"unused", "never"}};
    // The file slug joins the captured texts with "-" and lowercases them, so Web and Front give
    // web-front. The labels keep the captured case.
    EXPECT_EQ(h.summaries(), (std::vector<std::string>{
                                 R"(data/eu1/common.yaml layers/hiera/dc/eu1.toml hiera-dc-eu1 300 {"matchLabels":{"dc":"eu1"}})",
                                 "data/roles/Web-Front.yaml layers/hiera/roles/web-front.toml hiera-roles-web-front 200 "
                                 R"({"matchLabels":{"role":"Web","tier":"Front"}})",
                                 R"(data/fn/x.yaml layers/hiera/roles/x.toml hiera-roles-x 200 {"matchLabels":{"looked":"x"}})",
                                 "data/common.yaml layers/hiera/common/common.toml hiera-common-common 100 {}",
                             }));
  }
  {
    // Without usable facts every such file is skipped, each refused
    // variable named once per file.
    Hierarchy h(config);
    setup(h);
    // This fact turns ::datacenter into the key DC, which check_label_key refuses, as it refuses
    // the key left for ::Role and the lookup call. Any refused capture skips the whole file.
    h.facts = {{"datacenter", "DC"}};
    const HieraImport result = h.imported();
    // Only common.yaml, which has no captures, still makes a layer.
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].source, "data/common.yaml");
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "data/eu1/common.yaml: %{::datacenter} has no label key (use --fact ::datacenter=LABEL); skipped",
                  "data/roles/Web-Front.yaml: %{::Role} has no label key (use --fact ::Role=LABEL); skipped",
                  "data/fn/x.yaml: %{lookup('k')} has no label key (use --fact lookup('k')=LABEL); skipped",
                  // Skipped files still count.
                  "telegraf::inputs is set at 4 levels with first-found lookup: in Puppet the most specific one "
                  "replaces the others, as layers they add up; remove instances a more specific level drops with "
                  "ensure = \"absent\"",
              }));
  }
}

// One glob level over every .yaml file in data, so both a.yaml and b.yaml are reached.
TEST(HieraImport, DataFileSettings) {
  Hierarchy h("version: 5\nhierarchy:\n  - name: c\n    glob: '*.yaml'\n");
  // Puppet's YAML 1.1 scalars give yes and On as true and 0755 as octal 493, while 1e3, having no
  // dot, stays the text "1e3". Keys are matched case-sensitively against "telegraf::", so
  // Telegraf::inputs and other::key are passed over silently. Suffixes that are neither plugin,
  // agent nor global_tags keys are reported as unknown.
  h.file("data/a.yaml", R"(telegraf::interval: 10s
telegraf::omit_hostname: yes
telegraf::inputs:
  cpu: {percpu: On, mode: 0755, ratio: 1e3}
  exec: [{commands: [a]}, {commands: [b]}]
  Bad: {}
telegraf::outputs: not a mapping
telegraf::manage_repo: false
telegraf:::x: 1
'telegraf::': 1
Telegraf::inputs: {mem: {}}
other::key: 1
telegraf::global_tags: {dc: eu, rack: 7}
)");
  // Its only telegraf:: key is unknown, so the settings stay empty and run_data_file returns
  // before making a layer. The unknown-key warning goes only onto a layer, so nothing is reported.
  h.file("data/b.yaml", "telegraf::manage_repo: true\nlookup_options: {}\n");  // nothing known: no layer, no warning
  const HieraImport result = h.imported();
  ASSERT_EQ(result.layers.size(), 1u);
  const auto& layer = result.layers[0];
  // A list of exec tables gives one instance per element, named exec and exec.2.
  EXPECT_EQ(layer_options(layer.content), json_value(R"({
    "inputs.cpu": {"mode": 493, "percpu": true, "ratio": "1e3"},
    "inputs.exec": {"commands": ["a"]}, "inputs.exec.2": {"commands": ["b"]},
    "settings.agent": {"interval": "10s", "omit_hostname": true}})"));
  // The conversion's warnings come first, then one per unknown key in the order the file's object
  // iterates its keys, which is sorted: "telegraf::" before "telegraf:::x" before
  // "telegraf::manage_repo".
  EXPECT_EQ(layer.warnings, (std::vector<std::string>{
                                "inputs.Bad: plugin name not supported; skipped",
                                "telegraf::outputs is not imported",
                                "telegraf:: is not a Telegraf setting the import knows; not imported",
                                "telegraf:::x is not a Telegraf setting the import knows; not imported",
                                "telegraf::manage_repo is not a Telegraf setting the import knows; not imported",
                            }));
  auto document = spec::read_toml_source("layer", layer.content);
  ASSERT_TRUE(document);
  // Global tags go to spec.tags, not to the options, and the integer 7 becomes the text "7".
  EXPECT_EQ((*document)["spec"]["tags"], json_value(R"({"dc": "eu", "rack": "7"})"));
  EXPECT_TRUE(result.warnings.empty());
}

// telegraf::processors as the Puppet module reads it: each entry is a
// telegraf::processor resource writing one [[processors.TYPE]] table per
// element of its options. Keys follow the rules of tables in a file
// (entries in name order, elements in list order, aliases, numbers); a
// plugin table as a file writes it is still one.
TEST(HieraImport, ProcessorsOfThePuppetModule) {
  // Shared tail of the warning for a processors entry that fits neither shape.
  const std::string neither =
      " is neither a telegraf::processor (plugin_type, and options: a list of tables) nor a plugin table; skipped";
  struct Case {
    const char* name;
    const char* data;
    const char* instances;
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"the module's README",
       R"(telegraf::processors:
  replace_disk_type:
    plugin_type: regex
    options:
      - namepass: ['diskio']
        order: 1
        tags:
          - key: 'disk_type'
            pattern: '^dos$'
            replacement: 'FAT'
)",
       R"({"processors.regex": {"namepass": ["diskio"], "order": 1,
           "tags": [{"key": "disk_type", "pattern": "^dos$", "replacement": "FAT"}]}})"},
      {"one type in several entries and elements",
       R"(telegraf::processors:
  b_rename:
    plugin_type: rename
    options:
      - {namepass: [cpu], replace: [{tag: a, dest: b}]}
      - {alias: Second, namepass: [mem]}
  a_rename: {plugin_type: rename, ensure: present, options: [{namepass: [disk]}]}
  dedup: {options: [{dedup_interval: 600s}]}
  printer: {}
  converter: [{tags: {string: [x]}}]
)",
       R"({"processors.rename": {"namepass": ["disk"]},
           "processors.rename.2": {"namepass": ["cpu"], "replace": [{"dest": "b", "tag": "a"}]},
           "processors.rename.second": {"namepass": ["mem"]},
           "processors.dedup": {"dedup_interval": "600s"}, "processors.printer": {},
           "processors.converter": {"tags": {"string": ["x"]}}})"},
      {"entries in neither shape, and resources that write nothing",
       R"(telegraf::processors:
  bad_type: {plugin_type: [regex], options: [{}]}
  bad_options: {plugin_type: regex, options: {namepass: [x]}}
  mixed: {plugin_type: regex, namepass: [x]}
  scalar_elements: {plugin_type: regex, options: [1]}
  unsure: {plugin_type: regex, ensure: latest, options: [{}]}
  gone: {plugin_type: regex, ensure: absent, options: [{namepass: [x]}]}
  empty: {plugin_type: regex}
  Odd: {plugin_type: Re-gex, options: [{}]}
  ok: {plugin_type: starlark, options: [{source: "def apply(m): return m", constants: {api_token: t}}]}
)",
       R"({"processors.starlark": {"constants": {"api_token": "t"}, "source": "def apply(m): return m"}})",
       {"processors.Re-gex: plugin name not supported; skipped",
        "telegraf::processors.bad_options" + neither,
        "telegraf::processors.bad_type" + neither,
        "telegraf::processors.empty: no options, so Puppet writes no processor; not imported",
        "telegraf::processors.gone: ensure is absent, so Puppet writes no processor; not imported",
        "telegraf::processors.mixed" + neither,
        "data/common.yaml: telegraf::processors.ok.options[0].constants.api_token holds a credential in clear text; "
        "move it to a Secret",
        "telegraf::processors.scalar_elements" + neither,
        "telegraf::processors.unsure" + neither}},
  };
  // Each case gets a fresh one-level hierarchy. telegraf::interval is added so the file always
  // sets an agent setting, and that setting is then erased before comparing.
  for (const auto& c : cases) {
    Hierarchy h("version: 5\nhierarchy:\n  - path: common.yaml\n");
    h.file("data/common.yaml", std::string(c.data) + "telegraf::interval: 10s\n");
    const HieraImport result = h.imported();
    ASSERT_EQ(result.layers.size(), 1u) << c.name;
    core::Json options = layer_options(result.layers[0].content);
    options.erase("settings.agent");
    EXPECT_EQ(options, json_value(c.instances)) << c.name;
    // Warnings compare exactly, in order, including the credential warning that names the data
    // file.
    EXPECT_EQ(result.layers[0].warnings, c.warnings) << c.name;
  }

  // The shape is the module's, not Telegraf's: a configuration file holding
  // the same keys imports them as options, as Telegraf would read them.
  auto file = convert_telegraf_file("t.conf", "[processors.x]\nplugin_type = \"regex\"\n", {});
  ASSERT_TRUE(file) << file.error().full();
  EXPECT_EQ(layer_options(file->content), json_value(R"({"processors.x": {"plugin_type": "regex"}})"));
}

// Nulls are pruned after copied_value has turned each null plugin under a plugin section into an
// empty table. So mem and io become instances, cpu loses percpu, and disk keeps only its {}
// element.
TEST(HieraImport, NullsArePrunedAndNullPluginsAreInstances) {
  Hierarchy h("version: 5\nhierarchy:\n  - name: c\n    glob: '*.yaml'\n");
  // interval and outputs are null, so they copy to null and are never set.
  h.file("data/a.yaml", "telegraf::inputs:\n  cpu: {percpu: ~}\n  mem:\n  io: ~\n  disk: [~, {}]\n"
                        "telegraf::interval: ~\ntelegraf::outputs: ~\n");
  // A null section copies to null, the settings stay empty, and no layer is made, so the conflicts
  // are not counted.
  h.file("data/b.yaml", "telegraf::inputs: ~\n");  // nothing is left
  // global_tags pruned to an empty table is still a value, so it reaches the conversion, which
  // refuses a table with nothing in it.
  h.file("data/c.yaml", "telegraf::global_tags: {dc: ~}\ntelegraf::processors: ~\n");
  auto result = h.run();
  // c.yaml: a table of tags with nothing in it is nothing to import.
  ASSERT_FALSE(result);
  // One failing data file fails the whole import, so no layer of a.yaml is returned either.
  EXPECT_EQ(result.error().full(), "data/c.yaml: no plugins, [agent] or [global_tags]");
  // run reads the files afresh, so rewriting c.yaml here is seen by the next import.
  h.file("data/c.yaml", "telegraf::global_tags: {dc: ~, rack: r1}\n");
  const HieraImport imported = h.imported();
  ASSERT_EQ(imported.layers.size(), 2u);
  EXPECT_EQ(layer_options(imported.layers[0].content),
            json_value(R"({"inputs.cpu": {}, "inputs.disk": {}, "inputs.io": {}, "inputs.mem": {}})"));
  EXPECT_EQ(imported.layers[1].source, "data/c.yaml");
  // b.yaml made nothing, so only a.yaml counts telegraf::inputs.
  EXPECT_TRUE(imported.warnings.empty());
}

TEST(HieraImport, DataFileErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Ten anchored lists, each holding nine aliases of the one before, so the copies grow ninefold
  // per line. The reader's limit on copied nodes stops it partway down.
  const std::string laughs = [] {
    std::string text = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i <= 9; ++i)
      text += fmt::format("a{}: &a{} [*a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}]\n", i, i, i - 1, i - 1,
                          i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1);
    return text;
  }();
  // 130 opening brackets go past the reader's nesting limit of 128; the column in the expected
  // error is left open.
  std::string deep = "telegraf::inputs:\n  x: ";
  for (int i = 0; i < 130; ++i) deep += "[";
  // A value that fits u64 but not i64 fails in the TOML conversion. Wider integers are kept apart
  // as wide, so they give range errors instead of becoming floats. The base-60 form is read as an
  // integer under YAML 1.1.
  const Case cases[] = {
      {"", "data/a.yaml: not valid YAML: no document"},
      {"# comments only\n", "data/a.yaml: not valid YAML: no document"},
      {"a: 1\n---\nb: 2\n", "data/a.yaml: not valid YAML: more than one document at line 2 column 1"},
      {"telegraf::inputs: {cpu: {x: 18446744073709551615}}\n", "not representable as TOML: u64 value was too large"},
      // Integers beyond 64 bits, which Ruby reads whole, are no floats.
      {"telegraf::inputs: {cpu: {x: 99999999999999999999}}\n",
       "not representable as TOML: integer above the signed 64-bit range"},
      {"telegraf::inputs: {cpu: {x: -9223372036854775809}}\n",
       "not representable as TOML: integer below the signed 64-bit range"},
      {"telegraf::interval: -0x8000000000000001\n", "not representable as TOML: integer below the signed 64-bit range"},
      {"telegraf::interval: 99999999999999999999:00\n",
       "not representable as TOML: integer above the signed 64-bit range"},
      {"telegraf::inputs: {}\n", "data/a.yaml: no plugins, [agent] or [global_tags]"},
      {laughs, "data/a.yaml: not valid YAML: anchors and aliases copy more than 1048576 nodes at line 6 column 53"},
      {"a: &a [*a]\n", "data/a.yaml: not valid YAML: alias to a node that holds it at line 1 column 8"},
      {deep, "data/a.yaml: not valid YAML: nesting deeper than 128 levels at line 2 column "},
  };
  // starts_with is used so the cases may leave out the trailing position, as the nesting case
  // does.
  for (const auto& c : cases) {
    Hierarchy h("version: 5\nhierarchy:\n  - path: a.yaml\n");
    h.file("data/a.yaml", c.text);
    EXPECT_TRUE(h.error().starts_with(c.error)) << c.text << "\n" << h.error();
  }
  {
    // A data file that is not UTF-8 is named like any other file read.
    Hierarchy h("version: 5\nhierarchy:\n  - path: a.yaml\n");
    // The Latin-1 byte fails when the file is read, before any YAML parsing, so the error carries
    // the reader's "reading" prefix and the file's path.
    h.file("data/a.yaml", "telegraf::global_tags:\n  site: M\xFCnchen\n");  // Latin-1
    const std::string error = h.error();
    EXPECT_TRUE(error.starts_with("reading ") &&
                error.ends_with("data/a.yaml: stream did not contain valid UTF-8: first bad byte at line 2, column 10"))
        << error;
  }
  // Passed over: one empty document, a top level that is not a mapping.
  for (std::string_view text : {"---\n", "- a\n", "text\n", "~\n"}) {
    // A data file whose top level is not a mapping is passed over without error, and b.yaml at the
    // second level still gives its layer.
    Hierarchy h("version: 5\nhierarchy:\n  - path: a.yaml\n  - path: b.yaml\n");
    h.file("data/a.yaml", text).file("data/b.yaml", kInputs);
    EXPECT_EQ(h.imported().layers.size(), 1u) << text;
  }
  // The biggest integer TOML holds is fine.
  Hierarchy h("version: 5\nhierarchy:\n  - path: a.yaml\n");
  // These are exactly the signed 64-bit bounds, which TOML holds.
  h.file("data/a.yaml", "telegraf::inputs: {cpu: {x: 9223372036854775807, y: -9223372036854775808}}\n");
  EXPECT_EQ(layer_options(h.imported().layers.at(0).content),
            json_value(R"({"inputs.cpu": {"x": 9223372036854775807, "y": -9223372036854775808}})"));
}

// conflicts_ counts every data file that makes a layer and sets a key. Only plugin sections
// (inputs, outputs and processors) are warned about, so global_tags and interval never are.
TEST(HieraImport, ConflictsWithFirstFoundLookup) {
  const std::string config = "version: 5\nhierarchy:\n  - name: nodes\n    path: nodes/%{trusted.certname}.yaml\n"
                             "  - name: common\n    path: common.yaml\n";
  // Both node files set all four keys, so each key already counts two before common.yaml is read.
  const std::string node = "telegraf::inputs: {cpu: {}}\ntelegraf::global_tags: {a: b}\ntelegraf::outputs: {file: {}}\n"
                           "telegraf::interval: 1s\n";
  const std::string tail =
      " levels with first-found lookup: in Puppet the most specific one replaces the others, as layers they add up; "
      "remove instances a more specific level drops with ensure = \"absent\"";
  struct Case {
    std::string common;
    std::vector<std::string> warnings;
  };
  // The count is the number of data files that set the key.
  const Case cases[] = {
      {node + "telegraf::x: 1\n",
       {"telegraf::inputs is set at 3" + tail, "telegraf::outputs is set at 3" + tail}},
      {node + "lookup_options: {telegraf::inputs: {merge: deep}}\n", {"telegraf::outputs is set at 3" + tail}},
      {node + "lookup_options: {telegraf::inputs: {merge: {strategy: hash}}, telegraf::outputs: {merge: first}}\n",
       {"telegraf::outputs is set at 3" + tail}},
      {node + "lookup_options: {telegraf::inputs: {merge: {strategy: first}}, telegraf::outputs: deep}\n",
       {"telegraf::inputs is set at 3" + tail, "telegraf::outputs is set at 3" + tail}},
      {"telegraf::global_tags: {a: b}\n", {"telegraf::inputs is set at 2" + tail, "telegraf::outputs is set at 2" + tail}},
  };
  for (const auto& c : cases) {
    Hierarchy h(config);
    h.file("data/nodes/a.yaml", node).file("data/nodes/b.yaml", node).file("data/common.yaml", c.common);
    // The warnings follow the sorted order of conflicts_, so inputs comes before outputs.
    EXPECT_EQ(h.imported().warnings, c.warnings) << c.common;
  }
  // lookup_options count in a file that sets nothing else.
  Hierarchy h(config);
  h.file("data/nodes/a.yaml", node).file("data/nodes/b.yaml", node);
  // lookup_options are gathered before the settings are looked at, so they count even in a file
  // that makes no layer.
  h.file("data/common.yaml", "lookup_options:\n  telegraf::inputs: {merge: deep}\n  telegraf::outputs: {merge: hash}\n");
  EXPECT_TRUE(h.imported().warnings.empty());

  // The paths of one level are looked up in turn: a host whose node file
  // and role file both set the key gets only the node file's.
  Hierarchy one("version: 5\nhierarchy:\n  - name: specific\n"
                "    paths: ['nodes/%{trusted.certname}.yaml', 'role/%{::role}.yaml']\n");
  one.file("data/nodes/web01.yaml", kInputs).file("data/role/web.yaml", kInputs);
  // ::role is given the label key role so the role file is not skipped and takes part in the
  // count.
  one.facts = {{"::role", "role"}};
  EXPECT_EQ(one.imported().warnings, std::vector<std::string>{"telegraf::inputs is set at 2" + tail});
}

// Level one reaches common.yaml through three patterns but gives one layer, because taken marks
// each listed file once per level. Level two reads the same file again and makes its own layer.
TEST(HieraImport, FilesReachedTwice) {
  Hierarchy h(R"(version: 5
hierarchy:
  - name: one
    path: common.yaml
    globs: ["*.yaml", "common.yaml"]
  - name: two
    path: common.yaml
)");
  // The second telegraf::inputs replaces the first, so only mem survives.
  h.file("data/common.yaml", "telegraf::inputs: {cpu: {}}\ntelegraf::inputs: {mem: {}}\n");
  const HieraImport result = h.imported();
  // summaries runs a separate import; its layers match those of the result above.
  EXPECT_EQ(h.summaries(), (std::vector<std::string>{"data/common.yaml layers/hiera/one/common.toml hiera-one-common 200 {}",
                                                     "data/common.yaml layers/hiera/two/common.toml hiera-two-common 100 {}"}));
  // The later value of a repeated key is kept, as Puppet keeps it; the
  // repeat is told once although two levels read the file.
  EXPECT_EQ(result.layers[0].instances, std::vector<std::string>{"inputs.mem"});
  // reported_ holds the normalized path, so the repeated-key warning is added only the first time
  // the file is read. The conflict warning counts the file once per level that made a layer from
  // it.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                 "data/common.yaml: telegraf::inputs is given twice; the later value is kept",
                                 "telegraf::inputs is set at 2 levels with first-found lookup: in Puppet the most "
                                 "specific one replaces the others, as layers they add up; remove instances a more "
                                 "specific level drops with ensure = \"absent\"",
                             }));
}

// Data files whose slugs meet get distinct layers, each later one warned
// about with both files named; names are kept apart as well as paths.
TEST(HieraImport, LayersNeverSharePathsOrNames) {
  // Slugs lowercase and normalize names, so Web01 and web01 meet, and web_01 and web-01 meet.
  // Levels a-b and a give distinct paths for c.yaml and b-c.yaml but the same layer name, which is
  // enough to rename the later one. The Japanese level name and the Cyrillic stem slug to nothing,
  // so the fallback words level and telegraf are used.
  Hierarchy h(R"(version: 5
hierarchy:
  - name: nodes
    path: nodes/%{trusted.certname}.yaml
  - name: a-b
    path: c.yaml
  - name: a
    path: b-c.yaml
  - name: 日本
    path: журнал.yaml
)");
  // Four node files whose names differ only in case or separator.
  for (std::string_view node : {"web_01", "web-01", "Web01", "web01"}) h.file(fmt::format("data/nodes/{}.yaml", node), kInputs);
  h.file("data/c.yaml", kInputs).file("data/b-c.yaml", kInputs).file("data/журнал.yaml", kInputs);
  const HieraImport result = h.imported();
  std::vector<std::string> layers;
  for (const auto& layer : result.layers) layers.push_back(summary(layer));
  // Listed in byte order: Web01, web-01, web01, web_01. A slug that is
  // empty takes a word of its own, so no layer file is hidden.
  EXPECT_EQ(layers, (std::vector<std::string>{
                        R"(data/nodes/Web01.yaml layers/hiera/nodes/web01.toml hiera-nodes-web01 400 {"matchLabels":{"host.name":"Web01"}})",
                        R"(data/nodes/web-01.yaml layers/hiera/nodes/web-01.toml hiera-nodes-web-01 400 {"matchLabels":{"host.name":"web-01"}})",
                        R"(data/nodes/web01.yaml layers/hiera/nodes/web01-2.toml hiera-nodes-web01-2 400 {"matchLabels":{"host.name":"web01"}})",
                        R"(data/nodes/web_01.yaml layers/hiera/nodes/web-01-2.toml hiera-nodes-web-01-2 400 {"matchLabels":{"host.name":"web_01"}})",
                        "data/c.yaml layers/hiera/a-b/c.toml hiera-a-b-c 300 {}",
                        "data/b-c.yaml layers/hiera/a/b-c-2.toml hiera-a-b-c-2 200 {}",
                        "data/журнал.yaml layers/hiera/level/telegraf.toml hiera-level-telegraf 100 {}",
                    }));
  ASSERT_EQ(result.layers.size(), 7u);
  // The first file to take a path and name keeps them without a warning.
  EXPECT_EQ(result.layers[0].warnings, std::vector<std::string>{});
  EXPECT_EQ(result.layers[2].warnings,
            std::vector<std::string>{"data/nodes/web01.yaml: layer layers/hiera/nodes/web01.toml named hiera-nodes-web01 "
                                     "would replace the one of data/nodes/Web01.yaml; written to "
                                     "layers/hiera/nodes/web01-2.toml as hiera-nodes-web01-2"});
  EXPECT_EQ(result.layers[3].warnings,
            std::vector<std::string>{"data/nodes/web_01.yaml: layer layers/hiera/nodes/web-01.toml named "
                                     "hiera-nodes-web-01 would replace the one of data/nodes/web-01.yaml; written to "
                                     "layers/hiera/nodes/web-01-2.toml as hiera-nodes-web-01-2"});
  EXPECT_EQ(result.layers[5].warnings,
            std::vector<std::string>{"data/b-c.yaml: layer layers/hiera/a/b-c.toml named hiera-a-b-c would replace the "
                                     "one of data/c.yaml; written to layers/hiera/a/b-c-2.toml as hiera-a-b-c-2"});
}

// A copied value holding an interpolation is imported as written, which
// Puppet would fill in: one warning per such option.
TEST(HieraImport, InterpolationsInValuesAreNamed) {
  // holds_interpolation needs "%{" followed by a later "}", so "50%" and the unclosed "%{" in
  // files are not flagged. profile::x is not a telegraf:: key and is never looked at.
  Hierarchy h("version: 5\nhierarchy:\n  - path: common.yaml\n");
  h.file("data/common.yaml", R"(telegraf::outputs:
  influxdb:
    urls: ["http://influxdb0.%{::domain}:8086", "http://influxdb1.%{::domain}:8086"]
    database: telegraf
telegraf::global_tags: {role: "%{::role}", dc: eu, pct: "50%"}
telegraf::inputs:
  exec: [{commands: ["/bin/x %{facts.os.family}"]}, {commands: [plain]}]
  file: {files: ["%{"]}
telegraf::hostname: "%{trusted.certname}"
telegraf::interval: 10s
profile::x: "%{::domain}"
)");
  const HieraImport result = h.imported();
  ASSERT_EQ(result.layers.size(), 1u);
  const std::string tail = " holds a Hiera interpolation; it is imported as written, not as Puppet fills it in";
  // One warning per option path that holds an interpolation, not one per value: both urls give one
  // line, and only exec[0] has one. The order is sorted by path.
  EXPECT_EQ(result.layers[0].warnings, (std::vector<std::string>{
                                           "data/common.yaml: telegraf::global_tags.role" + tail,
                                           "data/common.yaml: telegraf::hostname" + tail,
                                           "data/common.yaml: telegraf::inputs.exec[0].commands" + tail,
                                           "data/common.yaml: telegraf::outputs.influxdb.urls" + tail,
                                       }));
  // The value reaches the layer unchanged, with the interpolation text still in it.
  EXPECT_EQ(layer_options(result.layers[0].content)["outputs.influxdb"]["urls"][0], "http://influxdb0.%{::domain}:8086");
}

// With no layer made, the error carries the warnings that say why.
TEST(HieraImport, NoLayerErrorCarriesTheWarnings) {
  // The roles file is skipped for want of a label key, and the far level is skipped, so no layer
  // is made. Both warnings follow the error, each on its own "  warning:" line.
  Hierarchy h("version: 5\nhierarchy:\n  - name: roles\n    path: roles/%{::Role}.yaml\n"
              "  - name: far\n    data_hash: json_data\n    path: x.json\n");
  h.file("data/roles/web.yaml", kInputs);
  EXPECT_EQ(h.error(), "no data file of " + (h.t.path() / "hiera.yaml").string() +
                           " sets telegraf::*\n"
                           "  warning: data/roles/web.yaml: %{::Role} has no label key (use --fact ::Role=LABEL); skipped\n"
                           "  warning: level far: only yaml_data with path, paths, glob or globs is imported; skipped");
}

// A data directory that Puppet fills in per environment is read as
// written, so it finds nothing: the error says which level and why.
TEST(HieraImport, InterpolatedDataDirectoryIsNamed) {
  // The nodes level takes the defaults' absolute datadir as written and finds nothing. The common
  // level's datadir does not exist either, so data/common.yaml is never reached.
  Hierarchy h("version: 5\n"
              "defaults:\n  datadir: /etc/puppetlabs/code/environments/%{environment}/data\n"
              "hierarchy:\n"
              "  - name: nodes\n    path: nodes/%{trusted.certname}.yaml\n"
              "  - name: common\n    datadir: \"%{::env_dir}/hieradata\"\n    path: common.yaml\n");
  h.file("data/common.yaml", kInputs);
  EXPECT_EQ(h.error(), "no data file of " + (h.t.path() / "hiera.yaml").string() +
                           " sets telegraf::*\n"
                           "  warning: level nodes: datadir /etc/puppetlabs/code/environments/%{environment}/data "
                           "holds an interpolation; its files are looked for at that path as written\n"
                           "  warning: level common: datadir %{::env_dir}/hieradata holds an interpolation; its files "
                           "are looked for at that path as written");
}

// The credential warnings come from the conversion, one per option path whose key names a secret,
// in sorted order.
TEST(HieraImport, CredentialsAreNamedWhereWritten) {
  Hierarchy h("version: 5\nhierarchy:\n  - path: common.yaml\n");
  h.file("data/common.yaml", R"(telegraf::outputs:
  influxdb:
    - {urls: [u], password: hunter2}
  http: {headers: {api_token: t}}
telegraf::global_tags: {secret: s}
)");
  const HieraImport result = h.imported();
  ASSERT_EQ(result.layers.size(), 1u);
  EXPECT_EQ(result.layers[0].warnings,
            (std::vector<std::string>{
                "data/common.yaml: telegraf::global_tags.secret holds a credential in clear text; move it to a Secret",
                "data/common.yaml: telegraf::outputs.http.headers.api_token holds a credential in clear text; move it "
                "to a Secret",
                "data/common.yaml: telegraf::outputs.influxdb[0].password holds a credential in clear text; move it "
                "to a Secret",
            }));
}

TEST(HieraImport, NamesThatAreNotUtf8OrHoldControlCharacters) {
  // The capture of a non-UTF-8 name is its lossy text, which is what goes into the host.name
  // label.
  Hierarchy h("version: 5\nhierarchy:\n  - name: n\n    path: nodes/%{trusted.certname}.yaml\n");
  // Read through its own bytes, matched and named through the lossy text.
  h.file("data/nodes/w\xFF.yaml", kInputs);
  const HieraImport result = h.imported();
  ASSERT_EQ(result.layers.size(), 1u);
  // The source shows the invalid byte as U+FFFD, while the file itself was read through its raw
  // bytes.
  EXPECT_EQ(result.layers[0].source, "data/nodes/w\xEF\xBF\xBD.yaml");
  // The slug drops the replacement character, leaving "w".
  EXPECT_EQ(result.layers[0].path, "layers/hiera/n/w.toml");

  Hierarchy c("version: 5\nhierarchy:\n  - glob: '*.yaml'\n");
  c.file("data/a\x1b.yaml", "");
  // An escape byte in a file name is shown escaped in the error's context, and the empty file
  // gives the no-document error.
  EXPECT_EQ(c.error(), "data/a\\u{1b}.yaml: not valid YAML: no document");
}

// Runs over the module's own files, found through upstream_data, rather than files written here.
TEST(HieraImport, PuppetModuleTestdata) {
  const fs::path testdata = cv::testing::upstream_data("import/hiera");
  // The module's own hierarchy only sets lookup_options.
  auto own = import_hiera(testdata, {});
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().full(), "no data file of " + (testdata / "hiera.yaml").string() + " sets telegraf::*");
  // The module's spec directory has a hiera.yaml that is not version 5.
  auto spec = import_hiera(testdata / "spec", {});
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error().full(), "hiera.yaml: only Hiera 5 hierarchies are imported");

  // Its test data under a Hiera 5 file of ours, by OS family and by role.
  Hierarchy h(fmt::format("version: 5\ndefaults:\n  datadir: {}\nhierarchy:\n"
                          "  - name: os\n    path: test/%{{facts.os.family}}.yaml\n"
                          "  - name: role\n    path: test/%{{::role}}.yaml\n",
                          (testdata / "spec/hieradata").string()));
  const HieraImport result = h.imported();
  const std::string data = (testdata / "spec/hieradata").string();
  std::vector<std::string> layers;
  for (const auto& layer : result.layers) layers.push_back(summary(layer));
  // darwin, suse and windows set only settings the import does not know.
  EXPECT_EQ(layers, (std::vector<std::string>{
                        data + R"(/test/telegraf.yaml layers/hiera/os/telegraf.toml hiera-os-telegraf 200 {"matchLabels":{"os.family":"telegraf"}})",
                        data + R"(/test/telegraf.yaml layers/hiera/role/telegraf.toml hiera-role-telegraf 100 {"matchLabels":{"role":"telegraf"}})",
                    }));
  ASSERT_EQ(result.layers.size(), 2u);
  const auto& layer = result.layers[0];
  EXPECT_EQ(layer.instances,
            (std::vector<std::string>{"inputs.cpu", "inputs.disk", "inputs.diskio", "inputs.exec", "inputs.exec.2",
                                      "inputs.kernel", "inputs.mem", "inputs.net", "inputs.netstat", "inputs.ping",
                                      "inputs.statsd", "inputs.swap", "inputs.system", "outputs.influxdb",
                                      "processors.rename", "settings.agent"}));
  const core::Json options = layer_options(layer.content);
  // The module's test data gives the agent's interval and flush_interval as these texts.
  EXPECT_EQ(options["settings.agent"], json_value(R"({"flush_interval": "60s", "interval": "60s"})"));
  EXPECT_EQ(options["inputs.ping"], json_value(R"({"count": 1, "timeout": 1.0, "urls": ["10.10.10.1"]})"));
  EXPECT_EQ(options["inputs.statsd"]["service_address"], ":8125");
  EXPECT_EQ(options["processors.rename"],
            json_value(R"({"namepass": ["diskio"], "order": 1, "replace": {"dest": "bar", "tag": "foo"}})"));
  EXPECT_EQ(layer.warnings.front(), data + "/test/telegraf.yaml: telegraf::outputs.influxdb[0].password holds a "
                                           "credential in clear text; move it to a Secret");
  EXPECT_EQ(layer.warnings.back(),
            "telegraf::repo_location is not a Telegraf setting the import knows; not imported");
  EXPECT_EQ(layer.warnings.size(), 10u);  // the credential and nine unknown settings
  EXPECT_EQ(result.warnings.size(), 3u);  // inputs, outputs and processors at both levels

  // The README's example as the data of one level: interpolations in values
  // stay text.
  Hierarchy readme(fmt::format("version: 5\nhierarchy:\n  - name: readme\n    datadir: {}\n    path: hiera-example.yaml\n",
                               (testdata / "readme").string()));
  const HieraImport example = readme.imported();
  ASSERT_EQ(example.layers.size(), 1u);
  EXPECT_EQ(example.layers[0].instances,
            (std::vector<std::string>{"inputs.cpu", "inputs.disk", "inputs.exec", "inputs.exec.2", "inputs.io",
                                      "inputs.mem", "inputs.net", "inputs.swap", "inputs.system", "outputs.influxdb",
                                      "processors.regex"}));
  auto document = spec::read_toml_source("layer", example.layers[0].content);
  ASSERT_TRUE(document);
  // The interpolations in the tags are imported as text, unfilled.
  EXPECT_EQ((*document)["spec"]["tags"],
            json_value(R"({"domain": "%{::domain}", "hostgroup": "%{::hostgroup}", "role": "%{::role}"})"));
}

}  // namespace hiera_import_test
}  // namespace cv::telegraf
