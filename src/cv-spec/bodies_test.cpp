/*
 * Checks reading whole spec documents of kinds Layer, Route, Template and Settings from TOML text,
 * the exact error message of each bad body and which check fails first, and the JSON written back
 * from good bodies. Further cases cover parameter value checks, merging use tags and alert labels
 * with layer defaults, and parsing version texts. Every document goes through load_spec_text and
 * read_spec_document, so messages carry the "spec: " prefix of the body.
 */
#include "cv-spec/bodies.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "cv-spec/version_text.hpp"
#include "support/json.hpp"
#include "support/semver_text.hpp"

namespace cv::spec {
namespace bodies_test {

using cv::core::Json;
using cv::testing::json_value;

// A full document with fixed apiVersion, metadata name (default "web") and owner "ops"; the spec
// text is appended as given, so it must start its own [spec] table.
std::string document_text(std::string_view kind, std::string_view spec, std::string_view name = "web") {
  return fmt::format("apiVersion = \"v1\"\nkind = \"{}\"\n[metadata]\nname = \"{}\"\nowner = \"ops\"\n{}", kind, name,
                     spec);
}

// The TOML must load; a load failure is reported as a test failure here rather than passed on as a
// reading error.
cv::core::Result<SpecDocument> read_text(const std::string& text) {
  auto value = load_spec_text(text);
  EXPECT_TRUE(value) << text;
  if (!value) return cv::core::fail("unreadable");
  return read_spec_document(*value);
}

struct Case {
  const char* kind;
  std::string spec;
  const char* message;
};

// Each case must fail, and with exactly the given message, not just a message containing it.
void expect_messages(std::span<const Case> cases) {
  for (const auto& c : cases) {
    auto doc = read_text(document_text(c.kind, c.spec));
    ASSERT_FALSE(doc) << c.spec;
    EXPECT_EQ(doc.error().message(), c.message) << c.spec;
  }
}

// Smallest bodies that read: a telegraf layer, an elastic-agent layer, and a telegraf template;
// the template prefix also serves routes.
const std::string layer = "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
const std::string elastic = "[spec]\nprecedence = 1\nagentKind = \"elastic-agent\"\nselector = {}\n";
const std::string tmpl = "[spec]\nagentKind = \"telegraf\"\n";

TEST(Bodies, LayerChecksInOrder) {
  // Cases follow the reader's order. "bar" is reported although "foo" comes first in the text, a
  // corvane-agent layer without precedence reports precedence, and a numeric agentKind reads as
  // missing.
  const Case cases[] = {
      {"Layer", "[spec]\nfoo = 1\nbar = 2\nprecedence = 1", R"(spec: unknown field "bar")"},
      {"Layer", "[spec]\nprecedence = 10.0\nagentKind = \"telegraf\"", "spec: missing or non-integer precedence"},
      {"Layer", "[spec]\nprecedence = \"1\"", "spec: missing or non-integer precedence"},
      {"Layer", "[spec]\nagentKind = \"corvane-agent\"", "spec: missing or non-integer precedence"},
      {"Layer", "[spec]\nprecedence = 1\nagentKind = \"corvane-agent\"",
       "spec: agentKind corvane-agent is configured by Journey and Usage objects"},
      {"Layer", "[spec]\nprecedence = 1\nagentKind = 5", "spec: missing agentKind"},
      {"Layer", "[spec]\nprecedence = 1\nagentKind = \"fluentd\"", R"(spec: unknown AgentKind "fluentd")"},
      {"Layer", layer + "agentVersions = 5", "spec: agentVersions must be a string"},
      {"Layer", layer + "agentVersions = \"latest\"",
       R"(spec: agentVersions "latest": unexpected character 'l' while parsing major version number)"},
      {"Layer", "[spec]\nprecedence = 1\nagentKind = \"telegraf\"",
       "spec: missing selector (use selector = {} for every host)"},
      {"Layer", "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = 3", "spec: selector: selector must be a table"},
      {"Layer", layer + "tags = \"x\"", "spec: tags must be a table"},
      {"Layer", layer + "tags = {a = \"1\", env = 1}", "spec: tags.env must be a string"},
      {"Layer", layer + "tags = {\"e\\u001bv\" = 1}", R"(spec: tags.e\u{1b}v must be a string)"},
      {"Layer", layer + "tagsFromLabels = {a = 1}",
       "spec: tagsFromLabels: a: invalid type: integer `1`, expected a string (a table of tag name = label key)"},
      {"Layer", layer + "tags = {team = \"a\"}\ntagsFromLabels = {team = \"b\"}",
       "spec: tag team is both in tags and tagsFromLabels"},
      {"Layer", elastic + "upgradeTo = \"9.5\"", R"(spec: upgradeTo "9.5" is not a version like 9.5.6)"},
      {"Layer", layer + "upgradeTo = \"9.5.6\"", "spec: upgradeTo is for elastic-agent layers"},
      {"Layer", layer + "upgradeTo = 9", "spec: upgradeTo must be a string"},
      {"Layer", layer + "useDefaults = {tag = {}}",
       "spec: useDefaults: tag: unknown field `tag`, expected `tags` or `alertLabels`"},
      {"Layer", layer + "uses = {web = {}}", "spec: uses: web: missing field `template`"},
      {"Layer", layer + "uses = 3", "spec: uses: invalid type: integer `3`, expected a map"},
      {"Layer", layer + "uses = {web = {template = \"t\", tags = {team = 1}}}",
       "spec: uses: web.tags.team: invalid type: integer `1`, expected a string"},
      {"Layer", layer + "routes = \"r1\"", R"(spec: routes: invalid type: string "r1", expected a sequence)"},
      {"Layer", layer + "routes = [\"a\", 5]", "spec: routes: [1]: invalid type: integer `5`, expected a string"},
      {"Layer", layer + "instances = \"x\"", "spec: instances must be a table"},
  };
  expect_messages(cases);
}

TEST(Bodies, LayerReads) {
  // Negative precedence is accepted; ">= 8.1, <9" parses into two comparators; uses is empty when
  // absent.
  auto doc = read_text(document_text("Layer", "[spec]\nprecedence = -5\nagentKind = \"elastic-agent\"\nselector = {}\n"
                                              "agentVersions = \">= 8.1, <9\"\nupgradeTo = \"9.5.6\"\n"));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& body = std::get<Layer>(doc->body);
  EXPECT_EQ(body.precedence, -5);
  ASSERT_TRUE(body.agent_versions);
  EXPECT_EQ(body.agent_versions->requirement.comparators.size(), 2u);
  EXPECT_EQ(body.upgrade_to, "9.5.6");
  EXPECT_EQ(body.uses.size(), 0u);
}

TEST(Bodies, RouteAndTemplateChecks) {
  const Case cases[] = {
      {"Route", tmpl, "spec: route needs an [spec.output] table"},
      {"Route", tmpl + "output = \"x\"", "spec: route needs an [spec.output] table"},
      {"Route", tmpl + "usableBy = \"x\"\noutput = {}", "spec: expected a table"},
      {"Route", tmpl + "usableBy = {team = []}\noutput = {}", R"(spec: unknown field "team")"},
      {"Route", tmpl + "usableBy = {teams = [1]}\noutput = {}",
       "spec: usableBy.teams: [0]: invalid type: integer `1`, expected a string"},
      {"Route", "[spec]\nagentKind = \"corvane-agent\"\noutput = {}",
       "spec: agentKind corvane-agent is configured by Journey and Usage objects"},
      {"Template", tmpl + "useTag = true", "spec: useTag must be a string"},
      {"Template", tmpl + "params = {cpu = {type = \"integer\", required = \"yes\"}}\nalerts = {x = {}}",
       R"(spec: params: cpu.required: invalid type: string "yes", expected a boolean)"},
      {"Template", tmpl + "alerts = {x = {window = \"5m\"}}", "spec: alerts: x: missing field `for`"},
      {"Template", tmpl + "params = {cpu = {type = \"float\"}}",
       "spec: params: cpu.type: unknown variant `float`, expected one of `string`, `integer`, `number`, `boolean`, "
       "`duration`, `list`, `table`, `secret`"},
      {"Template", tmpl + "params = {cpu = {type = \"list\", values = [\"a\", 1]}}",
       "spec: params: cpu.values[1]: invalid type: integer `1`, expected a string"},
      {"Template", tmpl + "extra = 1", R"(spec: unknown field "extra")"},
  };
  expect_messages(cases);
}

TEST(Bodies, InstanceTables) {
  // Dotted TOML table names nest into tables, so the reader hints that an instance key must be one
  // quoted key. For templates, every instance's forEach, ensure and merge are checked before any
  // instance's keys.
  const Case cases[] = {
      {"Layer", layer + "[spec.instances.inputs.cpu.default.options]\nx = 1",
       R"(spec: instances."inputs": unknown field "cpu"; instance keys are one quoted key: [spec.instances."inputs.cpu.default"])"},
      {"Layer", layer + "[spec.instances.inputs.cpu]\nensure = \"absent\"",
       R"(spec: instances."inputs": unknown field "cpu"; instance keys are one quoted key: [spec.instances."inputs.cpu"])"},
      {"Layer", layer + "[spec.instances.\"a.b\"]\nfoo = 1", R"(spec: instances."a.b": unknown field "foo")"},
      {"Layer", layer + "[spec.instances.a]\nfoo = 1", R"(spec: instances."a": unknown field "foo")"},
      {"Layer", layer + "[spec.instances.a]\nensure = \"Present\"", R"(spec: instances."a".ensure must be "present" or "absent")"},
      {"Layer", layer + "[spec.instances.a]\nensure = true", R"(spec: instances."a".ensure must be "present" or "absent")"},
      {"Layer", layer + "[spec.instances.a]\noptions = 1", R"(spec: instances."a".options must be a table)"},
      {"Layer", layer + "[spec.instances.a]\nmerge = 1", R"(spec: instances."a".merge must be a table)"},
      {"Layer", layer + "[spec.instances.a]\nmerge = {tags = \"replace\"}",
       R"(spec: instances."a".merge."tags": the only directive is append)"},
      {"Layer", layer + "[spec.instances.a]\nmerge = {\"a..b\" = \"append\"}",
       R"(spec: instances."a".merge: empty segment in "a..b")"},
      {"Layer", layer + "[spec.instances.a]\nraw = 1", R"(spec: instances."a".raw must be a string)"},
      {"Layer", layer + "[spec.instances.a]\nnotes = 1", R"(spec: instances."a".notes must be a string)"},
      // Layer instances take no forEach; the key-hint rule sees its table.
      {"Layer", layer + "[spec.instances.a]\nforEach = {param = \"p\"}",
       R"(spec: instances."a": unknown field "forEach"; instance keys are one quoted key: [spec.instances."a.forEach.param"])"},
      {"Layer", layer + "[spec.instances.a]\nforEach = \"p\"", R"(spec: instances."a": unknown field "forEach")"},
      {"Template", tmpl + "instances = {a = 1}", R"(spec: instances."a" must be a table)"},
      {"Template", tmpl + "[spec.instances.a]\nensure = \"absent\"\nforEach = {param = \"p\"}",
       R"(spec: instances."a": template instances take no ensure)"},
      {"Template", tmpl + "[spec.instances.a]\nmerge = {}\nensure = \"present\"",
       R"(spec: instances."a": template instances take no ensure)"},
      {"Template", tmpl + "[spec.instances.a]\nmerge = {}", R"(spec: instances."a": template instances take no merge)"},
      {"Template", tmpl + "[spec.instances.a]\nensure = \"absent\"\nforEach = {tag = 1}",
       "spec: instances.\"a\".forEach: tag: invalid type: integer `1`, expected a string"},
      {"Template", tmpl + "[spec.instances.a]\nforEach = {each = 1}",
       "spec: instances.\"a\".forEach: each: unknown field `each`, expected `param` or `tag`"},
      // Every instance's forEach, ensure and merge first, then the key check.
      {"Template", tmpl + "[spec.instances.a]\nparams = 1\n[spec.instances.b]\nensure = \"absent\"",
       R"(spec: instances."b": template instances take no ensure)"},
      {"Template", tmpl + "[spec.instances.a]\nparams = 1", R"(spec: instances."a": unknown field "params")"},
  };
  expect_messages(cases);

  // 'a."b"' and "a.b" both name the path a, b, so the merge set holds it once; options default to
  // an empty table and raw to absent.
  auto doc = read_text(document_text("Layer", layer + "[spec.instances.\"inputs.cpu.default\"]\nensure = \"absent\"\n"
                                                      "merge = {\"a.b\" = \"append\", 'a.\"b\"' = \"append\"}\n"));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& instances = std::get<Layer>(doc->body).instances;
  ASSERT_EQ(instances.size(), 1u);
  const LayerInstance& one = instances.at("inputs.cpu.default");
  EXPECT_EQ(one.ensure, InstanceEnsure::Absent);
  EXPECT_EQ(one.merge, (std::set<MergePath>{{"a", "b"}}));
  EXPECT_EQ(one.options, Json::object());
  EXPECT_FALSE(one.raw);
}

TEST(Bodies, SettingsChoiceByName) {
  // The Settings name is matched exactly, so a capitalised, underscored, plural-less or empty name
  // gets the same list of allowed names.
  for (const char* name : {"Telegraf", "elastic_agent", "journey", ""}) {
    auto doc = read_text(document_text("Settings", "[spec]\nfoo = 1\n", name));
    ASSERT_FALSE(doc) << name;
    EXPECT_EQ(doc.error().message(),
              fmt::format("spec: unknown Settings object \"{}\"; expected one of telegraf, elastic-agent, vector, "
                          "logstash, journeys, usage, retention, assistant, alerting",
                          name));
  }
}

TEST(Bodies, JsonForms) {
  struct JsonCase {
    const char* kind;
    std::string spec;
    const char* json;
  };
  // Expected JSON is compared as values, so key order does not matter, but list order does: routes
  // and teams keep their written order. Empty useDefaults and empty teams are dropped, while an
  // empty notes string is kept.
  const JsonCase cases[] = {
      {"Layer", layer, R"({"agentKind": "telegraf", "precedence": 1, "selector": {}})"},
      {"Layer",
       elastic + "agentVersions = \">=8.1,  <9\"\nupgradeTo = \"9.5.6\"\nroutes = [\"z\", \"a\"]\ntags = {team = \"a\"}\n"
                 "tagsFromLabels = {env = \"tier\"}\nuseDefaults = {alertLabels = {sev = \"1\"}}\n"
                 "uses.web = {template = \"t\", with = {n = 3, s = \"3\", t = {l = [1, 2]}}, notes = \"\"}\n"
                 "[spec.instances.\"x.y\"]\nensure = \"absent\"\nmerge = {'a.\"b.c\"' = \"append\"}\nraw = \"r\"\n"
                 "[spec.instances.z]\n",
       R"({"agentKind": "elastic-agent", "agentVersions": ">=8.1,  <9", "precedence": 1, "routes": ["z", "a"],
           "selector": {}, "tags": {"team": "a"}, "tagsFromLabels": {"env": "tier"}, "upgradeTo": "9.5.6",
           "useDefaults": {"alertLabels": {"sev": "1"}},
           "uses": {"web": {"notes": "", "template": "t", "with": {"n": 3, "s": "3", "t": {"l": [1, 2]}}}},
           "instances": {"x.y": {"ensure": "absent", "merge": {"a.\"b.c\"": "append"}, "raw": "r"}, "z": {}}})"},
      {"Layer", layer + "useDefaults = {tags = {}, alertLabels = {}}",
       R"({"agentKind": "telegraf", "precedence": 1, "selector": {}})"},
      {"Route", tmpl + "usableBy = {teams = []}\noutput = {}", R"({"agentKind": "telegraf", "output": {}})"},
      {"Route", tmpl + "usableBy = {teams = [\"b\", \"a\"]}\n[spec.output]\nurl = \"x\"\nn = 1.5",
       R"({"agentKind": "telegraf", "usableBy": {"teams": ["b", "a"]}, "output": {"n": 1.5, "url": "x"}})"},
      {"Template",
       tmpl + "useTag = \"u\"\nparams.cpu = {type = \"integer\", default = 3}\nparams.s = {type = \"string\", default = \"3\"}\n"
              "alerts.down = {expr = \"up == 0\", window = \"5m\", for = \"1m\"}\n"
              "[spec.instances.a]\nforEach = {param = \"p\"}\n[spec.instances.b]\noptions = {k = 1}\n",
       R"({"agentKind": "telegraf", "useTag": "u",
           "params": {"cpu": {"default": 3, "type": "integer"}, "s": {"default": "3", "type": "string"}},
           "alerts": {"down": {"expr": "up == 0", "for": "1m", "window": "5m"}},
           "instances": {"a": {"forEach": {"param": "p"}}, "b": {"options": {"k": 1}}}})"},
  };
  for (const auto& c : cases) {
    auto doc = read_text(document_text(c.kind, c.spec));
    ASSERT_TRUE(doc) << c.spec << ": " << doc.error().message();
    const Json expected = json_value(c.json);
    EXPECT_EQ(spec_body_to_json(doc->body), expected) << c.spec;
    // The whole document's JSON wraps the body with apiVersion, kind and metadata as written.
    EXPECT_EQ(spec_to_json(*doc), (Json{{"apiVersion", "v1"},
                                        {"kind", c.kind},
                                        {"metadata", {{"name", "web"}, {"owner", "ops"}}},
                                        {"spec", expected}}));
  }
}

