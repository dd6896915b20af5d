/*
 * Unit tests of the canonical writer's pieces and whole-document layouts. They cover scalar and
 * string forms, repair of invalid UTF-8, key quoting, key order rules, the per-kind spec key lists
 * and the size limit. They also cover header placement, inline versus table forms, arrays of
 * tables, compact tables, template params, uses and stages. canonical() parses a JSON literal and
 * writes it as the given kind, failing through value() when the writer returns nothing.
 */
#include "cv-spec/canonical.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace canonical_test {

using core::SpecKind;
using cv::testing::json_value;

// An empty optional from the writer makes value() throw, which fails the test.
std::string canonical(std::string_view json, SpecKind kind, const SourceComments& comments = {}) {
  return write_canonical_toml(json_value(json), kind, comments).value();
}

TEST(CanonicalValue, Forms) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "\"\""},
      {"true", "true"},
      {"-12", "-12"},
      {"18446744073709551615", "18446744073709551615"},
      {"3.0", "3.0"},
      {"0.1", "0.1"},
      {"1e21", "1000000000000000000000.0"},
      {"-0.0", "-0.0"},
      {R"("plain")", R"("plain")"},
      {R"("tab\tquote\"back\\")", R"("tab\tquote\"back\\")"},
      {R"("\u0001\u007f\u000b\u0085")", "\"\\u0001\\u007F\\u000B\\u0085\""},
      {R"("\b\f")", R"("\b\f")"},
      {R"("é✓")", R"("é✓")"},
      {R"("two\nlines")", "'''\ntwo\nlines'''"},
      {R"("a\n'b'c")", "'''\na\n'b'c'''"},
      {R"("tab\tand\nline")", "'''\ntab\tand\nline'''"},
      {R"("two\nlines'")", R"("two\nlines'")"},
      {R"("a'''b\nc")", R"("a'''b\nc")"},
      {R"("cr\r\nlf")", R"("cr\r\nlf")"},
      {R"("bell\u0007\n")", R"("bell\u0007\n")"},
      {"[]", "[]"},
      {R"([1,"a",[true],null])", R"([1, "a", [true], ""])"},
      {"{}", "{}"},
      {R"({"b":1,"a.b":2,"":3,"é":4,"Z":5})", R"({ "" = 3, Z = 5, "a.b" = 2, b = 1, "é" = 4 })"},
      {R"({"format":"x","each":"e","param":"p"})", R"({ param = "p", each = "e", format = "x" })"},
      {R"({"each":false,"param":"p","a":1})", R"({ param = "p", each = false, a = 1 })"},
      {R"({"format":"f","param":"p"})", R"({ param = "p", format = "f" })"},
      {R"({"where":"w","targets":"t","a":1})", R"({ targets = "t", where = "w", a = 1 })"},
      {R"({"targets":["t"],"a":1})", R"({ a = 1, targets = ["t"] })"},
      {R"({"secretRef":"s"})", R"({ secretRef = "s" })"},
  };
  // Each case is one JSON literal and the exact TOML it must write as.
  for (auto [in, want] : cases) EXPECT_EQ(write_canonical_value(json_value(in)), want) << in;
}

