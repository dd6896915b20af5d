/*
 * These tests run validate_uses alone on Layer documents built from TOML text and compare the
 * findings with (code, message, path) triples in the order they are added. check() puts a fixed
 * header before the text, loads and reads the document, and collects findings bound to
 * layers/l.toml. It also asserts that every diagnostic is a syntax-level error with no line, host,
 * agent or hash. layer() and telegraf() build the [spec] table, so each case writes only its uses,
 * defaults and with tables. The last test goes through check_spec_file, to show this check runs
 * among the others.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cv-spec/document.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/spec_file.hpp"

namespace lint_uses_test {

using namespace cv::spec;

// (code, message, path) of one finding.
using Finding = std::tuple<std::string, std::string, std::string>;

// name is printed with the spec text when a case fails, to tell rows apart.
struct Case {
  const char* name;
  std::string spec;
  std::vector<Finding> expected;
};

// If loading or reading fails, the EXPECT marks the test failed. The empty result then returns
// early instead of reaching std::get.
std::vector<Finding> check(const std::string& spec) {
  const std::string text = "apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"l\"\nowner = \"ops\"\n" + spec;
  auto value = load_spec_text(text);
  EXPECT_TRUE(value) << text;
  if (!value) return {};
  auto document = read_spec_document(*value);
  // error() is read only when reading failed; on success an empty string is streamed instead.
  EXPECT_TRUE(document) << (document ? "" : document.error().message()) << "\n" << text;
  if (!document) return {};
  std::vector<Diagnostic> findings;
  Findings into("layers/l.toml", findings);
  // std::get throws if the body is not a Layer. The header always sets kind to "Layer", so each
  // case reaches the check.
  validate_uses(into, std::get<Layer>(document->body));
  std::vector<Finding> out;
  for (const auto& d : findings) {
    // Each finding from the use checks is expected at syntax level with error severity, never with
    // a line or host.
    EXPECT_EQ(d.level, Level::syntax);
    EXPECT_EQ(d.severity, Severity::error);
    EXPECT_EQ(d.file, "layers/l.toml");
    EXPECT_FALSE(d.line || d.host || d.agent_kind || d.agent_version || d.artifact_hash);
    out.emplace_back(d.code, d.message, d.path.value_or("<none>"));
  }
  return out;
}

void run(const std::vector<Case>& cases) {
  // Every row is compared as a whole list, so an extra or reordered finding fails the row.
  for (const auto& c : cases) EXPECT_EQ(check(c.spec), c.expected) << c.name << "\n" << c.spec;
}

std::string layer(std::string_view agent_kind, std::string_view rest) {
  // The doubled braces print a literal "{}", which gives an empty selector table. The spec's own
  // text follows after it.
  return fmt::format("[spec]\nprecedence = 1\nagentKind = \"{}\"\nselector = {{}}\n{}", agent_kind, rest);
}
// Most cases use telegraf, where tags and alert labels are allowed, so only the rule under test
// fires.
std::string telegraf(std::string_view rest) { return layer("telegraf", rest); }

TEST(UseCheck, NamesOfUsesAndTemplates) {
  // 64 characters is one over the use-name limit, and ok_63 is exactly at it.
  const std::string long_name(64, 'a');
  const std::string ok_63(63, 'a');
  // Builds the finding expected for a use name that breaks the rule, at that use's path.
  const auto use_name = [](std::string_view name) {
    return Finding{"template.use_name",
                   fmt::format("use name \"{}\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters", name),
                   fmt::format("spec.uses.{}", name)};
  };
  // In the second row the expected list is in byte order of the use names ('-' < 'W' < '_' < 'a' <
  // 'w'), not the order the uses are written.
  run({
      {"accepted",
       telegraf("[spec.uses.web-1]\ntemplate = \"cpu.v2\"\n[spec.uses." + ok_63 +
                "]\ntemplate = \"a\"\n[spec.uses.a_b]\ntemplate = \"a\"\n"),
       {}},
      {"first and last characters, capitals, length",
       telegraf("[spec.uses.web-]\ntemplate = \"a\"\n[spec.uses.-web]\ntemplate = \"a\"\n"
                "[spec.uses.Web]\ntemplate = \"a\"\n[spec.uses._a]\ntemplate = \"a\"\n[spec.uses." +
                long_name + "]\ntemplate = \"a\"\n"),
       {use_name("-web"), use_name("Web"), use_name("_a"), use_name(long_name), use_name("web-")}},
      {"template names follow the object-name rule",
       telegraf("[spec.uses.web]\ntemplate = \"My_Template\"\n[spec.uses.x]\ntemplate = \"\"\n"),
       {{"spec.invalid_name", "invalid template name \"My_Template\"", "spec.uses.web"},
        {"spec.invalid_name", "invalid template name \"\"", "spec.uses.x"}}},
  });
}

TEST(UseCheck, TagsAndAlertLabels) {
  // 257 code points is one over the 256 allowed for a value. The "ok" value in the third row is
  // exactly 256 and passes.
  const std::string long_value(257, 'v');
  // In the names row, "host" and "template" are valid names but reserved, so they appear only in
  // the later reserved pass. "a-b" is an alert label, so its validity finding comes after the tag
  // ones.
  run({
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
       telegraf("[spec.uses.web]\ntemplate = \"t\"\n"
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
       telegraf("[spec.uses.web]\ntemplate = \"t\"\ntags = { b = \"1\", a = \"1\", c = \"1\" }\n"
                "alertLabels = { b = \"2\", a = \"2\" }\n"),
       {{"template.tag", "\"a\" is both a tag and an alert label", "spec.uses.web"}}},
      {"a bad default name at the defaults and at every use; a bad default value only where not overridden",
       telegraf("[spec.useDefaults]\ntags = { \"x-y\" = \"1\", v = \"a\\u0007\" }\n"
                "[spec.uses.a]\ntemplate = \"t\"\n"
                "[spec.uses.b]\ntemplate = \"t\"\ntags = { v = \"fine\" }\n"),
       {{"spec.invalid_tag", "invalid tag or label \"v\"", "spec.useDefaults"},
        {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.useDefaults"},
        {"spec.invalid_tag", "invalid tag or label \"v\"", "spec.uses.a"},
        {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.uses.a"},
        {"spec.invalid_tag", "invalid tag or label \"x-y\"", "spec.uses.b"}}},
      {"a use's bad value over a good default is its own",
       telegraf("[spec.useDefaults]\ntags = { v = \"ok\" }\n"
                "[spec.uses.a]\ntemplate = \"t\"\ntags = { v = \"\\u0085\" }\n"),
       {{"spec.invalid_tag", "invalid tag or label \"v\"", "spec.uses.a"}}},
  });
}

TEST(UseCheck, WithValues) {
  // Each case becomes a with table under one telegraf use named web, so every finding has the path
  // spec.uses.web.
  const auto use = [](std::string_view with) {
    return telegraf(fmt::format("[spec.uses.web]\ntemplate = \"t\"\n[spec.uses.web.with]\n{}", with));
  };
  // In the label-key row, an extra field next to a valid label and a non-string label give no
  // finding. Only "UPPER" is reported.
  run({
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
  });
}

// Through the whole spec-file check, between the instance checks and the
// empty tag key, then sorted by message.
TEST(UseCheck, SpecFileCheckRunsIt) {
  // The document has three faults, each caught by a different check: an empty tag key on the
  // layer, a bad instance key, and the use name "Web".
  const auto bad = check_spec_file(
      "layers/l.toml", "apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"l\"\nowner = \"ops\"\n" +
                           telegraf("tags = { \"\" = \"x\" }\n[spec.uses.Web]\ntemplate = \"cpu\"\n"
                                    "[spec.instances.\"inputs.cpu-x\"]\n"));
  // ASSERT stops the test on success, so bad.error() is only read when the check failed.
  ASSERT_FALSE(bad);
  std::vector<std::string> lines;
  // "-" stands in for a finding without a path, so each line is one code, message and path.
  for (const auto& d : bad.error()) lines.push_back(d.code + " | " + d.message + " | " + d.path.value_or("-"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "spec.invalid_tag | empty tag key | spec.tags",
                       "spec.instance_key | instance key \"inputs.cpu-x\" must be <section>.<plugin>[.<name>] | "
                       "spec.instances.\"inputs.cpu-x\"",
                       "template.use_name | use name \"Web\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | "
                       "spec.uses.Web"}));
}

}  // namespace lint_uses_test