TEST(Bodies, ParameterValues) {
  struct ParamCase {
    ParamType type;
    std::vector<std::string> values;
    const char* value;
    const char* message;  // nullptr: accepted
  };
  // Integer rejects 3.0 and strings, while Number accepts integers. Values restrict both strings
  // and durations. A table holding secretRef is not a plain table. A secret needs a string
  // secretRef and may have other keys.
  const ParamCase cases[] = {
      {ParamType::Integer, {}, "-3", nullptr},
      {ParamType::Integer, {}, "3.5", "expected a integer"},
      {ParamType::Integer, {}, "3.0", "expected a integer"},
      {ParamType::Integer, {}, R"("3")", "expected a integer"},
      {ParamType::Number, {}, "3", nullptr},
      {ParamType::Number, {}, "3.5", nullptr},
      {ParamType::Boolean, {}, "1", "expected a boolean"},
      {ParamType::String, {"a", "b"}, R"("c")", R"("c" is not one of a, b)"},
      {ParamType::String, {"a", "b"}, R"("b")", nullptr},
      {ParamType::String, {}, R"("anything")", nullptr},
      {ParamType::String, {}, "1", "expected a string"},
      {ParamType::Duration, {}, R"("five minutes")", "expected a duration"},
      {ParamType::Duration, {"5m", "1h"}, R"("10m")", R"("10m" is not one of 5m, 1h)"},
      {ParamType::Duration, {"5m", "1h"}, R"("5m")", nullptr},
      {ParamType::Table, {}, "{}", nullptr},
      {ParamType::Table, {}, R"({"secretRef": "s"})", "expected a table"},
      {ParamType::Secret, {}, R"({"secretRef": "s", "x": 1})", nullptr},
      {ParamType::Secret, {}, R"({"secretRef": 1})", "expected a secret"},
      {ParamType::Secret, {}, "{}", "expected a secret"},
      {ParamType::List, {}, "[]", nullptr},
      {ParamType::List, {}, "{}", "expected a list"},
  };
  for (const auto& c : cases) {
    Param param;
    param.type = c.type;
    param.values = c.values;
    auto checked = check_param_value(param, json_value(c.value));
    if (!c.message) {
      EXPECT_TRUE(checked) << c.value << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << c.value;
      EXPECT_EQ(checked.error().message(), c.message) << c.value;
    }
  }
}