TEST(CanonicalValue, InvalidUtf8IsReplaced) {
  // An invalid byte becomes U+FFFD, and a U+FFFD already there passes through. A replaced byte
  // keeps a multi-line text in the escaped basic form, whereas valid text with U+FFFD may use the
  // ''' form.
  EXPECT_EQ(write_basic_string("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(write_basic_string("\xEF\xBF\xBD"), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(write_string_value("a\n\xFF"), "\"a\\n\xEF\xBF\xBD\"");
  EXPECT_EQ(write_string_value("a\n\xEF\xBF\xBD"), "'''\na\n\xEF\xBF\xBD'''");
}

TEST(CanonicalKeys, Forms) {
  // Only ASCII letters, digits, "-" and "_" stay bare. Empty, dotted, slashed, non-ASCII or spaced
  // keys are quoted with escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"a-b_C9", "a-b_C9"}, {"", "\"\""},          {"a.b", "\"a.b\""},
      {"app/name", "\"app/name\""}, {"é", "\"é\""}, {"sp ace", "\"sp ace\""}, {"q\"", "\"q\\\"\""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(format_toml_key(in), want) << in;
}

TEST(CanonicalKeyOrder, Rule) {
  // canonical_key_order yields views into the table, so they are copied into strings before the
  // table goes away.
  const auto keys = [](std::string_view json, KeyOrder order) {
    const core::Json table = json_value(json);
    std::vector<std::string> out;
    for (auto k : canonical_key_order(table, order)) out.emplace_back(k);
    return out;
  };
  using V = std::vector<std::string>;
  // Listed keys first in list order (missing ones skipped), then byte order.
  EXPECT_EQ(keys(R"({"windows":1,"approval":1,"bakeTime":1,"selector":1,"name":1})", STAGE_KEY_ORDER),
            (V{"name", "selector", "bakeTime", "approval", "windows"}));
  EXPECT_EQ(keys(R"({"notes":1,"template":1,"with":1})", USE_KEY_ORDER), (V{"template", "with", "notes"}));
  // With no list, plain byte order puts digits before uppercase before lowercase, and a key before
  // any longer key it is a prefix of.
  EXPECT_EQ(keys(R"({"limits":1,"labels":1,"label":1,"alpha":1,"Zone":1,"9":1})", {}),
            (V{"9", "Zone", "alpha", "label", "labels", "limits"}));
  // Case-sensitive: "Name" is not "name".
  EXPECT_EQ(keys(R"({"Name":1,"owner":1})", METADATA_KEY_ORDER), (V{"owner", "Name"}));
  // An empty list and {} give the same order.
  const std::vector<std::string_view> none;
  EXPECT_EQ(keys(R"({"b":1,"a":1})", none), keys(R"({"b":1,"a":1})", {}));
  // Param keys follow type, required, default, values, alert, description.
  EXPECT_EQ(keys(R"({"alert":1,"description":1,"type":1,"values":1,"default":1,"required":1})", PARAM_KEY_ORDER),
            (V{"type", "required", "default", "values", "alert", "description"}));
  // Alert keys follow expr, for, summary, labels, and unlisted keys such as zzz come after.
  EXPECT_EQ(keys(R"({"labels":1,"for":1,"expr":1,"zzz":1,"summary":1})", ALERT_KEY_ORDER),
            (V{"expr", "for", "summary", "labels", "zzz"}));
}

TEST(CanonicalKeyOrder, ListsPerKind) {
  // Expected length of each kind's spec key list.
  const std::pair<SpecKind, std::size_t> counts[] = {
      {SpecKind::Layer, 11},    {SpecKind::Route, 3},          {SpecKind::Secret, 4},
      {SpecKind::Journey, 8},   {SpecKind::Usage, 6},          {SpecKind::Workload, 18},
      {SpecKind::RolloutPolicy, 3}, {SpecKind::ApprovalPolicy, 3}, {SpecKind::Settings, 24},
      {SpecKind::Placement, 5}, {SpecKind::Template, 6},       {SpecKind::Targets, 6},
      {SpecKind::Pipeline, 9},  {SpecKind::Attachment, 5},
  };
  // One list per kind is required, since lists are found by the kind's enum value as an index.
  ASSERT_EQ(SPEC_KEY_ORDERS.size(), core::all_spec_kinds.size());
  for (auto [kind, count] : counts) {
    const KeyOrder order = SPEC_KEY_ORDERS[static_cast<std::size_t>(kind)];
    EXPECT_EQ(order.size(), count) << core::spec_kind_text(kind);
    for (std::size_t i = 0; i < order.size(); ++i)
      for (std::size_t j = i + 1; j < order.size(); ++j) EXPECT_NE(order[i], order[j]) << order[i];
  }
  // The first and last keys pin each list's ends, so a key added at either end shows up.
  const auto first_last = [](SpecKind kind) {
    const KeyOrder order = SPEC_KEY_ORDERS[static_cast<std::size_t>(kind)];
    return std::pair<std::string_view, std::string_view>{order.front(), order.back()};
  };
  EXPECT_EQ(first_last(SpecKind::Layer), (std::pair<std::string_view, std::string_view>{"precedence", "instances"}));
  EXPECT_EQ(first_last(SpecKind::Workload), (std::pair<std::string_view, std::string_view>{"connector", "podMonitor"}));
  EXPECT_EQ(first_last(SpecKind::Settings),
            (std::pair<std::string_view, std::string_view>{"projectedLabels", "forbiddenAlertLabels"}));
  EXPECT_EQ(first_last(SpecKind::Attachment), (std::pair<std::string_view, std::string_view>{"pipeline", "enabled"}));
}

TEST(CanonicalKeyOrder, SpecTables) {
  // Journey: evidence before secrets, script last; Usage: products last;
  // Template without useTag; Settings: unlisted keys after the listed ones.
  EXPECT_EQ(canonical(R"({"kind":"Journey","metadata":{},"spec":{"script":"s","secrets":{},"evidence":"e",
                          "timeout":"1s","interval":"1m","future":1}})",
                      SpecKind::Journey),
            "kind = \"Journey\"\n\n[metadata]\n\n[spec]\n"
            "interval = \"1m\"\ntimeout = \"1s\"\nevidence = \"e\"\nsecrets = {}\nscript = \"s\"\nfuture = 1\n");
  // Keys written inline appear in the list's order, and products comes last.
  EXPECT_EQ(canonical(R"({"spec":{"products":[],"apps":[],"web":true,"port":1,"selector":{}}})", SpecKind::Usage),
            "[spec]\nselector = {}\nport = 1\napps = []\nweb = true\nproducts = []\n");
  EXPECT_EQ(canonical(R"({"spec":{"alerts":{},"instances":{},"params":{},"usableBy":{"teams":["a"]},"agentKind":"t"}})",
                      SpecKind::Template),
            "[spec]\nagentKind = \"t\"\nusableBy = { teams = [\"a\"] }\nparams = {}\ninstances = {}\nalerts = {}\n");
  // heartbeat is a small table and is written inline.
  EXPECT_EQ(canonical(R"({"spec":{"tap":1,"telemetry":2,"heartbeat":{"every":"1m"},"watchInterval":"5s"}})",
                      SpecKind::Settings),
            "[spec]\nwatchInterval = \"5s\"\nheartbeat = { every = \"1m\" }\ntap = 1\ntelemetry = 2\n");
}

