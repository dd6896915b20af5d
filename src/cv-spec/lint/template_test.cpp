// The template checks and the layer use and tag checks, which share the tag rules.
#include "cv-spec/lint/template.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cv-spec/document.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/spec_file.hpp"

namespace lint_template_test {

using namespace cv::spec;

// (code, message, path) of one finding.
using Finding = std::tuple<std::string, std::string, std::string>;

// Tests the template checks and the layer-use checks by feeding spec text through the spec loader
// and document reader. findings_of wraps a [spec] table in a minimal document header, dispatches
// on the body kind to validate_template or validate_uses, asserts what every diagnostic shares,
// and returns (code, message, path) tuples. run compares each Case's tuples with its expected
// list, count and order included. The telegraf, vector and cpu fragments and the layer helpers
// build the spec tables. Two tests go through check_spec_file instead, where findings arrive
// sorted by message together with the common checks.
struct Case {
  // Printed on a mismatch so the failing case can be found.
  const char* name;
  std::string spec;  // the [spec] table and what follows it
  // Compared as a whole, so extra, missing or reordered findings all fail the case.
  std::vector<Finding> expected;
};

// The findings of the template or layer-use check on a document of the kind
// holding this spec table, after checking what every finding shares.
std::vector<Finding> findings_of(std::string_view kind, const std::string& spec) {
  // The header fixes the document name "t" and owner "ops"; spec comes last, so its [spec] table
  // and subtables follow [metadata].
  const std::string text =
      fmt::format("apiVersion = \"v1\"\nkind = \"{}\"\n[metadata]\nname = \"t\"\nowner = \"ops\"\n{}", kind, spec);
  auto value = load_spec_text(text);
  // A load failure is reported with the text and the function returns no findings, so the case
  // fails on comparison instead of crashing.
  EXPECT_TRUE(value) << text;
  if (!value) return {};
  auto document = read_spec_document(*value);
  // error() is only called on failure; the ternary keeps it from being read on a successful
  // result.
  EXPECT_TRUE(document) << (document ? "" : document.error().message()) << "\n" << text;
  if (!document) return {};
  std::vector<Diagnostic> findings;
  // Every finding is tagged with this file name, which the loop below checks.
  Findings into("some/t.toml", findings);
  // Anything that is not a Template is read as a Layer; std::get throws std::bad_variant_access
  // for any other body.
  if (const auto* body = std::get_if<Template>(&document->body))
    validate_template(into, *body);
  else
    validate_uses(into, std::get<Layer>(document->body));
  std::vector<Finding> out;
  for (const auto& d : findings) {
    // These checks work on the parsed document only, so every finding is a syntax-level error with
    // no line, host, agent or artifact data.
    EXPECT_EQ(d.level, Level::syntax);
    EXPECT_EQ(d.severity, Severity::error);
    EXPECT_EQ(d.file, "some/t.toml");
    EXPECT_FALSE(d.line || d.host || d.agent_kind || d.agent_version || d.artifact_hash);
    out.emplace_back(d.code, d.message, d.path.value_or("<none>"));
  }
  return out;
}

std::vector<Finding> check(const std::string& spec) { return findings_of("Template", spec); }
std::vector<Finding> check_layer(const std::string& spec) { return findings_of("Layer", spec); }

// Template cases use the default; the use tests pass check_layer.
void run(const std::vector<Case>& cases, std::vector<Finding> (*check_spec)(const std::string&) = check) {
  // The case name and spec text are streamed only when the comparison fails.
  for (const auto& c : cases) EXPECT_EQ(check_spec(c.spec), c.expected) << c.name << "\n" << c.spec;
}

// Keys such as useTag must be appended right after this fragment and before any subtable such as
// cpu, or TOML would place them in that subtable.
const std::string telegraf = "[spec]\nagentKind = \"telegraf\"\n";
const std::string vector = "[spec]\nagentKind = \"vector\"\n";
// The quoted key keeps "inputs.cpu" as one instance key instead of nested tables.
const std::string cpu = "[spec.instances.\"inputs.cpu\"]\n";

// A template using alert and list parameters, allowed values, a tagged forEach with each and param
// references, an untagged instance, and both an expr and an absent alert gives no findings; for =
// "0" is accepted as a duration.
TEST(TemplateCheck, AcceptsAWholeTemplate) {
  // The tagged forEach tag "target" differs from useTag "check", so neither the tag check nor the
  // agreement check fires.
  EXPECT_EQ(check(telegraf +
                  "useTag = \"check\"\n"
                  "[spec.params.maxLoad]\ntype = \"number\"\nalert = true\ndefault = 4.5\n"
                  "[spec.params.hosts]\ntype = \"list\"\n"
                  "[spec.params.mode]\ntype = \"string\"\nvalues = [\"a\", \"b\"]\ndefault = \"a\"\n"
                  "[spec.instances.\"inputs.ping.main\"]\nforEach = { param = \"hosts\", tag = \"target\" }\n"
                  "options = { urls = [{ each = true }], mode = { param = \"mode\" } }\n"
                  "[spec.instances.\"inputs.cpu\"]\n"
                  "[spec.alerts.HighLoad]\nexpr = \"system_load1 > $param.maxLoad\"\nwindow = \"5m\"\nfor = \"1m\"\n"
                  "labels = { severity = \"page\" }\n"
                  "[spec.alerts.NoUptime]\nabsent = \"system_uptime\"\nwindow = \"5m\"\nfor = \"0\"\n"),
            std::vector<Finding>{});
}

TEST(TemplateCheck, Parameters) {
  // One byte over the 63-byte limit; the 63-byte name of 'b's in the first case passes.
  const std::string long_name(64, 'a');
  // The cases show the default's value finding before the required one, values rejected on a
  // duration, a string alert parameter named applied in a vector template giving type, agent and
  // marker findings in that order, and a non-alert parameter claiming no marker field.
  run({
      {"63 letters pass, 64 do not",
       telegraf + cpu + "[spec.params." + std::string(63, 'b') + "]\ntype = \"string\"\n[spec.params." + long_name +
           "]\ntype = \"string\"\n",
       {{"template.param_name", fmt::format("parameter name \"{}\" must match [A-Za-z][A-Za-z0-9_]*", long_name),
         "spec.params." + long_name}}},
      {"names start with a letter and hold word characters only",
       telegraf + cpu + "[spec.params._x]\ntype = \"string\"\n[spec.params.\"a-b\"]\ntype = \"string\"\n",
       {{"template.param_name", "parameter name \"_x\" must match [A-Za-z][A-Za-z0-9_]*", "spec.params._x"},
        {"template.param_name", "parameter name \"a-b\" must match [A-Za-z][A-Za-z0-9_]*", "spec.params.a-b"}}},
      {"a required parameter whose default is of the wrong type: the value first",
       telegraf + cpu + "[spec.params.n]\ntype = \"integer\"\nrequired = true\ndefault = \"x\"\n",
       {{"template.param_default", "default of n: expected a integer", "spec.params.n"},
        {"template.param_default", "parameter n is required and has a default", "spec.params.n"}}},
      {"defaults outside the values",
       telegraf + cpu + "[spec.params.m]\ntype = \"string\"\nvalues = [\"a\", \"b\"]\ndefault = \"c\"\n",
       {{"template.param_default", "default of m: \"c\" is not one of a, b", "spec.params.m"}}},
      {"values are for strings, even where a duration checks them",
       telegraf + cpu + "[spec.params.d]\ntype = \"duration\"\nvalues = [\"1m\"]\ndefault = \"1m\"\n",
       {{"template.param_values", "values are for string parameters (d)", "spec.params.d"}}},
      {"a string alert parameter in a vector template on a taken marker field: all three",
       vector + "[spec.instances.\"sources.file.main\"]\n[spec.params.applied]\ntype = \"string\"\nalert = true\n",
       {{"template.alert_param", "alert parameter applied must be an integer or number", "spec.params.applied"},
        {"template.alerts_telegraf", "alert parameters are for telegraf templates", "spec.params.applied"},
        {"template.alert_param", "alert parameter applied repeats or reserves a marker field", "spec.params.applied"}}},
      {"maxLoad claims max_load first; Applied is the marker",
       telegraf + cpu +
           "[spec.params.maxLoad]\ntype = \"number\"\nalert = true\n"
           "[spec.params.max_load]\ntype = \"integer\"\nalert = true\n"
           "[spec.params.Applied]\ntype = \"integer\"\nalert = true\n"
           "[spec.params.other]\ntype = \"integer\"\nalert = false\n",
       {{"template.alert_param", "alert parameter Applied repeats or reserves a marker field", "spec.params.Applied"},
        {"template.alert_param", "alert parameter max_load repeats or reserves a marker field",
         "spec.params.max_load"}}},
  });
}

TEST(TemplateCheck, Instances) {
  // A list parameter that forEach entries may name.
  const std::string hosts = "[spec.params.hosts]\ntype = \"list\"\n";
  // Cases cover an empty instance table with the other groups still running, a rejected key hiding
  // its forEach problems, reserved marker names beside the accepted "markers" and "marker2",
  // two-piece vector keys, unknown and non-list forEach parameters, two agreeing tagged pairs plus
  // one disagreeing, tags clashing with useTag, and option references; the reference messages
  // follow the keys a, b, c, not the written order b, a, c.
  run({
      {"no instance: reported, and the other groups still run",
       telegraf + "useTag = \"host\"\n[spec.params.\"9\"]\ntype = \"string\"\n",
       {{"template.param_name", "parameter name \"9\" must match [A-Za-z][A-Za-z0-9_]*", "spec.params.9"},
        {"template.no_instances", "a template needs at least one instance", "spec.instances"},
        {"template.tag", "invalid or reserved useTag \"host\"", "spec.useTag"}}},
      {"a rejected key hides every other problem of its instance",
       telegraf + "[spec.instances.\"inputs.cpu-x\"]\nforEach = { param = \"nope\", tag = \"__x\" }\n",
       {{"spec.instance_key", "instance key \"inputs.cpu-x\" must be <section>.<plugin>[.<name>]",
         "spec.instances.\"inputs.cpu-x\""}}},
      {"settings instances, reserved names and vector names",
       telegraf + "[spec.instances.\"settings.agent\"]\n[spec.instances.\"inputs.cpu.marker-1\"]\n"
                  "[spec.instances.\"inputs.cpu.marker\"]\n[spec.instances.\"inputs.cpu.markers\"]\n"
                  "[spec.instances.\"inputs.cpu.marker2\"]\n",
       {{"template.reserved_name", "inputs.cpu.marker: instance names marker and marker-… are reserved",
         "spec.instances.\"inputs.cpu.marker\""},
        {"template.reserved_name", "inputs.cpu.marker-1: instance names marker and marker-… are reserved",
         "spec.instances.\"inputs.cpu.marker-1\""},
        {"template.settings", "templates hold no settings instances", "spec.instances.\"settings.agent\""}}},
      {"vector and logstash instances have three pieces",
       vector + "[spec.instances.\"sources.file\"]\n[spec.instances.\"settings.global\"]\n",
       {{"template.settings", "templates hold no settings instances", "spec.instances.\"settings.global\""},
        {"template.vector_name",
         "settings.global: vector template instances are named (<section>.<type>.<name>), the name joins the "
         "component id",
         "spec.instances.\"settings.global\""},
        {"template.vector_name",
         "sources.file: vector template instances are named (<section>.<type>.<name>), the name joins the "
         "component id",
         "spec.instances.\"sources.file\""}}},
      {"forEach parameters must exist and be lists",
       telegraf + "[spec.params.n]\ntype = \"integer\"\n"
                  "[spec.instances.\"inputs.a\"]\nforEach = { param = \"n\" }\n"
                  "[spec.instances.\"inputs.b\"]\nforEach = { param = \"m\\\"\" }\n",
       {{"template.for_each", "inputs.a: forEach parameter n is not a list", "spec.instances.\"inputs.a\""},
        {"template.unknown_param", "inputs.b: forEach names no parameter \"m\\\"\"", "spec.instances.\"inputs.b\""}}},
      {"one tagged pair in two instances agrees; a third tag disagrees",
       telegraf + hosts +
           "[spec.instances.\"inputs.a\"]\nforEach = { param = \"hosts\", tag = \"host_name\" }\n"
           "[spec.instances.\"inputs.b\"]\nforEach = { param = \"hosts\", tag = \"host_name\" }\n"
           "[spec.instances.\"inputs.c\"]\nforEach = { param = \"hosts\", tag = \"node\" }\n",
       {{"template.for_each", "every tagged forEach of a template names the same parameter and tag",
         "spec.instances"}}},
      {"a forEach tag equal to useTag, or breaking the name rule",
       telegraf + "useTag = \"check\"\n" + hosts +
           "[spec.instances.\"inputs.a\"]\nforEach = { param = \"hosts\", tag = \"check\" }\n"
           "[spec.instances.\"inputs.b\"]\nforEach = { param = \"hosts\", tag = \"9x\" }\n",
       {{"template.tag", "inputs.a: invalid or reserved forEach tag \"check\"", "spec.instances.\"inputs.a\""},
        {"template.tag", "inputs.b: invalid or reserved forEach tag \"9x\"", "spec.instances.\"inputs.b\""},
        {"template.for_each", "every tagged forEach of a template names the same parameter and tag",
         "spec.instances"}}},
      {"a reserved forEach tag in a vector template, even on an unknown parameter",
       vector + "[spec.instances.\"sources.file.main\"]\nforEach = { param = \"nope\", tag = \"template\" }\n",
       {{"template.unknown_param", "sources.file.main: forEach names no parameter \"nope\"",
         "spec.instances.\"sources.file.main\""},
        {"template.tags_telegraf", "forEach tags are for telegraf templates", "spec.instances.\"sources.file.main\""},
        {"template.tag", "sources.file.main: invalid or reserved forEach tag \"template\"",
         "spec.instances.\"sources.file.main\""}}},
      {"references in the options, in walk order",
       telegraf + cpu +
           "options = { b = [{ param = \"x\" }], a = { each = true }, c = { component = \"inputs.cpu\" } }\n",
       {{"template.reference", "inputs.cpu: { each = true } needs forEach", "spec.instances.\"inputs.cpu\""},
        {"template.reference", "inputs.cpu: no parameter \"x\"", "spec.instances.\"inputs.cpu\""},
        {"template.reference", "inputs.cpu: component references are for vector and logstash templates",
         "spec.instances.\"inputs.cpu\""}}},
  });
}

TEST(TemplateCheck, UseTagAndAlerts) {
  // Valid window and for values shared by the alerts below, so only the part under test can fail.
  const std::string alert = "window = \"5m\"\nfor = \"1m\"\n";
  // Cases cover useTag on a vector template, vector alerts stopped before their bad durations, one
  // useTag finding for several alerts, the either/or rule stopping an alert before its bad window,
  // bad durations and label names still followed by the rule check (the newline value of label ok
  // is not flagged), and placeholders naming a non-alert, a missing and an empty parameter while
  // maxLoad passes.
  run({
      {"useTag on another agent kind, and reserved",
       vector + "useTag = \"template_version\"\n[spec.instances.\"sources.file.main\"]\n",
       {{"template.tags_telegraf", "useTag is for telegraf templates", "spec.useTag"},
        {"template.tag", "invalid or reserved useTag \"template_version\"", "spec.useTag"}}},
      {"alerts on another agent kind are not looked at",
       vector + "[spec.instances.\"sources.file.main\"]\n[spec.alerts.bad]\nwindow = \"x\"\nfor = \"y\"\n",
       {{"template.alerts_telegraf", "alerts are for telegraf templates", "spec.alerts"}}},
      {"alerts without useTag: one finding for all",
       telegraf + cpu + "[spec.alerts.bad]\n" + alert + "[spec.alerts.worse]\nexpr = \"(\"\n" + alert,
       {{"template.use_tag", "a template with alerts sets useTag: its alerts tell the uses apart by it",
         "spec.useTag"}}},
      {"both expr and absent: only that, though the window is bad",
       telegraf + "useTag = \"check\"\n" + cpu +
           "[spec.alerts.Both]\nexpr = \"up\"\nabsent = \"up\"\nwindow = \"5x\"\nfor = \"1m\"\n"
           "[spec.alerts.neither]\nwindow = \"5m\"\nfor = \"1m\"\n",
       {{"template.alert", "alert Both has either expr or absent", "spec.alerts.Both"},
        {"template.alert_name", "alert name \"neither\" must match [A-Z][A-Za-z0-9_]*", "spec.alerts.neither"},
        {"template.alert", "alert neither has either expr or absent", "spec.alerts.neither"}}},
      {"bad durations and labels; the rule is checked all the same",
       telegraf + "useTag = \"check\"\n" + cpu +
           "[spec.alerts.Slow]\nabsent = \"up\"\nwindow = \"5x\"\nfor = \"\"\n"
           "labels = { __x = \"a\", \"a-b\" = \"b\", ok = \"\\n\" }\n",
       {{"spec.invalid_duration", "alert Slow: invalid window \"5x\"", "spec.alerts.Slow.window"},
        {"spec.invalid_duration", "alert Slow: invalid for \"\"", "spec.alerts.Slow.for"},
        {"template.alert_label", "alert Slow: invalid label \"__x\"", "spec.alerts.Slow"},
        {"template.alert_label", "alert Slow: invalid label \"a-b\"", "spec.alerts.Slow"},
        {"template.promql", "alert Slow: bad number or duration syntax: \"5x\"", "spec.alerts.Slow"}}},
      {"placeholders name alert parameters",
       telegraf + "useTag = \"check\"\n" + cpu +
           "[spec.params.limit]\ntype = \"number\"\n[spec.params.maxLoad]\ntype = \"number\"\nalert = true\n"
           "[spec.alerts.High]\nexpr = \"x > $param.limit + $param.maxLoad + $param.nope + $param.\"\n" +
           alert,
       {{"template.alert_param", "alert High: $param.limit is no alert parameter", "spec.alerts.High"},
        {"template.alert_param", "alert High: $param.nope is no alert parameter", "spec.alerts.High"},
        {"template.alert_param", "alert High: $param. is no alert parameter", "spec.alerts.High"}}},
  });
}

// The PromQL verdict is on the whole built rule: a window that is no PromQL
// duration, or "$window" in an absent series, breaks it; the message is the
// parser's, whatever its words.
TEST(TemplateCheck, RuleTextIsCheckedAsBuilt) {
  // A telegraf template with useTag and one instance, so only the alert under test can fail.
  const std::string head = telegraf + "useTag = \"check\"\n" + cpu;
  // A bad window in an expr rule, "$window" inside an absent series, and an unbalanced expression
  // each break the built rule text.
  for (const std::string alert : {"expr = \"up\"\nwindow = \"5x\"\nfor = \"1m\"\n",
                                  "absent = \"rate(x[$window])\"\nwindow = \"5m\"\nfor = \"1m\"\n",
                                  "expr = \"sum(\"\nwindow = \"5m\"\nfor = \"1m\"\n"}) {
    const auto findings = check(head + "[spec.alerts.A]\n" + alert);
    // Exactly one PromQL finding per alert, whatever other findings come with it.
    const auto promql =
        std::ranges::count_if(findings, [](const Finding& f) { return std::get<0>(f) == "template.promql"; });
    ASSERT_EQ(promql, 1) << alert;
    // The PromQL finding is added last for its alert, after any duration finding such as the one
    // for window "5x".
    EXPECT_TRUE(std::get<1>(findings.back()).starts_with("alert A: ")) << std::get<1>(findings.back());
    // The parser's words are not fixed; only that something follows the prefix.
    EXPECT_GT(std::get<1>(findings.back()).size(), std::string_view("alert A: ").size());
    EXPECT_EQ(std::get<2>(findings.back()), "spec.alerts.A");
  }
  // The forEach tag of the first tagged instance joins the grouping and the
  // rule still parses.
  EXPECT_EQ(check(head + "[spec.params.hosts]\ntype = \"list\"\n"
                         "[spec.instances.\"inputs.ping\"]\nforEach = { param = \"hosts\", tag = \"target\" }\n"
                         "[spec.alerts.A]\nexpr = \"up == 0\"\nwindow = \"5m\"\nfor = \"1m\"\n"),
            std::vector<Finding>{});
}

// The largest expressions a spec file can hold end in one finding each:
// deep nesting in the parser's message, placeholders that would build more
// than 1 MiB in the size limit's.
TEST(TemplateCheck, HostileExpressionsEndInFindings) {
  // maxLoad is an alert parameter, so its placeholders pass the placeholder check and only the
  // rule check can fail.
  const std::string head = telegraf + "useTag = \"check\"\n" + cpu +
                           "[spec.params.maxLoad]\ntype = \"number\"\nalert = true\n[spec.alerts.A]\n"
                           "window = \"5m\"\nfor = \"1m\"\n";
  // Each piece "$param.maxLoad+" is 15 bytes, so the loop stops at the first length of at least
  // 260000 bytes, ending in a dangling "+".
  std::string placeholders;
  while (placeholders.size() < 260000) placeholders += "$param.maxLoad+";
  // 260000 open parentheses, 260000 minus signs and the placeholder chain each must end in one
  // finding rather than exhausting the checker.
  for (const std::string& expr : {std::string(260000, '('), std::string(260000, '-'), placeholders}) {
    const auto findings = check(head + "expr = \"" + expr + "\"\n");
    // Only the first 20 characters are printed, since the expression is too long to show whole.
    ASSERT_EQ(findings.size(), 1u) << expr.substr(0, 20);
    EXPECT_EQ(std::get<0>(findings[0]), "template.promql");
    EXPECT_TRUE(std::get<1>(findings[0]).starts_with("alert A: ")) << std::get<1>(findings[0]);
  }
  // Appending "1" completes the placeholder chain, so the only problem left is the built text
  // passing 1048576 bytes (1 MiB), reported in exactly these words.
  EXPECT_EQ(std::get<1>(check(head + "expr = \"" + placeholders + "1\"\n").at(0)),
            "alert A: rule text longer than 1048576 bytes");
}

TEST(TemplateCheck, TagNames) {
  // "_" and "_a" pass while "__" and "__a" fail; "template2" and "hosts" only resemble reserved
  // names and pass.
  for (const char* good : {"a", "_", "_a", "A9_b", "template2", "hosts"}) EXPECT_TRUE(is_valid_tag_name(good)) << good;
  // The empty name, a leading digit, "-", "." and a non-ASCII letter break the name rule; the last
  // three are the reserved names.
  for (const char* bad : {"", "__", "__a", "9a", "a-b", "a.b", "é", "template", "template_version", "host"})
    EXPECT_FALSE(is_valid_tag_name(bad)) << bad;
}

// Through the whole spec-file check: the template's findings come with the
// common ones, sorted by message; a good template passes.
TEST(TemplateCheck, SpecFileCheckRunsIt) {
  // The same header fields as findings_of, with the document name "cpu".
  const std::string head = "apiVersion = \"v1\"\nkind = \"Template\"\n[metadata]\nname = \"cpu\"\nowner = \"ops\"\n";
  // No instances and the reserved useTag "host" give two template findings.
  const auto bad = check_spec_file("templates/cpu.toml", head + telegraf + "useTag = \"host\"\n");
  // check_spec_file fails with the diagnostics in error().
  ASSERT_FALSE(bad);
  std::vector<std::string> messages;
  for (const auto& d : bad.error()) messages.push_back(d.code + " | " + d.message);
  // Sorted by message, "a template…" comes before "invalid…".
  EXPECT_EQ(messages, (std::vector<std::string>{"template.no_instances | a template needs at least one instance",
                                                "template.tag | invalid or reserved useTag \"host\""}));
  // A template with useTag, one instance and an absent alert passes the whole check.
  EXPECT_TRUE(check_spec_file("templates/cpu.toml",
                              head + telegraf + "useTag = \"check\"\n" + cpu +
                                  "[spec.alerts.Down]\nabsent = \"up\"\nwindow = \"5m\"\nfor = \"1m\"\n"));
}

// Layer uses of templates.

std::string layer(std::string_view agent_kind, std::string_view rest) {
  // The doubled braces print as selector = {}; precedence and selector are given so the layer
  // reads and only the uses are under test.
  return fmt::format("[spec]\nprecedence = 1\nagentKind = \"{}\"\nselector = {{}}\n{}", agent_kind, rest);
}
// Most use tests are on telegraf layers, where tags and alert labels are allowed.
std::string telegraf_layer(std::string_view rest) { return layer("telegraf", rest); }

TEST(UseCheck, NamesOfUsesAndTemplates) {
  // One character over the 63-character use-name limit; ok_63 is exactly at it.
  const std::string long_name(64, 'a');
  const std::string ok_63(63, 'a');
  // Builds the finding expected for a bad use name, located at spec.uses.<name>.
  const auto use_name = [](std::string_view name) {
    return Finding{"template.use_name",
                   fmt::format("use name \"{}\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters", name),
                   fmt::format("spec.uses.{}", name)};
  };
  // "web-1", the 63-character name and "a_b" pass; a leading or trailing "-", capitals, a leading
  // "_" and 64 characters fail, and the five findings come in the listed order; template names
  // "My_Template" and "" break the object-name rule.
  run(
      {
          {"accepted",
           telegraf_layer("[spec.uses.web-1]\ntemplate = \"cpu.v2\"\n[spec.uses." + ok_63 +
                          "]\ntemplate = \"a\"\n[spec.uses.a_b]\ntemplate = \"a\"\n"),
           {}},
          {"first and last characters, capitals, length",
           telegraf_layer("[spec.uses.web-]\ntemplate = \"a\"\n[spec.uses.-web]\ntemplate = \"a\"\n"
                          "[spec.uses.Web]\ntemplate = \"a\"\n[spec.uses._a]\ntemplate = \"a\"\n[spec.uses." +
                          long_name + "]\ntemplate = \"a\"\n"),
           {use_name("-web"), use_name("Web"), use_name("_a"), use_name(long_name), use_name("web-")}},
          {"template names follow the object-name rule",
           telegraf_layer("[spec.uses.web]\ntemplate = \"My_Template\"\n[spec.uses.x]\ntemplate = \"\"\n"),
           {{"spec.invalid_name", "invalid template name \"My_Template\"", "spec.uses.web"},
            {"spec.invalid_name", "invalid template name \"\"", "spec.uses.x"}}},
      },
      check_layer);
}

TEST(UseCheck, TagsAndAlertLabels) {
  // One over the 256-character limit; the 256-character value of tag ok passes.
  const std::string long_value(257, 'v');
  // Cases cover another agent kind, where default alertLabels are flagged at useDefaults and at
  // every use, even one with no tags of its own; bad names and values before reserved ones; only
  // the shared name "a" reported though "b" is also both a tag and an alert label; and default
  // problems repeated at each use, except a bad default value that a use overrides.
  run(
      {
          {"no tags anywhere on another agent kind: nothing",
           layer("elastic-agent", "[spec.uses.web]\ntemplate = \"a\"\n"),
           {}},
          {"tags of uses on another agent kind; defaults count at every use",
           layer("elastic-agent",
                 "[spec.useDefaults]\nalertLabels = { team = \"ops\" }\n"
                 "[spec.uses.a]\ntemplate = \"t\"\n[spec.uses.b]\ntemplate = \"t\"\ntags = { x = \"1\" }\n"),
           {{"template.tags_telegraf", "tags and alertLabels of uses are for telegraf layers", "spec.useDefaults"},
            {"template.tags_telegraf", "tags and alertLabels of uses are for telegraf layers", "spec.uses.a"},
            {"template.tags_telegraf", "tags and alertLabels of uses are for telegraf layers", "spec.uses.b"}}},
          {"names, values and reserved names, tags before alert labels",
           telegraf_layer("[spec.uses.web]\ntemplate = \"t\"\n"
                          "tags = { __meta = \"a\", \"9lives\" = \"b\", host = \"c\", long = \"" +
                          long_value + "\", ok = \"" + std::string(256, 'v') +
                          "\", nl = \"a\\nb\" }\n"
                          "alertLabels = { \"a-b\" = \"x\", template = \"y\" }\n"),
           {{"spec.invalid_tag", "invalid tag or label \"9lives\"", "spec.uses.web"},
            {"spec.invalid_tag", "invalid tag or label \"__meta\"", "spec.uses.web"},
            {"spec.invalid_tag", "invalid tag or label \"long\"", "spec.uses.web"},
            {"spec.invalid_tag", "invalid tag or label \"nl\"", "spec.uses.web"},
            {"spec.invalid_tag", "invalid tag or label \"a-b\"", "spec.uses.web"},
            {"template.tag", "tag \"host\" is reserved", "spec.uses.web"},
            {"template.tag", "tag \"template\" is reserved", "spec.uses.web"}}},
          {"only the first name that is both a tag and an alert label",
           telegraf_layer("[spec.uses.web]\ntemplate = \"t\"\ntags = { b = \"1\", a = \"1\", c = \"1\" }\n"
                          "alertLabels = { b = \"2\", a = \"2\" }\n"),
           {{"template.tag", "\"a\" is both a tag and an alert label", "spec.uses.web"}}},
          {"a bad default name at the defaults and at every use; a bad default value only where not overridden",
           telegraf_layer("[spec.useDefaults]\ntags = { \"x-y\" = \"1\", v = \"a\\u0007\" }\n"
                          "[spec.uses.a]\ntemplate = \"t\"\n"
                          "[spec.uses.b]\ntemplate = \"t\"\ntags = { v = \"fine\" }\n"),
           {{"spec.invalid_tag", "invalid tag or label \"v\"", "spec.useDefaults"},
            {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.useDefaults"},
            {"spec.invalid_tag", "invalid tag or label \"v\"", "spec.uses.a"},
            {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.uses.a"},
            {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.uses.b"}}},
          {"a use's bad value over a good default is its own",
           telegraf_layer("[spec.useDefaults]\ntags = { v = \"ok\" }\n"
                          "[spec.uses.a]\ntemplate = \"t\"\ntags = { v = \"\\u0085\" }\n"),
           {{"spec.invalid_tag", "invalid tag or label \"v\"", "spec.uses.a"}}},
      },
      check_layer);
}

TEST(UseCheck, WithValues) {
  // Builds a telegraf layer with one use "web" whose with table holds the given entries.
  const auto use = [](std::string_view with) {
    return telegraf_layer(fmt::format("[spec.uses.web]\ntemplate = \"t\"\n[spec.uses.web.with]\n{}", with));
  };
  // Plain values and well-formed label and targets references pass; an uppercase label key is
  // flagged while an extra key and a non-string label are not; a capitalised target set, an
  // unknown key and a format naming no field break targets bindings; bad where label keys come as
  // "-b" then "Z", not in the written order.
  run(
      {
          {"plain values and good references pass",
           use("a = 1\nb = \"x\"\nc = { label = \"app.kubernetes.io/name\" }\n"
               "d = { targets = \"edge-routers\", where = { site = \"fra1\", rack = { label = \"rack\" } }, "
               "format = \"{address}:161\" }\n"),
           {}},
          {"label keys",
           use("a = { label = \"UPPER\" }\nb = { label = \"ok\", x = 1 }\nc = { label = 5 }\n"),
           {{"spec.invalid_label", "with.a: invalid label key \"UPPER\"", "spec.uses.web"}}},
          {"targets bindings that do not read",
           use("a = { targets = \"Edge\" }\nb = { targets = \"e\", Where = {} }\nc = { targets = \"e\", format = \"x\" "
               "}\n"),
           {{"targets.ref", "with.a: targets names a target set", "spec.uses.web"},
            {"targets.ref", "with.b: unknown key \"Where\" (targets, where, format)", "spec.uses.web"},
            {"targets.ref", "with.c: format \"x\" names no field", "spec.uses.web"}}},
          {"label keys of where clauses, in the binding's order",
           use("a = { targets = \"e\", where = { z = { label = \"Z\" }, b = { label = \"-b\" }, c = \"C\" } }\n"),
           {{"spec.invalid_label", "with.a: invalid label key \"-b\"", "spec.uses.web"},
            {"spec.invalid_label", "with.a: invalid label key \"Z\"", "spec.uses.web"}}},
      },
      check_layer);
}

// Through the whole spec-file check, between the instance checks and the
// empty tag key, then sorted by message.
TEST(UseCheck, SpecFileCheckRunsIt) {
  // A layer with an empty tag key, a use name with a capital and a rejected instance key, so the
  // layer's use checks and its common checks both report.
  const auto bad = check_spec_file(
      "layers/l.toml", "apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"l\"\nowner = \"ops\"\n" +
                           telegraf_layer("tags = { \"\" = \"x\" }\n[spec.uses.Web]\ntemplate = \"cpu\"\n"
                                          "[spec.instances.\"inputs.cpu-x\"]\n"));
  ASSERT_FALSE(bad);
  std::vector<std::string> lines;
  // A missing path would show as "-".
  for (const auto& d : bad.error()) lines.push_back(d.code + " | " + d.message + " | " + d.path.value_or("-"));
  // Sorted by message: "empty tag key", then "instance key…", then "use name…".
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "spec.invalid_tag | empty tag key | spec.tags",
                       "spec.instance_key | instance key \"inputs.cpu-x\" must be <section>.<plugin>[.<name>] | "
                       "spec.instances.\"inputs.cpu-x\"",
                       "template.use_name | use name \"Web\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | "
                       "spec.uses.Web"}));
}

}  // namespace lint_template_test