TEST(Bodies, UseDefaultsMerge) {
  // The use's env c replaces the default env b while the default team a stays; with no alert
  // labels of its own, the use gets the default sev.
  const UseDefaults defaults{{{"team", "a"}, {"env", "b"}}, {{"sev", "1"}}};
  const Use use{"t", {}, {{"env", "c"}}, {}, std::nullopt};
  EXPECT_EQ(merge_use_tags(use, defaults), (TextMap{{"team", "a"}, {"env", "c"}}));
  EXPECT_EQ(merge_use_alert_labels(use, defaults), (TextMap{{"sev", "1"}}));
}

TEST(Bodies, VersionTexts) {
  // Missing minor and patch become 0 and surrounding spaces are trimmed. A lowercase v prefix is
  // allowed, even twice, but an uppercase V is not. Four parts, leading zeros, an x part and the
  // empty text are rejected.
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3", "1.2.3"},     {"v1.2", "1.2.0"},       {"9", "9.0.0"},     {"1.2-rc.1", "1.2.0-rc.1"},
      {"1.2.3.4", nullptr},   {"  v2.1 ", "2.1.0"},    {"V1.2", nullptr},  {"", nullptr},
      {"vv1.2.3", "1.2.3"},   {"1+b.7", "1.0.0+b.7"},  {"01.2", nullptr}, {"1.x", nullptr},
  };
  for (const auto& [text, version] : cases) {
    auto v = parse_version_text(text);
    if (!version) {
      EXPECT_FALSE(v) << text;
    } else {
      ASSERT_TRUE(v) << text;
      EXPECT_EQ(cv::testing::semver_text(*v), version) << text;
    }
  }
}

}  // namespace bodies_test
}  // namespace cv::spec