// The writer returns nothing once its text would pass the given limit.
TEST(CanonicalToml, NothingOnceTheTextWouldPassItsLimit) {
  // Every header repeats the long key: the text grows with the tables.
  std::string tables;
  // Builds 50 tables "s0" to "s49", each holding a table, under one key of 1000 'k's. Every header
  // repeats that key, so the text passes 50000 bytes.
  for (int i = 0; i < 50; ++i) tables += fmt::format(R"({}"s{}":{{"a":{{}}}})", i ? "," : "", i);
  const auto doc = json_value(fmt::format(
      R"({{"apiVersion":"v1","kind":"Layer","metadata":{{"name":"a","owner":"b"}},"spec":{{"instances":{{"x":{{"options":{{"{}":{{{}}}}}}}}}}}}})",
      std::string(1000, 'k'), tables));
  // 1 MiB is enough to write the whole text.
  auto whole = write_canonical_toml(doc, SpecKind::Layer, {}, std::size_t{1} << 20);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->size(), 50'000u);
  // The limit is inclusive: a limit equal to the text's length returns the same text.
  EXPECT_EQ(write_canonical_toml(doc, SpecKind::Layer, {}, whole->size()), whole);
  // Any limit below the length, down to zero, gives nullopt.
  for (std::size_t limit : {whole->size() - 1, whole->size() / 2, std::size_t{0}})
    EXPECT_EQ(write_canonical_toml(doc, SpecKind::Layer, {}, limit), std::nullopt) << limit;
}

TEST(CanonicalToml, LayerLayout) {
  const char* doc = R"({
    "apiVersion": "v1", "kind": "Layer",
    "metadata": {"labels": {"team": "a", "app.kubernetes.io/name": "x"}, "owner": "ops", "name": "web"},
    "spec": {"agentKind": "telegraf", "precedence": 400, "selector": {"matchLabels": {"role": "web"}},
             "instances": {"outputs.file": {"enabled": true},
                           "inputs.cpu.main": {"options": {"totalcpu": false, "percpu": true}}}}})";
  // metadata lists name, owner, labels, and instance keys go in byte order ("inputs.cpu.main"
  // before "outputs.file"). An instance holding only options gets no header of its own.
  EXPECT_EQ(canonical(doc, SpecKind::Layer),
            R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "web"
owner = "ops"
labels = { "app.kubernetes.io/name" = "x", team = "a" }

[spec]
precedence = 400
agentKind = "telegraf"
selector = { matchLabels = { role = "web" } }

[spec.instances."inputs.cpu.main".options]
percpu = true
totalcpu = false

[spec.instances."outputs.file"]
enabled = true
)");
}

