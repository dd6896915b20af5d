// `import telegraf` and `import hiera` end to end in a working copy: the
// files written, both outputs, the side-by-side report, `--fact`, the
// hierarchy warnings under the first layer, and nothing written on error.
#include "cv-commands/cmds/import.hpp"

#include <gtest/gtest.h>

#include "cv-core/error.hpp"
#include "support/import_run.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace import_telegraf_test {

namespace fs = std::filesystem;

using Fixture = cv::testing::ImportWorkingCopy;

TEST(ImportTelegraf, WritesLayersAndReportsSideBySide) {
  Fixture f;
  // The two [[inputs.cpu]] become inputs.cpu and inputs.cpu.2; with [agent] and outputs.file that
  // makes the four instances counted.
  f.dir.write("wc/etc/telegraf.conf", "[agent]\ninterval = \"10s\"\n[[inputs.cpu]]\n[[inputs.cpu]]\n[[outputs.file]]\n");
  f.dir.write("wc/etc/telegraf.d/mem.conf", "[[inputs.mem]]\n[[outputs.influxdb]]\npassword = \"pw\"\n");
  // The local directory sits outside the working copy and is passed as an absolute path.
  f.dir.write("host/telegraf.d/base.conf", "[[inputs.cpu]]\n[[outputs.file]]\n");
  auto run = f.run({"import", "telegraf", "etc", "--local", (f.dir.path() / "host").string(), "--owner", "web",
                    "--selector", "tier=web", "--precedence", "300"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string tail = "; side by side, Telegraf runs both\n";
  // Both duplicate warnings go under telegraf.conf's line, each naming the local file that holds
  // the same plugin.
  EXPECT_EQ(run.out,
            "telegraf.conf \u2192 layers/imported/telegraf.toml (4 instance(s))\n"
            "  warning: inputs.cpu: inputs.cpu is also in the local directory (telegraf.d/base.conf)" + tail +
            "  warning: inputs.cpu.2: inputs.cpu is also in the local directory (telegraf.d/base.conf)" + tail +
            "telegraf.d/mem.conf \u2192 layers/imported/mem.toml (2 instance(s))\n"
            "  warning: telegraf.d/mem.conf: outputs.influxdb[0].password holds a credential in clear text; move it to "
            "a Secret\n");
  // An instance without options is written as `= {}`, while one with options gets its own options
  // table; precedence and selector come from the flags.
  EXPECT_EQ(f.dir.read("wc/layers/imported/mem.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-mem\"\n"
            "owner = \"web\"\n"
            "description = \"Imported from telegraf.d/mem.conf\"\n"
            "\n"
            "[spec]\n"
            "precedence = 300\n"
            "agentKind = \"telegraf\"\n"
            "selector = { matchLabels = { tier = \"web\" } }\n"
            "\n"
            "[spec.instances]\n"
            "\"inputs.mem\" = {}\n"
            "\n"
            "[spec.instances.\"outputs.influxdb\".options]\n"
            "password = \"pw\"\n");
  EXPECT_FALSE(f.written("layers/imported/base.toml"));  // the local directory is only compared

  // With a single file as PATH the source is its bare name, "mem.conf", and `--prefix` moves the
  // layer to layers/t; JSON keys come out in alphabetical order.
  auto json = f.run({"-o", "json", "import", "telegraf", "etc/telegraf.d/mem.conf", "--prefix", "layers/t"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"files\": [],\n"
            "      \"instances\": [\n"
            "        \"inputs.mem\",\n"
            "        \"outputs.influxdb\"\n"
            "      ],\n"
            "      \"path\": \"layers/t/mem.toml\",\n"
            "      \"secrets\": [],\n"
            "      \"source\": \"mem.conf\",\n"
            "      \"warnings\": [\n"
            "        \"mem.conf: outputs.influxdb[0].password holds a credential in clear text; move it to a Secret\"\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(ImportTelegraf, NothingWrittenOnError) {
  Fixture f;
  f.dir.write("wc/etc/a.conf", "[[inputs.cpu]]\n");
  f.dir.write("wc/etc/b.conf", "# nothing\n");
  // The unclosed "[x" is what makes the local directory fail, at column 3.
  f.dir.write("wc/local/x.conf", "[x\n");
  // notes holds no *.conf file at all.
  f.dir.write("wc/notes/readme.txt", "no configuration here\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // Importer failures exit 1, while a bad option such as `--prefix` is a usage error and exits 2.
  const Case cases[] = {
      {{"import", "telegraf", "etc"}, 1, "error: b.conf: no plugins, [agent] or [global_tags]\n"},
      // The local directory's errors name it.
      {{"import", "telegraf", "etc/a.conf", "--local", "local"}, 1,
       "error: --local " + (f.wc() / "local").string() + ": x.conf: not valid TOML at line 1, column 3: "},
      {{"import", "telegraf", "etc/a.conf", "--local", "none"}, 1,
       "error: --local " + (f.wc() / "none").string() + ": reading " + (f.wc() / "none").string() +
           ": No such file or directory (os error 2)\n"},
      {{"import", "telegraf", "nothing"}, 1,
       "error: reading " + (f.wc() / "nothing").string() + ": No such file or directory (os error 2)\n"},
      {{"import", "telegraf", "nosuch.conf"}, 1,
       "error: reading " + (f.wc() / "nosuch.conf").string() + ": No such file or directory (os error 2)\n"},
      {{"import", "telegraf", "notes"}, 1, "error: no *.conf files in " + (f.wc() / "notes").string() + "\n"},
      {{"import", "telegraf", "etc/a.conf", "--prefix", "../out"}, 2, "error: --prefix \"../out\": expected"},
  };
  // starts_with is used because some messages end with parser detail or a long "expected" text.
  for (const auto& c : cases) {
    auto run = f.run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(f.written("layers"));
}

// Four levels: one keyed by the node's certname, one interpolating ::datacenter, a uri level the
// importer skips with a warning, and a plain common file.
constexpr std::string_view kHierarchy = R"(version: 5
hierarchy:
  - name: Nodes
    path: nodes/%{trusted.certname}.yaml
  - name: Datacenter
    path: dc/%{::datacenter}.yaml
  - name: Remote
    uri: http://x
  - name: Common
    path: common.yaml
)";

TEST(ImportHiera, WritesLayersWithHierarchyWarningsUnderTheFirst) {
  Fixture f;
  f.dir.write("puppet/hiera.yaml", kHierarchy);
  // telegraf::ensure is a key the importer does not know, so it yields a warning instead of a
  // setting.
  f.dir.write("puppet/data/nodes/web01.yaml", "telegraf::inputs: {cpu: {percpu: yes}}\ntelegraf::ensure: present\n");
  f.dir.write("puppet/data/dc/eu1.yaml", "telegraf::inputs: {mem: }\n");
  f.dir.write("puppet/data/common.yaml", "telegraf::inputs: {disk: {}}\ntelegraf::interval: 10s\n");
  // ::datacenter is given three times: the first is trimmed of its spaces, and the last, "dc",
  // replaces the others. Its value becomes the selector label key dc=eu1.
  auto run = f.run({"import", "hiera", (f.dir.path() / "puppet").string(), "--fact", " ::datacenter = dc ", "--fact",
                    "::datacenter=x", "--fact", "::datacenter=dc", "--owner", "ops"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The hierarchy warnings follow the first layer's own. Layer paths use the level name, so
  // dc/eu1.yaml lands under hiera/datacenter.
  EXPECT_EQ(run.out,
            "data/nodes/web01.yaml \u2192 layers/hiera/nodes/web01.toml (1 instance(s))\n"
            "  warning: telegraf::ensure is not a Telegraf setting the import knows; not imported\n"
            "  warning: level Remote: only yaml_data with path, paths, glob or globs is imported; skipped\n"
            "  warning: telegraf::inputs is set at 3 levels with first-found lookup: in Puppet the most specific one "
            "replaces the others, as layers they add up; remove instances a more specific level drops with ensure = "
            "\"absent\"\n"
            "data/dc/eu1.yaml \u2192 layers/hiera/datacenter/eu1.toml (1 instance(s))\n"
            "data/common.yaml \u2192 layers/hiera/common/common.toml (2 instance(s))\n");
  EXPECT_EQ(f.dir.read("wc/layers/hiera/datacenter/eu1.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"hiera-datacenter-eu1\"\n"
            "owner = \"ops\"\n"
            "description = \"Imported from data/dc/eu1.yaml\"\n"
            "\n"
            "[spec]\n"
            "precedence = 300\n"
            "agentKind = \"telegraf\"\n"
            "selector = { matchLabels = { dc = \"eu1\" } }\n"
            "\n"
            "[spec.instances]\n"
            "\"inputs.mem\" = {}\n");
  // The node level ranks above the datacenter level's 300.
  EXPECT_TRUE(f.dir.read("wc/layers/hiera/nodes/web01.toml").find("precedence = 400\n") != std::string::npos);
  // The certname level selects by host.name.
  EXPECT_TRUE(f.dir.read("wc/layers/hiera/nodes/web01.toml").find("host.name") != std::string::npos);
}

TEST(ImportHiera, FactsPrefixAndErrorsWriteNothing) {
  Fixture f;
  f.dir.write("wc/puppet/hiera.yaml", kHierarchy);
  // A null telegraf::inputs does not count as setting it, which gives the last case's error.
  f.dir.write("wc/puppet/data/common.yaml", "telegraf::inputs: ~\n");
  // Any version but 5 is refused.
  f.dir.write("wc/bad/hiera.yaml", "version: 4\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // The tab in "x\ty" is shown escaped in the error.
  const Case cases[] = {
      {{"import", "hiera", "puppet", "--fact", "dc"}, 2, "error: --fact dc: expected VAR=LABEL\n"},
      {{"import", "hiera", "puppet", "--fact", "a=b", "--fact", "x\ty"}, 2, "error: --fact x\\ty: expected VAR=LABEL\n"},
      {{"import", "hiera", "puppet", "--prefix", "/abs"}, 2, "error: --prefix \"/abs\": expected"},
      {{"import", "hiera", "missing"}, 1, "error: reading " + (f.wc() / "missing/hiera.yaml").string() + ": "},
      {{"import", "hiera", "bad"}, 1, "error: hiera.yaml: only Hiera 5 hierarchies are imported\n"},
      {{"import", "hiera", "puppet"}, 1,
       "error: no data file of " + (f.wc() / "puppet/hiera.yaml").string() + " sets telegraf::*\n"},
  };
  for (const auto& c : cases) {
    auto run = f.run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Outside a working copy nothing else is looked at, --fact included.
  auto outside = f.run({"import", "hiera", "puppet", "--fact", "dc"}, f.dir.path());
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "error: not in a working copy (run `corvctl spec pull` first)\n");
  // A layer that fails after others were made: nothing is written.
  f.dir.write("wc/puppet/data/common.yaml", "telegraf::inputs: {cpu: {}}\n");
  // common.yaml now imports cleanly, but this value fails when rendered as TOML. The failure comes
  // after another layer was already built, yet nothing is written.
  f.dir.write("wc/puppet/data/dc/eu1.yaml", "telegraf::inputs: {cpu: {x: 18446744073709551615}}\n");
  auto late = f.run({"import", "hiera", "puppet", "--fact", "::datacenter=dc"});
  EXPECT_EQ(late.exit_code, 1);
  EXPECT_EQ(late.err, "error: not representable as TOML: u64 value was too large\n");
  EXPECT_FALSE(f.written("layers"));
}

TEST(ImportHiera, FactOptions) {
  // "::dc" repeats and the later "datacenter" wins; "a==b" splits at its first "="; " role = tier
  // " is trimmed on both sides.
  auto facts = parse_fact_options({"::dc=dc", " role = tier ", "a==b", "::dc=datacenter", "empty="});
  ASSERT_TRUE(facts) << facts.error().full();
  EXPECT_EQ(*facts, (telegraf::Facts{{"::dc", "datacenter"}, {"a", "=b"}, {"empty", ""}, {"role", "tier"}}));
  // One bad value fails the whole parse even after a good one.
  auto bad = parse_fact_options({"a=b", "dc"});
  ASSERT_FALSE(bad);
  // A usage error is what makes the CLI exit 2 for a bad `--fact`.
  EXPECT_TRUE(core::is_usage_error(bad.error()));
  EXPECT_EQ(bad.error().full(), "--fact dc: expected VAR=LABEL");
}

}  // namespace import_telegraf_test
}  // namespace cv::commands
