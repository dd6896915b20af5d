/*
 * Runs check_spec_file end to end on generated TOML documents. findings_of reduces each finding to
 * "code | message | location" after asserting the fields every local finding shares. document
 * builds a minimal header around a given spec body. The tests cover stage order, canonical
 * stability, the canonical size limit, sorting, quoting, and the lint rules for names, owners,
 * directories, labels, layers and routes.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cv-spec/spec_file.hpp"

namespace cv::spec {
namespace spec_file_check_test {

// One finding as "code | message | location" ("-" for no location), after
// checking what every local finding shares.
std::vector<std::string> findings_of(std::string_view path, std::string_view text) {
  // A passing file yields no lines, so Lines{} in a table row means "passes".
  auto checked = check_spec_file(path, text);
  if (checked) return {};
  std::vector<std::string> out;
  for (const Diagnostic& d : checked.error()) {
    // Every finding from a local check is a syntax-level error tied to the file, with no host,
    // agent or artifact context.
    EXPECT_EQ(d.level, Level::syntax);
    EXPECT_EQ(d.severity, Severity::error);
    EXPECT_EQ(d.file, std::string(path));
    EXPECT_FALSE(d.host || d.agent_kind || d.agent_version || d.artifact_hash);
    // A finding's path must be either absent or non-empty; "-" in the output stands for absent.
    EXPECT_NE(d.path, std::string()) << "a missing location is absent, not empty";
    // Only parse failures carry a line number.
    if (d.code != "spec.syntax") {
      EXPECT_FALSE(d.line);
    }
    out.push_back(fmt::format("{} | {} | {}", d.code, d.message, d.path.value_or("-")));
  }
  return out;
}

// Extra metadata is inserted after owner and before [spec], so it can add a [metadata.labels]
// table.
std::string document(std::string_view kind, std::string_view spec, std::string_view name = "web",
                     std::string_view owner = "ops", std::string_view extra_metadata = "") {
  return fmt::format("apiVersion = \"v1\"\nkind = \"{}\"\n\n[metadata]\nname = \"{}\"\nowner = \"{}\"\n{}\n[spec]\n{}",
                     kind, name, owner, extra_metadata, spec);
}

// The smallest valid Layer body for each agent kind. The tests append instances or tags after it.
const std::string telegraf_layer = "precedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";
const std::string elastic_layer = "precedence = 10\nagentKind = \"elastic-agent\"\nselector = {}\n";

using Lines = std::vector<std::string>;

// Each failing stage hides everything a later stage would report.
TEST(CheckSpecFile, StagesStopAtTheFirstFailure) {
  // A bad path is the only finding, whatever the text.
  EXPECT_EQ(findings_of("/layers/a.toml", "= = ="), Lines{R"(spec.invalid_path | invalid spec path "/layers/a.toml" | -)"});
  EXPECT_EQ(findings_of("layers/a\tb.toml", ""), Lines{R"(spec.invalid_path | invalid spec path "layers/a\tb.toml" | -)"});

  // One byte past the 1,048,576-byte limit. The text is all comment characters, so size is the
  // only fault.
  auto big = check_spec_file("layers/a.toml", std::string(1048577, '#'));
  ASSERT_FALSE(big);
  ASSERT_EQ(big.error().size(), 1u);
  EXPECT_EQ(big.error()[0].code, "spec.syntax");
  EXPECT_EQ(big.error()[0].message, "file is 1048577 bytes, the limit is 1048576");
  EXPECT_EQ(big.error()[0].line, std::nullopt);

  auto syntax = check_spec_file("layers/a.toml", "apiVersion = \"v1\"\nkind = \"Layer\"\nname = = 3\n");
  ASSERT_FALSE(syntax);
  ASSERT_EQ(syntax.error().size(), 1u);
  EXPECT_EQ(syntax.error()[0].code, "spec.syntax");
  EXPECT_EQ(syntax.error()[0].line, 3u);
  EXPECT_EQ(syntax.error()[0].path, std::nullopt);

  // The document reader fails before the lint: no finding about the bad
  // owner or the directory.
  EXPECT_EQ(findings_of("routes/a.toml", "apiVersion = \"v1\"\nkind = \"Layer\"\n[spec]\nprecedence = 1\n"),
            Lines{"spec.schema | missing [metadata] | -"});
  // The owner "Ops" would be a lint finding, but the missing selector fails the document read
  // first.
  EXPECT_EQ(findings_of("layers/a.toml", document("Layer", "precedence = 1\nagentKind = \"telegraf\"\n", "web", "Ops")),
            Lines{"spec.schema | spec: missing selector (use selector = {} for every host) | -"});
}

// Source comments survive canonicalization, and canonicalizing is idempotent.
TEST(CheckSpecFile, PassingFileIsCanonicalAndStable) {
  const std::string text =
      "# the web layer\napiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nowner = \"ops\"\nname = \"web\"\n"
      "[spec]\nagentKind = \"telegraf\"\nprecedence = 10\nselector = {}\n"
      "[spec.instances.\"inputs.cpu\".options]\npercpu = true  # per core\n";
  auto file = check_spec_file("layers/web.toml", text);
  // On failure, prints the first finding to show why the file was refused.
  ASSERT_TRUE(file) << findings_of("layers/web.toml", text)[0];
  EXPECT_EQ(file->path, "layers/web.toml");
  EXPECT_EQ(file->document.kind, core::SpecKind::Layer);
  EXPECT_EQ(file->document.metadata.name, "web");
  EXPECT_NE(file->canonical.find("# the web layer"), std::string::npos) << file->canonical;
  EXPECT_NE(file->canonical.find("# per core"), std::string::npos) << file->canonical;
  EXPECT_EQ(canonicalize_spec_file("layers/web.toml", text), file->canonical);
  // The canonical text passes again and is its own canonical form.
  EXPECT_EQ(canonicalize_spec_file("layers/web.toml", file->canonical), file->canonical);

  // Bad name "Web" and bad owner "-ops": canonicalize must fail with the same findings as check.
  auto bad = canonicalize_spec_file("layers/web.toml", document("Layer", telegraf_layer, "Web", "-ops"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), check_spec_file("layers/web.toml", document("Layer", telegraf_layer, "Web", "-ops")).error());
}

// A Layer whose one option key, `key_bytes` long, holds `tables` sub-tables:
// the source names the key once, the canonical text in every header.
std::string long_key_layer(std::size_t key_bytes, int tables) {
  // The key is written once in the source, but the canonical text repeats it in each sub-table
  // header. Source size grows by the key length, while canonical size grows by roughly the key
  // length times the number of tables.
  std::string spec = telegraf_layer + "\n[spec.instances.\"inputs.cpu\".options.\"" + std::string(key_bytes, 'k') + "\"]\n";
  // Each sub-table holds a table, so none is written inline.
  for (int i = 0; i < tables; ++i) spec += fmt::format("s{}.a = {{}}\n", i);
  return document("Layer", spec);
}

// A Layer with one option holding `count` floats 1e300, each 303 bytes in
// canonical form.
std::string float_layer(int count) {
  std::string values;
  // Each "1e300" costs 5 to 7 source bytes but 303 canonical bytes. So 4,000 of them give about
  // 1,212,000 canonical bytes, over 1,048,576, and 3,000 give about 909,000, under it.
  for (int i = 0; i < count; ++i) values += i ? ", 1e300" : "1e300";
  return document("Layer", telegraf_layer + "\n[spec.instances.\"inputs.cpu\".options]\nx = [" + values + "]\n");
}

// The finding is triggered by canonical size alone; every source text stays under the file limit.
TEST(CheckSpecFile, ACanonicalTextPastTheSpecFileLimitIsAFinding) {
  const std::string too_large =
      "spec.canonical_too_large | the canonical form of this file would be longer than 1048576 bytes, the limit of "
      "a spec file | -";
  struct Case {
    const char* name;
    std::string text;
    Lines want;
  };
  // Each pair straddles the limit. A 100,000-byte key in 5 headers is about 500,000 bytes and
  // passes, while 4,900 headers of a 940,000-byte key far exceed it.
  const Case cases[] = {
      // 998 KB whose canonical text would take 4.4 GB.
      {"4,900 headers of a long key", long_key_layer(940'000, 4'900), {too_large}},
      {"a few headers of a long key", long_key_layer(100'000, 5), {}},
      // Positional floats are long: 28 KB whose canonical text passes 1 MiB.
      {"4,000 long floats", float_layer(4'000), {too_large}},
      {"3,000 long floats", float_layer(3'000), {}},
  };
  for (const auto& c : cases) {
    // Guards that the input itself is under the limit, so any failure comes from the canonical
    // form.
    ASSERT_LT(c.text.size(), 1048576u) << c.name;
    EXPECT_EQ(findings_of("layers/big.toml", c.text), c.want) << c.name;
  }
}

// Both cases also check that sorting is by message, not by code or location.
TEST(CheckSpecFile, FindingsSortByMessageBytesAndKeepTheirOrderWhenEqual) {
  // Name and owner both invalid: "invalid ..." sorts before "owner ...",
  // though the checks made them the other way round with the directory.
  EXPECT_EQ(findings_of("routes/web.toml", document("Layer", telegraf_layer, "Web", "Ops")),
            (Lines{"spec.wrong_directory | a Layer must live under layers/ | -",
                   R"(spec.invalid_name | invalid Layer name "Web" | metadata.name)",
                   R"(spec.invalid_owner | owner "Ops" is not a team slug | metadata.owner)"}));
  // Equal messages keep the order of the instances (ascending keys).
  const std::string raw = telegraf_layer +
                          "[spec.instances.\"settings.agent.b\"]\nraw = \"x\"\n"
                          "[spec.instances.\"settings.agent\"]\nraw = \"x\"\n"
                          "[spec.instances.\"settings.agent.a\"]\nraw = \"x\"\n";
  // The source declares the instances in the order b, base, a. The findings come in ascending key
  // order, because identical messages keep the lint's own order.
  EXPECT_EQ(findings_of("layers/web.toml", document("Layer", raw)),
            (Lines{R"(spec.raw_settings | settings instances cannot be raw | spec.instances."settings.agent")",
                   R"(spec.raw_settings | settings instances cannot be raw | spec.instances."settings.agent.a")",
                   R"(spec.raw_settings | settings instances cannot be raw | spec.instances."settings.agent.b")"}));
}

// The expected message shows how quote_text escapes each of these characters.
TEST(CheckSpecFile, QuotedValuesInMessages) {
  // A quote, a backslash, a tab, NUL, U+0085 and a combining acute accent.
  EXPECT_EQ(findings_of("layers/web.toml",
                        document("Layer", telegraf_layer, R"(a\"b\\c\td\u0000e\u0085f\u0301)")),
            Lines{R"(spec.invalid_name | invalid Layer name "a\"b\\c\td\0e\u{85}f\u{301}" | metadata.name)"});
}

// Each row is a path, a document and its exact findings. An empty list means the file passes.
TEST(LintCommon, NamesOwnersDirectoriesAndLabels) {
  struct Row {
    std::string path;
    std::string text;
    Lines findings;
  };
  const std::string route = "agentKind = \"telegraf\"\n[spec.output]\nplugin = \"outputs.file\"\n";
  // 1 + 251 + 1 = 253 characters, the longest name that passes; the next row adds one character to
  // reach 254 and fails.
  const std::string n253 = "a" + std::string(251, '.') + "b";
  // Owners: 62 'o' followed by '-' (63 characters) passes and 64 'o' fails. Empty, a leading '-'
  // and capitals also fail. Labels: 256 'v' passes and 257 fails. "wide" is 256 two-byte
  // characters (512 bytes) and passes, so the label limit counts characters, not bytes. Keys sort
  // with capitals first, so the findings go B, "a b", longer, z.
  const std::vector<Row> rows = {
      {"layers/web.toml", document("Layer", telegraf_layer), {}},
      {"layers/web.toml", document("Layer", telegraf_layer, "Web_1"),
       {R"(spec.invalid_name | invalid Layer name "Web_1" | metadata.name)"}},
      {"layers/web.toml", document("Layer", telegraf_layer, n253), {}},
      {"layers/web.toml", document("Layer", telegraf_layer, n253 + "c"),
       {fmt::format(R"(spec.invalid_name | invalid Layer name "{}c" | metadata.name)", n253)}},
      {"layers/web.toml", document("Layer", telegraf_layer, "-web"),
       {R"(spec.invalid_name | invalid Layer name "-web" | metadata.name)"}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web."),
       {R"(spec.invalid_name | invalid Layer name "web." | metadata.name)"}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web", std::string(62, 'o') + "-"), {}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web", std::string(64, 'o')),
       {fmt::format(R"(spec.invalid_owner | owner "{}" is not a team slug | metadata.owner)", std::string(64, 'o'))}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web", ""),
       {R"(spec.invalid_owner | owner "" is not a team slug | metadata.owner)"}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web", "-ops"),
       {R"(spec.invalid_owner | owner "-ops" is not a team slug | metadata.owner)"}},
      {"layers/web.toml", document("Layer", telegraf_layer, "web", "oPs"),
       {R"(spec.invalid_owner | owner "oPs" is not a team slug | metadata.owner)"}},
      // Secret names take capitals and "_"; Secrets and approval policies get
      // the common checks only.
      {"secrets/db.toml", document("Secret", "grant = {}\n", "DB_PASSWORD_2"), {}},
      {"secrets/db.toml", document("Secret", "grant = {}\n", "db-password"),
       {R"(spec.invalid_name | invalid Secret name "db-password" | metadata.name)"}},
      {"policies/approval/p.toml", document("ApprovalPolicy", "anyHost = {}\n"), {}},
      {"policies/rollout/p.toml", document("ApprovalPolicy", "anyHost = {}\n"),
       {"spec.wrong_directory | a ApprovalPolicy must live under policies/approval/ | -"}},
      // Directories: deeper ones pass; a bare file name is judged here.
      {"layers/web.toml", document("Route", route), {"spec.wrong_directory | a Route must live under routes/ | -"}},
      {"routes/eu/west/web.toml", document("Route", route), {}},
      {"web.toml", document("Template", "agentKind = \"telegraf\"\n[spec.instances.\"inputs.cpu\"]\n"),
       {"spec.wrong_directory | a Template must live under templates/ | -"}},
      {"layerss/web.toml", document("Layer", telegraf_layer), {"spec.wrong_directory | a Layer must live under layers/ | -"}},
      // Labels: one finding per bad label, in key order, all at metadata.labels.
      {"layers/web.toml",
       document("Layer", telegraf_layer, "web", "ops",
                "[metadata.labels]\nok = \"a\"\nz = \"line\\nbreak\"\nB = \"x\"\n\"a b\" = \"\"\n"
                "long = \"" + std::string(256, 'v') + "\"\nlonger = \"" + std::string(257, 'v') + "\"\n"
                "wide = \"" + [] { std::string s; for (int i = 0; i < 256; ++i) s += "\xc3\xa9"; return s; }() + "\"\n"
                "empty = \"\"\n"),
       {R"(spec.invalid_label | invalid label "B" | metadata.labels)",
        R"(spec.invalid_label | invalid label "a b" | metadata.labels)",
        R"(spec.invalid_label | invalid label "longer" | metadata.labels)",
        R"(spec.invalid_label | invalid label "z" | metadata.labels)"}},
  };
  // The row text is printed on failure to identify the case.
  for (const Row& row : rows) EXPECT_EQ(findings_of(row.path, row.text), row.findings) << row.text;
}

// Raw instances are refused only for settings keys. Elastic options.type is checked only on input
// instances that are not ensure = "absent". "settings.global" gets two findings, ordered by
// message ("instance key…" before "settings…").
TEST(LintLayer, InstancesAndTags) {
  struct Row {
    std::string spec;
    Lines findings;
  };
  // The elastic rows show a missing type, an empty streams list and settings keys all passing,
  // while type = 5 on an input fails.
  const std::vector<Row> rows = {
      {telegraf_layer + "[spec.instances.\"settings.agent\".options]\ninterval = \"10s\"\n", {}},
      {telegraf_layer + "[spec.instances.\"settings.agent\"]\nraw = \"[agent]\"\n",
       {R"(spec.raw_settings | settings instances cannot be raw | spec.instances."settings.agent")"}},
      {telegraf_layer + "[spec.instances.\"inputs.cpu\"]\nraw = \"[[inputs.cpu]]\"\n", {}},
      // A bad key that is also raw settings: two findings at one location.
      {telegraf_layer + "[spec.instances.\"settings.global\"]\nraw = \"x\"\n",
       {R"(spec.instance_key | instance key "settings.global": settings keys are settings.agent[.<part>] | spec.instances."settings.global")",
        R"(spec.raw_settings | settings instances cannot be raw | spec.instances."settings.global")"}},
      {elastic_layer + "[spec.instances.\"inputs.sys\".options]\ntype = 5\n",
       {R"(elastic.input_type | options.type must be a string | spec.instances."inputs.sys")"}},
      {elastic_layer + "[spec.instances.\"inputs.sys\".options]\ntype = \"system/metrics\"\n", {}},
      {elastic_layer + "[spec.instances.\"inputs.sys\".options]\nstreams = []\n", {}},
      {elastic_layer + "[spec.instances.\"inputs.sys\"]\nensure = \"absent\"\noptions = {type = 5}\n", {}},
      {elastic_layer + "[spec.instances.\"settings.agent.logging\".options]\ntype = 5\n", {}},
      {telegraf_layer + "tags = {\"\" = \"x\", env = \"prod\"}\n", {"spec.invalid_tag | empty tag key | spec.tags"}},
  };
  // Every row is checked as a Layer at layers/web.toml, so no directory finding can appear.
  for (const Row& row : rows) EXPECT_EQ(findings_of("layers/web.toml", document("Layer", row.spec)), row.findings) << row.spec;
}

// Telegraf, vector and logstash routes need plugin = "<section>.<name>" with a lowercase name of
// letters, digits and '_', plus optional options and no other key. Elastic-agent routes need a
// string type instead.
TEST(LintRoute, OutputTables) {
  struct Row {
    std::string kind;
    std::string output;  // the body of [spec.output]
    bool passes;
  };
  const std::vector<Row> rows = {
      {"telegraf", "plugin = \"outputs.influxdb_v2\"\noptions = {urls = [\"x\"]}\n", true},
      {"telegraf", "plugin = \"outputs.file\"\n", true},
      {"telegraf", "options = 3\nplugin = \"outputs.a_1\"\n", true},
      {"telegraf", "plugin = \"outputs.\"\n", false},
      {"telegraf", "plugin = \"outputs.Influx\"\n", false},
      {"telegraf", "plugin = \"outputs.influx-db\"\n", false},
      {"telegraf", "plugin = \"sinks.file\"\n", false},
      {"telegraf", "plugin = \"outputsx.file\"\n", false},
      {"telegraf", "plugin = 5\n", false},
      {"telegraf", "options = {}\n", false},
      {"telegraf", "", false},
      {"telegraf", "plugin = \"outputs.file\"\nname = \"x\"\n", false},
      {"vector", "plugin = \"sinks.s3\"\n", true},
      {"vector", "plugin = \"outputs.s3\"\n", false},
      {"logstash", "plugin = \"output.elasticsearch\"\n", true},
      {"logstash", "plugin = \"outputs.elasticsearch\"\n", false},
      {"elastic-agent", "type = \"elasticsearch\"\nhosts = [\"h\"]\n", true},
      {"elastic-agent", "hosts = [\"h\"]\n", false},
      {"elastic-agent", "type = 1\n", false},
  };
  // elastic-agent has no entry; its failing rows take the other message before this map is read.
  const std::map<std::string, std::string> sections = {{"telegraf", "outputs"}, {"vector", "sinks"}, {"logstash", "output"}};
  for (const Row& row : rows) {
    const std::string spec = fmt::format("agentKind = \"{}\"\n[spec.output]\n{}", row.kind, row.output);
    Lines expected;
    // Each failing row expects exactly one invalid_route finding at spec.output, with wording
    // chosen by agent kind.
    if (!row.passes && row.kind == "elastic-agent")
      expected.push_back("spec.invalid_route | an elastic-agent route's output needs a type | spec.output");
    else if (!row.passes)
      expected.push_back(fmt::format(
          "spec.invalid_route | a {} route's output is {{ plugin = \"{}.<plugin>\", options = {{ \u2026 }} }} | spec.output",
          row.kind, sections.at(row.kind)));
    // Route documents live under routes/, so only the output rule can fail.
    EXPECT_EQ(findings_of("routes/out.toml", document("Route", spec)), expected) << spec;
  }
}

}  // namespace spec_file_check_test
}  // namespace cv::spec