TEST(CanonicalToml, SpecHeaderAndEmptyTables) {
  // Only sub-tables: no "[spec]", no header for instances either.
  EXPECT_EQ(canonical(R"({"apiVersion":"v1","kind":"Layer","metadata":{"name":"n"},"spec":{"instances":{"a":{"x":1}}}})",
                      SpecKind::Layer),
            "apiVersion = \"v1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"n\"\n\n[spec.instances.a]\nx = 1\n");
  // Empty metadata and spec still get their headers.
  EXPECT_EQ(canonical(R"({"apiVersion":"v1","kind":"Route","metadata":{},"spec":{}})", SpecKind::Route),
            "apiVersion = \"v1\"\nkind = \"Route\"\n\n[metadata]\n\n[spec]\n");
  // A metadata or spec that is no table, and other top-level keys, are not written.
  EXPECT_EQ(canonical(R"({"kind":"Route","metadata":1,"spec":[],"extra":{"a":1}})", SpecKind::Route),
            "kind = \"Route\"\n");
  // A null member of a table is written as an empty string.
  EXPECT_EQ(canonical(R"({"spec":{"a":null}})", SpecKind::Route), "[spec]\na = \"\"\n");
}

TEST(CanonicalToml, InlineArraysAgainstArraysOfTables) {
  // Covers tolerations, a table-valued member, arrays of tables, and arrays that mix tables with
  // other values.
  const char* doc = R"({"spec": {
    "tolerations": [{"operator": "Exists", "key": "k"}, {"key": "j", "effect": "NoSchedule"}],
    "nodeSelector": {"a": "b"},
    "matchExpressions": [{"values": ["x"], "operator": "In", "key": "a"}],
    "refs": [{"param": "p"}],
    "mixed": [{"a": 1}, {"label": "l"}],
    "scalars": [{"a": 1}, 2],
    "hosts": [{"a": 1}]}})";
  // Here only tolerations becomes [[ ]] headers. The other arrays stay inline and sort among the
  // keys, and every element writes its keys in byte order, as does nodeSelector under its header.
  EXPECT_EQ(canonical(doc, SpecKind::Workload),
            R"([spec]
hosts = [{ a = 1 }]
matchExpressions = [{ key = "a", operator = "In", values = ["x"] }]
mixed = [{ a = 1 }, { label = "l" }]
refs = [{ param = "p" }]
scalars = [{ a = 1 }, 2]

[spec.nodeSelector]
a = "b"

[[spec.tolerations]]
key = "k"
operator = "Exists"

[[spec.tolerations]]
effect = "NoSchedule"
key = "j"
)");
}

TEST(CanonicalToml, CompactTables) {
  // A table of one 70-byte string is 80 bytes inline; with 71 bytes it is 81 and gets a header.
  const std::string x70(70, 'x');
  const std::string x71(71, 'x');
  const std::string doc = R"({"spec": {"precedence": 1, "instances": {"i": {
    "plain": {"k": 1},
    "with": {"k": 1},
    "options": {"a80": {"k": ")" + x70 + R"("}, "a81": {"k": ")" + x71 + R"("},
                "five": {"a": 1, "b": 1, "c": 1, "d": 1, "e": 1}, "four": {"d": 4, "c": 3, "b": 2, "a": 1},
                "nested": {"t": {"u": 1}}, "list": [{"u": 1}], "ref": {"targets": "t"}}}}}})";
  // In this output, four keys fit inline and five do not, and a table holding a table gets a
  // header while its inner table stays inline. An array of tables becomes [[ ]], and the reference
  // table stays inline. "with" is inline but the same shape under "plain" gets a header.
  // precedence makes [spec] appear.
  EXPECT_EQ(canonical(doc, SpecKind::Layer),
            "[spec]\n"
            "precedence = 1\n"
            "\n"
            "[spec.instances.i]\n"
            "with = { k = 1 }\n"
            "\n"
            "[spec.instances.i.options]\n"
            "a80 = { k = \"" + x70 + "\" }\n"
            "four = { a = 1, b = 2, c = 3, d = 4 }\n"
            "ref = { targets = \"t\" }\n"
            "\n"
            "[spec.instances.i.options.a81]\n"
            "k = \"" + x71 + "\"\n"
            "\n"
            "[spec.instances.i.options.five]\n"
            "a = 1\nb = 1\nc = 1\nd = 1\ne = 1\n"
            "\n"
            "[[spec.instances.i.options.list]]\n"
            "u = 1\n"
            "\n"
            "[spec.instances.i.options.nested]\n"
            "t = { u = 1 }\n"
            "\n"
            "[spec.instances.i.plain]\n"
            "k = 1\n");
  // A "with" entry is tested as compact anywhere, and its small nested tables stay inline.
  EXPECT_EQ(canonical(R"({"spec":{"with":{"a":{"b":1},"c":{"d":{"e":1}}}}})", SpecKind::Route),
            "[spec.with]\na = { b = 1 }\n\n[spec.with.c]\nd = { e = 1 }\n");
}

// A param whose description is 83 bytes stays inline, and 84 bytes moves it under a header.
TEST(CanonicalToml, TemplateParams) {
  const std::string d83(83, 'd');
  const std::string d84(84, 'd');
  const std::string doc = R"({"apiVersion": "v1", "kind": "Template", "metadata": {"name": "t"},
    "spec": {"agentKind": "telegraf", "params": {
      "a": {"description": ")" + d83 + R"(", "type": "string"},
      "b": {"description": ")" + d84 + R"(", "type": "string"},
      "c": {"type": "string", "default": {"x": 1}},
      "d": {},
      "e": {"description": "d", "alert": "x", "values": [1], "default": 8080, "required": true, "type": "integer"},
      "f": {"type": "string", "default": [{"param": "p"}]}},
    "alerts": {"high": {"summary": "s", "labels": {"b": "c"}, "for": "5m", "expr": "e"}}}})";
  // An empty param writes as "{  }". A param whose default is a table gets a header and a
  // sub-header for the default, while a default array of references stays inline. Alert keys
  // follow the alert order.
  EXPECT_EQ(canonical(doc, SpecKind::Template),
            "apiVersion = \"v1\"\n"
            "kind = \"Template\"\n"
            "\n"
            "[metadata]\n"
            "name = \"t\"\n"
            "\n"
            "[spec]\n"
            "agentKind = \"telegraf\"\n"
            "\n"
            "[spec.params]\n"
            "a = { type = \"string\", description = \"" + d83 + "\" }\n"
            "d = {  }\n"
            "e = { type = \"integer\", required = true, default = 8080, values = [1], alert = \"x\", description = \"d\" }\n"
            "f = { type = \"string\", default = [{ param = \"p\" }] }\n"
            "\n"
            "[spec.params.b]\n"
            "description = \"" + d84 + "\"\n"
            "type = \"string\"\n"
            "\n"
            "[spec.params.c]\n"
            "type = \"string\"\n"
            "\n"
            "[spec.params.c.default]\n"
            "x = 1\n"
            "\n"
            "[spec.alerts.high]\n"
            "expr = \"e\"\n"
            "for = \"5m\"\n"
            "summary = \"s\"\n"
            "labels = { b = \"c\" }\n");
}

TEST(CanonicalToml, UsesAndStages) {
  // Use keys run template, with, notes, and the unlisted tags table follows under its own header.
  EXPECT_EQ(canonical(R"({"spec":{"uses":{"web":{"notes":"n","with":{"a":1},"template":"t","tags":{"x":"y"}}}}})",
                      SpecKind::Layer),
            "[spec.uses.web]\ntemplate = \"t\"\nwith = { a = 1 }\nnotes = \"n\"\n\n[spec.uses.web.tags]\nx = \"y\"\n");
  // Stages become [[spec.stages]] blocks in stage key order, while the small appliesTo table stays
  // inline.
  EXPECT_EQ(canonical(R"({"spec":{"appliesTo":{"labels":{}},"stages":[
                          {"windows":["w"],"approval":"manual","bakeTime":"1h","selector":{"a":"b"},"name":"one"},
                          {"name":"two"}]}})",
                      SpecKind::RolloutPolicy),
            R"([spec]
appliesTo = { labels = {} }

[[spec.stages]]
name = "one"
selector = { a = "b" }
bakeTime = "1h"
approval = "manual"
windows = ["w"]

[[spec.stages]]
name = "two"
)");
}

TEST(CanonicalToml, MultiLineStringValue) {
  // A text with a newline uses the ''' literal form, unless it holds ''', in which case it is
  // escaped.
  EXPECT_EQ(canonical(R"({"spec":{"script":"a\nb","note":"x'''\ny"}})", SpecKind::Journey),
            "[spec]\nscript = '''\na\nb'''\nnote = \"x'''\\ny\"\n");
}

}  // namespace canonical_test
}  // namespace cv::spec
