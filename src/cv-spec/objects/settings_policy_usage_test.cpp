// Settings, rollout and approval policy and usage records: their field
// tables, the documents that hold them, and their JSON forms.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "support/json.hpp"
#include "support/typed_cases.hpp"

namespace cv::spec {
namespace settings_policy_usage_test {

using cv::core::Json;
using cv::testing::json_value;

// Turns a typed read into nullopt on success or the refusal's message on failure. One EXPECT_EQ
// against an optional string then checks both outcomes.
template <class T>
std::optional<std::string> read_error(const Json& value) {
  auto read = read_typed_value<T>(value);
  if (read) return std::nullopt;
  return read.error().message();
}

// One row per record: the message for a stray key, and what an empty array
// gives (a message, or the record of an empty table, which must be the
// struct's own defaults).
struct RecordRow {
  // Name from the record's field table; streamed after each expectation so a failing row says
  // which record it is.
  std::string_view record;
  // Reads `{"stray": 1}`, a table whose only key matches no field of the record.
  std::optional<std::string> (*stray_key)();
  // Reads an empty JSON array, the array form with zero elements.
  std::optional<std::string> (*empty_array)();
  // Checked only when empty_array_message is absent, that is, when the record has no required
  // field and an empty array must read.
  bool (*empty_reads_as_default)();
  std::string stray_message;
  // nullopt means the empty array is expected to read, not to be refused.
  std::optional<std::string> empty_array_message;
};

// The lambdas capture nothing, so each converts to a plain function pointer. T is fixed by the
// template, so one row type serves every record.
template <class T>
RecordRow row(std::string stray_message, std::optional<std::string> empty_array_message = std::nullopt) {
  return RecordRow{
      typed_detail::record_of<T>().name(),
      [] { return read_error<T>(json_value(R"({"stray": 1})")); },
      [] { return read_error<T>(Json::array()); },
      [] {
        // The empty array and the empty table must both read and both give exactly T{}. The &&
        // chain short-circuits, so neither result is dereferenced unless its read succeeded.
        auto from_array = read_typed<T>(Json::array());
        auto from_table = read_typed<T>(Json::object());
        return from_array && from_table && *from_array == T{} && *from_table == T{};
      },
      std::move(stray_message),
      std::move(empty_array_message),
  };
}

// The wording tracks the key count: `expected \`unmapped\`` for one key, `` `name` or `match` ``
// for two, "one of" for three or more. Keys are listed in field-table order. For example, Window's
// four keys days, from, to and timeZone match "struct Window with 4 elements". Rows with one
// argument (Guardrails, UsageApps, Heartbeat and the settings records) have no required field, so
// an empty array reads as the defaults.
TEST(SettingsPolicyUsageRecords, OneRowPerRecord) {
  const RecordRow rows[] = {
      row<AppliesTo>("stray: unknown field `stray`, expected `agentKinds`",
                     "invalid length 0, expected struct AppliesTo with 1 element"),
      row<Window>("stray: unknown field `stray`, expected one of `days`, `from`, `to`, `timeZone`",
                  "invalid length 0, expected struct Window with 4 elements"),
      row<Stage>("stray: unknown field `stray`, expected one of `name`, `selector`, `bakeTime`, `windows`, `approval`",
                 "invalid length 0, expected struct Stage with 5 elements"),
      row<Guardrails>(
          "stray: unknown field `stray`, expected one of `minInSyncRatio`, `maxHealthRegression`, `maxNotReporting`"),
      row<RolloutPolicy>("stray: unknown field `stray`, expected one of `appliesTo`, `stages`, `guardrails`",
                         "invalid length 0, expected struct RolloutPolicy with 3 elements"),
      row<ApprovalPolicy>(
          "stray: unknown field `stray`, expected one of `anyHost`, `requireExternalRef`, `externalRefPattern`",
          "invalid length 0, expected struct ApprovalPolicy with 3 elements"),
      row<Product>("stray: unknown field `stray`, expected `name` or `match`",
                   "invalid length 0, expected struct Product with 2 elements"),
      row<UsageApps>("stray: unknown field `stray`, expected `unmapped`"),
      row<UsageWeb>("stray: unknown field `stray`, expected `domains` or `idleThreshold`",
                    "invalid length 0, expected struct UsageWeb with 2 elements"),
      row<Usage>("stray: unknown field `stray`, expected one of `selector`, `interval`, `port`, `products`, `apps`, "
                 "`web`",
                 "invalid length 0, expected struct Usage with 6 elements"),
      row<Heartbeat>("stray: unknown field `stray`, expected one of `interval`, `logLevel`, `logLimit`"),
      row<LogstashHeartbeat>("stray: unknown field `stray`, expected `interval` or `caFile`"),
      row<HeartbeatStatus>("stray: unknown field `stray`, expected `fail` or `warn`"),
      row<AgentTelemetry>("stray: unknown field `stray`, expected one of `enabled`, `interval`, `selector`"),
      row<Tap>("stray: unknown field `stray`, expected one of `enabled`, `maxSeconds`, `maxEvents`, `redact`"),
      row<TelegrafSettings>("stray: unknown field `stray`, expected one of `watchInterval`, `heartbeat`, `status`, "
                            "`telemetry`, `projectedLabels`, `hostTag`, `tap`"),
      row<VectorSettings>("stray: unknown field `stray`, expected one of `pollInterval`, `heartbeat`, "
                          "`projectedLabels`, `telemetry`, `tap`"),
      row<LogstashSettings>(
          "stray: unknown field `stray`, expected one of `pollInterval`, `heartbeat`, `projectedLabels`, `tap`"),
      row<ElasticSettings>(
          "stray: unknown field `stray`, expected one of `pollTimeout`, `projectedLabels`, `upgradeSourceUri`"),
      row<JourneySettings>(
          "stray: unknown field `stray`, expected one of `metricLabels`, `failedRunsKept`, `passedRunsKept`"),
      row<UsageSettings>("stray: unknown field `stray`, expected `metricLabels`"),
      row<RetentionSettings>("stray: unknown field `stray`, expected one of `statusEvents`, `agentLogs`, "
                             "`secretDeliveries`, `artifactsUnreferenced`, `silentAgents`, `diagnostics`"),
      row<AssistantSettings>("stray: unknown field `stray`, expected one of `defaultModel`, `promptAddendum`, `mcp`"),
      row<AlertingSettings>("stray: unknown field `stray`, expected one of `labels`, `requiredTags`, "
                            "`requiredAnyTags`, `forbiddenTags`, `forbiddenAlertLabels`"),
  };
  // Every row runs both checks, so a single bad record does not hide the others.
  for (const auto& r : rows) {
    EXPECT_EQ(r.stray_key(), r.stray_message) << r.record;
    EXPECT_EQ(r.empty_array(), r.empty_array_message) << r.record;
    // A record refused for an empty array has no default form to compare.
    if (!r.empty_array_message) {
      EXPECT_TRUE(r.empty_reads_as_default()) << r.record;
    }
  }
}

// Array forms stop at the first required field not reached, or refuse
// elements beyond the last field.
TEST(SettingsPolicyUsageRecords, ArrayForms) {
  const Json selector = Json::object();
  // Array elements are taken in field-table order (appliesTo, stages, guardrails). One element
  // stops before stages, which is required.
  EXPECT_EQ(read_error<RolloutPolicy>(json_value(R"([{"agentKinds": []}])")),
            "invalid length 1, expected struct RolloutPolicy with 3 elements");
  // Three elements fill all three fields: the empty array reads as zero stages and the empty table
  // as default guardrails.
  EXPECT_EQ(read_error<RolloutPolicy>(json_value(R"([{"agentKinds": []}, [], {}])")), std::nullopt);
  // The name fills the first position, but selector, the second field, is required.
  EXPECT_EQ(read_error<Stage>(json_value(R"(["canary"])")), "invalid length 1, expected struct Stage with 5 elements");
  // Six elements for five fields is refused with a different wording that names no struct.
  EXPECT_EQ(read_error<Stage>(json_value(R"(["canary", {}, "1h", [], true, 1])")),
            "invalid length 6, expected fewer elements in array");
  // Three elements leave timeZone, the required fourth field, unread.
  EXPECT_EQ(read_error<Window>(json_value(R"([["mon"], "09:00", "17:00"])")),
            "invalid length 3, expected struct Window with 4 elements");
  // Elements bind by position alone, so the string lands in days, which wants a sequence. The path
  // `[0]` names the element.
  EXPECT_EQ(read_error<Window>(json_value(R"(["mon", "09:00", "17:00", "UTC"])")),
            "[0]: invalid type: string \"mon\", expected a sequence");
  // All three Guardrails fields are numbers with no required field, so a full array reads.
  EXPECT_EQ(read_error<Guardrails>(json_value("[0.5, 1, 0]")), std::nullopt);
  // Only the first field, anyHost, is required, so one element is enough.
  EXPECT_EQ(read_error<ApprovalPolicy>(json_value("[{}]")), std::nullopt);
  // match, the second of Product's two fields, is required.
  EXPECT_EQ(read_error<Product>(json_value(R"(["p"])")), "invalid length 1, expected struct Product with 2 elements");
  // domains alone suffices, because idleThreshold may be absent.
  EXPECT_EQ(read_error<UsageWeb>(json_value(R"([["a.example"]])")), std::nullopt);

  // Three elements fill selector, interval and port. Products, apps and web fall back to empty,
  // default and absent, as checked below.
  auto usage = read_typed<Usage>(json_value(R"([{"matchLabels": {"tier": "web"}}, "1h", 8080])"));
  ASSERT_TRUE(usage) << usage.error().text();
  EXPECT_TRUE(usage->products.empty());
  EXPECT_EQ(usage->apps, UsageApps{});
  EXPECT_FALSE(usage->web);
  // Two elements stop before port, the third field, which is required.
  EXPECT_EQ(read_error<Usage>(json_value(R"([{}, "1h"])")), "invalid length 2, expected struct Usage with 6 elements");

  // The two elements fill enabled and maxSeconds. maxEvents stays unset and redact stays empty.
  auto tap = read_typed<Tap>(json_value(R"([true, 60])"));
  ASSERT_TRUE(tap);
  EXPECT_EQ(*tap, (Tap{true, 60, std::nullopt, {}}));
  // ElasticSettings has three fields, so a fourth element is refused.
  EXPECT_EQ(read_error<ElasticSettings>(json_value(R"(["30s", [], "u", 1])")),
            "invalid length 4, expected fewer elements in array");
}

// Wraps a spec in a document with a fixed apiVersion and owner. The spec text is appended raw, so
// it must start its own `[spec]` table or be empty. Cases with an empty spec show that a missing
// `[spec]` reads like an empty one.
std::string document_text(std::string_view kind, std::string_view name, std::string_view spec) {
  return fmt::format("apiVersion = \"v1\"\nkind = \"{}\"\n[metadata]\nname = \"{}\"\nowner = \"ops\"\n{}", kind, name,
                     spec);
}

// A document's spec and either the message of its refusal or the JSON form
// of its body; a body read is also read back from its JSON form.
struct DocumentCase {
  const char* kind;
  const char* name;
  std::string spec;
  // Set for a case that must be refused; json is then unused.
  const char* error = nullptr;
  // Expected body JSON for a case that reads; left null only when error is set.
  const char* json = nullptr;
};

// Loads each document and either matches the refusal message or checks the read body three ways:
// its written JSON, the spec member of the whole document's JSON, and a second read of that JSON.
void check_documents(std::span<const DocumentCase> cases) {
  for (const auto& c : cases) {
    const std::string text = document_text(c.kind, c.name, c.spec);
    // Only the text must load here; every refusal under test comes from read_spec_document.
    auto value = load_spec_text(text);
    // ASSERT inside the loop ends the whole test at the first case whose text fails to load.
    ASSERT_TRUE(value) << text;
    auto doc = read_spec_document(*value);
    if (c.error) {
      ASSERT_FALSE(doc) << c.spec;
      EXPECT_EQ(doc.error().message(), c.error) << c.spec;
      // A refused case has no body, so the write and read-back checks are skipped.
      continue;
    }
    ASSERT_TRUE(doc) << c.spec << ": " << doc.error().message();
    const Json written = spec_body_to_json(doc->body);
    // Compact text tells 1 from 1.0, which value comparison does not.
    EXPECT_EQ(cv::core::json_compact(written), cv::core::json_compact(json_value(c.json))) << c.spec;
    // The document writer must embed exactly the body writer's output under "spec".
    EXPECT_EQ(spec_to_json(*doc)["spec"], written);
    // Kind and name are both passed because, for Settings, the name picks which record the body is
    // read as.
    auto again = read_spec_body(doc->kind, doc->metadata.name, written);
    ASSERT_TRUE(again) << c.spec << ": " << again.error().message();
    // Reading the written JSON must rebuild an equal body, so nothing is lost or changed between
    // the spec text and the JSON form.
    EXPECT_EQ(*again, doc->body) << c.spec;
  }
}

// Shared prefix for valid RolloutPolicy specs. Cases append stages and guardrails after it, inside
// the same `[spec]` table.
const std::string rollout = "[spec]\nappliesTo = {agentKinds = [\"vector\", \"telegraf\"]}\n";
const char* const rollout_applies = R"("appliesTo": {"agentKinds": ["vector", "telegraf"]})";

TEST(SettingsPolicyUsageRecords, RolloutPolicyDocuments) {
  // Double braces escape fmt's own. Guardrails is written as {} even when the spec omits it, while
  // stage fields at their defaults are left out.
  const std::string json_one = fmt::format(R"({{{}, "guardrails": {{}}, "stages": [{{"name": "canary", "selector": {{}}}}]}})",
                                           rollout_applies);
  const std::string json_empty = fmt::format(R"({{{}, "guardrails": {{}}, "stages": []}})", rollout_applies);
  // TOML integers 1 and 0 in the guardrails come out as 1.0 and 0.0, which only the compact text
  // comparison catches. The second window, given in array form, comes out as a table: its
  // positions map to days, from, to and timeZone. Values such as "soon" and "?" pass the read
  // unchecked.
  const std::string json_full = fmt::format(
      R"({{{}, "guardrails": {{"maxHealthRegression": 0.1, "maxNotReporting": 0.0, "minInSyncRatio": 1.0}},
          "stages": [{{"approval": true, "bakeTime": "soon", "name": "canary",
                       "selector": {{"matchLabels": {{"ring": "0"}}}},
                       "windows": [{{"days": ["mon", "tue"], "from": "09:00", "timeZone": "Europe/Paris", "to": "17:00"}},
                                   {{"days": [], "from": "", "timeZone": "?", "to": "x"}}]}},
                     {{"name": "rest", "selector": {{}}}}]}})",
      rollout_applies);
  // Missing fields are reported in field-table order. With appliesTo and stages both absent, the
  // message names appliesTo. With from and timeZone both absent from a window, it names from.
  // Among elements, the first failing one is reported, so windows[0] is named and windows[1] is
  // not. Duplicate agentKinds are kept, and variant names are case-sensitive.
  const DocumentCase cases[] = {
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"canary\", selector = {}}]", nullptr, json_one.c_str()},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"canary\", selector = {}, approval = false, windows = []}]",
       nullptr, json_one.c_str()},
      {"RolloutPolicy", "r", rollout + "stages = []\nguardrails = {}", nullptr, json_empty.c_str()},
      {"RolloutPolicy", "r",
       rollout + "guardrails = {minInSyncRatio = 1, maxHealthRegression = 0.1, maxNotReporting = 0}\n"
                 "[[spec.stages]]\nname = \"canary\"\nselector = {matchLabels = {ring = \"0\"}}\nbakeTime = \"soon\"\n"
                 "approval = true\n"
                 "windows = [{days = [\"mon\", \"tue\"], from = \"09:00\", to = \"17:00\", timeZone = \"Europe/Paris\"},"
                 " [[], \"\", \"x\", \"?\"]]\n"
                 "[[spec.stages]]\nname = \"rest\"\nselector = {}\n",
       nullptr, json_full.c_str()},
      {"RolloutPolicy", "r", "[spec]\nappliesTo = {agentKinds = [\"telegraf\", \"telegraf\"]}\nstages = []", nullptr,
       R"({"appliesTo": {"agentKinds": ["telegraf", "telegraf"]}, "guardrails": {}, "stages": []})"},
      {"RolloutPolicy", "r", "[spec]\nguardrails = {}", "spec: missing field `appliesTo`"},
      {"RolloutPolicy", "r", rollout, "spec: missing field `stages`"},
      {"RolloutPolicy", "r", "[spec]\nappliesTo = {}\nstages = []", "spec: appliesTo: missing field `agentKinds`"},
      {"RolloutPolicy", "r", "[spec]\nappliesTo = {kinds = []}\nstages = []",
       "spec: appliesTo.kinds: unknown field `kinds`, expected `agentKinds`"},
      {"RolloutPolicy", "r", "[spec]\nappliesTo = {agentKinds = [\"vector\", \"Telegraf\"]}\nstages = []",
       "spec: appliesTo.agentKinds[1]: unknown variant `Telegraf`, expected one of `telegraf`, `elastic-agent`, "
       "`corvane-agent`, `vector`, `logstash`"},
      {"RolloutPolicy", "r", "[spec]\nappliesTo = {agentKinds = \"vector\"}\nstages = []",
       "spec: appliesTo.agentKinds: invalid type: string \"vector\", expected a sequence"},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"a\", selector = \"tier=web\"}]",
       "spec: stages[0].selector: selector must be a table"},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"a\", selector = {matchLabels = {tier = 1}}}]",
       "spec: stages[0].selector: matchLabels.tier must be a string"},
      {"RolloutPolicy", "r", rollout + "stages = [{bakeTime = \"1h\"}]", "spec: stages[0]: missing field `name`"},
      {"RolloutPolicy", "r",
       rollout + "stages = [{name = \"a\", selector = {}}, {name = \"b\", selector = {}}, {name = \"c\"}]",
       "spec: stages[2]: missing field `selector`"},
      {"RolloutPolicy", "r",
       rollout + "stages = [{name = \"a\", selector = {}, windows = [{days = [], from = \"9\", to = \"5\"}]}]",
       "spec: stages[0].windows[0]: missing field `timeZone`"},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"a\", selector = {}, windows = [{days = [], to = \"5\"}]}]",
       "spec: stages[0].windows[0]: missing field `from`"},
      {"RolloutPolicy", "r",
       rollout + "stages = [{name = \"a\", selector = {}, windows = [{}, {days = [\"mon\", 1], from = \"9\", "
                 "to = \"5\", timeZone = \"UTC\"}]}]",
       "spec: stages[0].windows[0]: missing field `days`"},
      {"RolloutPolicy", "r",
       rollout + "stages = [{name = \"a\", selector = {}, windows = [{days = [\"mon\", 1], from = \"9\", "
                 "to = \"5\", timeZone = \"UTC\"}]}]",
       "spec: stages[0].windows[0].days[1]: invalid type: integer `1`, expected a string"},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"a\", selector = {}, windows = [[[\"mon\"], \"9\", \"5\"]]}]",
       "spec: stages[0].windows[0]: invalid length 3, expected struct Window with 4 elements"},
      {"RolloutPolicy", "r", rollout + "stages = [[\"canary\"]]",
       "spec: stages[0]: invalid length 1, expected struct Stage with 5 elements"},
      {"RolloutPolicy", "r", rollout + "stages = [{name = \"a\", selector = {}, approval = \"yes\"}]",
       "spec: stages[0].approval: invalid type: string \"yes\", expected a boolean"},
      {"RolloutPolicy", "r", rollout + "stages = []\nguardrails = {minInSyncRatio = \"high\"}",
       "spec: guardrails.minInSyncRatio: invalid type: string \"high\", expected f64"},
      {"RolloutPolicy", "r", rollout + "stages = []\nguardrails = {maxNotReporting = [0.5]}",
       "spec: guardrails.maxNotReporting: invalid type: sequence, expected f64"},
      {"RolloutPolicy", "r", rollout + "stages = []\nguardrails = 1",
       "spec: guardrails: invalid type: integer `1`, expected struct Guardrails"},
  };
  check_documents(cases);
}

// requireExternalRef = false is written like its absence, and an empty spec is refused because
// anyHost is required.
TEST(SettingsPolicyUsageRecords, ApprovalPolicyDocuments) {
  const DocumentCase cases[] = {
      {"ApprovalPolicy", "a", "[spec]\nanyHost = {matchLabels = {env = \"prod\"}}", nullptr,
       R"({"anyHost": {"matchLabels": {"env": "prod"}}})"},
      {"ApprovalPolicy", "a", "[spec]\nanyHost = {}\nrequireExternalRef = false", nullptr, R"({"anyHost": {}})"},
      {"ApprovalPolicy", "a", "[spec]\nanyHost = {}\nrequireExternalRef = true\nexternalRefPattern = \"^CHG-[0-9]+$\"",
       nullptr, R"({"anyHost": {}, "externalRefPattern": "^CHG-[0-9]+$", "requireExternalRef": true})"},
      {"ApprovalPolicy", "a", "[spec]\nrequireExternalRef = true", "spec: missing field `anyHost`"},
      {"ApprovalPolicy", "a", "", "spec: missing field `anyHost`"},
      {"ApprovalPolicy", "a", "[spec]\nanyHost = \"env=prod\"", "spec: anyHost: selector must be a table"},
      {"ApprovalPolicy", "a", "[spec]\nanyHost = {}\nrequireExternalRef = 1",
       "spec: requireExternalRef: invalid type: integer `1`, expected a boolean"},
  };
  check_documents(cases);
}

// Shared prefix with the three required Usage fields; optional fields are appended after it.
const std::string usage = "[spec]\nselector = {matchLabels = {tier = \"web\"}}\ninterval = \"1h\"\nport = 8080\n";
// Only the interval and selector members; port is spliced in separately where each expected JSON
// needs it.
const char* const usage_json = R"("interval": "1h", "selector": {"matchLabels": {"tier": "web"}})";

TEST(SettingsPolicyUsageRecords, UsageDocuments) {
  // apps is always written, even as {}, while empty products and an absent web are left out.
  const std::string minimal = fmt::format(R"({{"apps": {{}}, {}, "port": 8080}})", usage_json);
  // Products keep spec order (zed before alpha) rather than being sorted by name.
  const std::string full = fmt::format(
      R"({{"apps": {{"unmapped": "anything"}}, {}, "port": 8080,
          "products": [{{"match": ["z*"], "name": "zed"}}, {{"match": [], "name": "alpha"}}],
          "web": {{"domains": ["a.example"], "idleThreshold": "5m"}}}})",
      usage_json);
  // A present web keeps its empty domains list, while the absent idleThreshold is left out.
  const std::string empty_web =
      fmt::format(R"({{"apps": {{}}, {}, "port": 8080, "web": {{"domains": []}}}})", usage_json);
  // `apps = []` reads as the default UsageApps, in line with its row accepting an empty array.
  // port takes exactly 0 through 65535. Any float, even 8080.0, is refused as a type error, not a
  // range error. Products element errors carry their index.
  const DocumentCase cases[] = {
      {"Usage", "u", usage, nullptr, minimal.c_str()},
      {"Usage", "u", usage + "products = []\napps = []", nullptr, minimal.c_str()},
      {"Usage", "u", usage + "apps = {}", nullptr, minimal.c_str()},
      {"Usage", "u",
       usage + "products = [{name = \"zed\", match = [\"z*\"]}, {name = \"alpha\", match = []}]\n"
               "apps = {unmapped = \"anything\"}\nweb = {domains = [\"a.example\"], idleThreshold = \"5m\"}",
       nullptr, full.c_str()},
      {"Usage", "u", usage + "web = {domains = []}", nullptr, empty_web.c_str()},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 0", nullptr,
       R"({"apps": {}, "interval": "1h", "port": 0, "selector": {}})"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 65535", nullptr,
       R"({"apps": {}, "interval": "1h", "port": 65535, "selector": {}})"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"", "spec: missing field `port`"},
      {"Usage", "u", "[spec]\nselector = {}", "spec: missing field `interval`"},
      {"Usage", "u", "[spec]\ninterval = \"1h\"\nport = 1", "spec: missing field `selector`"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 65536",
       "spec: port: invalid value: integer `65536`, expected u16"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 70000",
       "spec: port: invalid value: integer `70000`, expected u16"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = -1",
       "spec: port: invalid value: integer `-1`, expected u16"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 8080.0",
       "spec: port: invalid type: floating point `8080.0`, expected u16"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = \"1h\"\nport = 8080.5",
       "spec: port: invalid type: floating point `8080.5`, expected u16"},
      {"Usage", "u", "[spec]\nselector = {}\ninterval = 30\nport = 80",
       "spec: interval: invalid type: integer `30`, expected a string"},
      {"Usage", "u", "[spec]\nselector = \"tier=web\"\ninterval = \"1h\"\nport = 80",
       "spec: selector: selector must be a table"},
      {"Usage", "u", usage + "products = [{name = \"a\", match = []}, {name = \"b\"}]",
       "spec: products[1]: missing field `match`"},
      {"Usage", "u", usage + "products = [{match = []}]", "spec: products[0]: missing field `name`"},
      {"Usage", "u", usage + "products = [{name = \"a\", pattern = \"x\"}]",
       "spec: products[0].pattern: unknown field `pattern`, expected `name` or `match`"},
      {"Usage", "u", usage + "products = {}", "spec: products: invalid type: map, expected a sequence"},
      {"Usage", "u", usage + "apps = 5", "spec: apps: invalid type: integer `5`, expected struct UsageApps"},
      {"Usage", "u", usage + "apps = {unmapped = \"drop\", other = 1}",
       "spec: apps.other: unknown field `other`, expected `unmapped`"},
      {"Usage", "u", usage + "web = {}", "spec: web: missing field `domains`"},
      {"Usage", "u", usage + "web = {domains = \"a.example\"}",
       "spec: web.domains: invalid type: string \"a.example\", expected a sequence"},
  };
  check_documents(cases);
}

// Telegraf and vector share the Heartbeat record, so both refuse caFile with the same key list.
const char* const heartbeat_keys = "expected one of `interval`, `logLevel`, `logLimit`";

TEST(SettingsPolicyUsageRecords, AgentSettingsDocuments) {
  const std::string unknown_heartbeat_key = fmt::format("spec: heartbeat.caFile: unknown field `caFile`, {}", heartbeat_keys);
  // `telemetry = {}` comes out with enabled true, but `tap = {}` comes out with enabled false. An
  // empty projectedLabels is left out. 4294967295 is the largest u32, and one more is refused. The
  // logstash heartbeat takes caFile but not logLevel. telemetry is not a logstash key, and
  // upgradeSourceUri belongs only to elastic-agent.
  const DocumentCase cases[] = {
      {"Settings", "telegraf", "", nullptr, "{}"},
      {"Settings", "telegraf", "[spec]\nprojectedLabels = []", nullptr, "{}"},
      {"Settings", "telegraf", "[spec]\ntelemetry = {}", nullptr, R"({"telemetry": {"enabled": true}})"},
      {"Settings", "telegraf", "[spec]\ntap = {}", nullptr, R"({"tap": {"enabled": false}})"},
      {"Settings", "telegraf",
       "[spec]\nwatchInterval = \"soon\"\nprojectedLabels = [\"team\", \"env\"]\nhostTag = \"inventory\"\n"
       "heartbeat = {interval = \"30s\", logLevel = \"debug\", logLimit = 4294967295}\n"
       "status = {fail = \"f\", warn = \"w\"}\n"
       "telemetry = {enabled = false, interval = \"1m\", selector = {matchLabels = {tier = \"web\"}}}\n"
       "tap = {enabled = true, maxSeconds = 0, maxEvents = 500, redact = [\"password\"]}",
       nullptr,
       R"({"heartbeat": {"interval": "30s", "logLevel": "debug", "logLimit": 4294967295}, "hostTag": "inventory",
           "projectedLabels": ["team", "env"], "status": {"fail": "f", "warn": "w"},
           "tap": {"enabled": true, "maxEvents": 500, "maxSeconds": 0, "redact": ["password"]},
           "telemetry": {"enabled": false, "interval": "1m", "selector": {"matchLabels": {"tier": "web"}}},
           "watchInterval": "soon"})"},
      {"Settings", "telegraf", "[spec]\nheartbeat = {caFile = \"/ca.pem\"}", unknown_heartbeat_key.c_str()},
      {"Settings", "telegraf", "[spec]\nheartbeat = {logLimit = 4294967296}",
       "spec: heartbeat.logLimit: invalid value: integer `4294967296`, expected u32"},
      {"Settings", "telegraf", "[spec]\nheartbeat = {logLimit = -1}",
       "spec: heartbeat.logLimit: invalid value: integer `-1`, expected u32"},
      {"Settings", "telegraf", "[spec]\ntap = {maxSeconds = true}",
       "spec: tap.maxSeconds: invalid type: boolean `true`, expected u32"},
      {"Settings", "telegraf", "[spec]\ntap = {maxSeconds = 1.5}",
       "spec: tap.maxSeconds: invalid type: floating point `1.5`, expected u32"},
      {"Settings", "telegraf", "[spec]\ntap = {maxBytes = 1}",
       "spec: tap.maxBytes: unknown field `maxBytes`, expected one of `enabled`, `maxSeconds`, `maxEvents`, `redact`"},
      {"Settings", "telegraf", "[spec]\ntelemetry = {enabled = 1}",
       "spec: telemetry.enabled: invalid type: integer `1`, expected a boolean"},
      {"Settings", "telegraf", "[spec]\nhostTag = \"upper\"",
       "spec: hostTag: unknown variant `upper`, expected one of `lowercase`, `inventory`, `agent`"},
      {"Settings", "telegraf", "[spec]\nstatus = 5", "spec: status: invalid type: integer `5`, expected struct HeartbeatStatus"},
      {"Settings", "telegraf", "[spec]\nstatus = {fail = \"f\", warn = \"w\", ok = \"o\"}",
       "spec: status.ok: unknown field `ok`, expected `fail` or `warn`"},
      {"Settings", "vector", "[spec]", nullptr, "{}"},
      {"Settings", "vector", "[spec]\ntelemetry = {interval = \"1m\"}\ntap = {maxSeconds = 60}\npollInterval = \"30s\"",
       nullptr,
       R"({"pollInterval": "30s", "tap": {"enabled": false, "maxSeconds": 60}, "telemetry": {"enabled": true, "interval": "1m"}})"},
      {"Settings", "vector", "[spec]\nheartbeat = {caFile = \"/ca.pem\"}", unknown_heartbeat_key.c_str()},
      {"Settings", "vector", "[spec]\ntap = {maxSeconds = -1}", "spec: tap.maxSeconds: invalid value: integer `-1`, expected u32"},
      {"Settings", "vector", "[spec]\npollInterval = 30", "spec: pollInterval: invalid type: integer `30`, expected a string"},
      {"Settings", "vector", "[spec]\nupgradeSourceUri = \"u\"",
       "spec: upgradeSourceUri: unknown field `upgradeSourceUri`, expected one of `pollInterval`, `heartbeat`, "
       "`projectedLabels`, `telemetry`, `tap`"},
      {"Settings", "vector", "[spec]\nprojectedLabels = \"team\"",
       "spec: projectedLabels: invalid type: string \"team\", expected a sequence"},
      {"Settings", "vector", "[spec]\ntelemetry = {selector = \"tier=web\"}",
       "spec: telemetry.selector: selector must be a table"},
      {"Settings", "vector", "[spec]\ntap = {redact = [\"a\", 1]}",
       "spec: tap.redact[1]: invalid type: integer `1`, expected a string"},
      {"Settings", "logstash", "[spec]\nheartbeat = {caFile = \"/ca.pem\", interval = \"1m\"}\ntap = {enabled = true}",
       nullptr, R"({"heartbeat": {"caFile": "/ca.pem", "interval": "1m"}, "tap": {"enabled": true}})"},
      {"Settings", "logstash", "[spec]\nheartbeat = {logLevel = \"info\"}",
       "spec: heartbeat.logLevel: unknown field `logLevel`, expected `interval` or `caFile`"},
      {"Settings", "logstash", "[spec]\ntelemetry = {}",
       "spec: telemetry: unknown field `telemetry`, expected one of `pollInterval`, `heartbeat`, `projectedLabels`, "
       "`tap`"},
      {"Settings", "elastic-agent", "[spec]\npollTimeout = \"5m\"\nprojectedLabels = [\"a\"]\nupgradeSourceUri = \"x\"",
       nullptr, R"({"pollTimeout": "5m", "projectedLabels": ["a"], "upgradeSourceUri": "x"})"},
  };
  check_documents(cases);
}

// Each name reads an empty spec to {}. mcp = false and an empty metricLabels are left out, while
// promptAddendum = "" and passedRunsKept = 0 are kept because they were given. Duplicate labels
// stay, and failedRunsKept refuses negatives, values above u32 and floats.
TEST(SettingsPolicyUsageRecords, PlatformSettingsDocuments) {
  const DocumentCase cases[] = {
      {"Settings", "journeys", "[spec]", nullptr, "{}"},
      {"Settings", "usage", "[spec]", nullptr, "{}"},
      {"Settings", "retention", "[spec]", nullptr, "{}"},
      {"Settings", "assistant", "[spec]", nullptr, "{}"},
      {"Settings", "alerting", "[spec]", nullptr, "{}"},
      {"Settings", "assistant", "[spec]\nmcp = false", nullptr, "{}"},
      {"Settings", "assistant", "[spec]\nmcp = true\ndefaultModel = \"m\"\npromptAddendum = \"\"", nullptr,
       R"({"defaultModel": "m", "mcp": true, "promptAddendum": ""})"},
      {"Settings", "journeys", "[spec]\npassedRunsKept = 0\nmetricLabels = []", nullptr, R"({"passedRunsKept": 0})"},
      {"Settings", "journeys", "[spec]\nfailedRunsKept = 4294967295\nmetricLabels = [\"site\"]", nullptr,
       R"({"failedRunsKept": 4294967295, "metricLabels": ["site"]})"},
      {"Settings", "retention", "[spec]\nsilentAgents = \"12h\"\ndiagnostics = \"forever\"", nullptr,
       R"({"diagnostics": "forever", "silentAgents": "12h"})"},
      {"Settings", "alerting", "[spec]\nlabels = [\"team\", \"team\"]\nforbiddenAlertLabels = [\"x\"]", nullptr,
       R"({"forbiddenAlertLabels": ["x"], "labels": ["team", "team"]})"},
      {"Settings", "journeys", "[spec]\nfailedRunsKept = -5",
       "spec: failedRunsKept: invalid value: integer `-5`, expected u32"},
      {"Settings", "journeys", "[spec]\nfailedRunsKept = 4294967296",
       "spec: failedRunsKept: invalid value: integer `4294967296`, expected u32"},
      {"Settings", "journeys", "[spec]\nfailedRunsKept = 10.0",
       "spec: failedRunsKept: invalid type: floating point `10.0`, expected u32"},
      {"Settings", "assistant", "[spec]\nmcp = 1", "spec: mcp: invalid type: integer `1`, expected a boolean"},
      {"Settings", "assistant", "[spec]\nmcp = \"true\"", "spec: mcp: invalid type: string \"true\", expected a boolean"},
      {"Settings", "alerting", "[spec]\nlabels = 3", "spec: labels: invalid type: integer `3`, expected a sequence"},
      {"Settings", "alerting", "[spec]\nrequiredTags = [\"a\", 1]",
       "spec: requiredTags[1]: invalid type: integer `1`, expected a string"},
      {"Settings", "usage", "[spec]\nretention = \"1d\"",
       "spec: retention: unknown field `retention`, expected `metricLabels`"},
      {"Settings", "retention", "[spec]\nsilentAgents = 12",
       "spec: silentAgents: invalid type: integer `12`, expected a string"},
      {"Settings", "retention", "[spec]\nmetricLabels = []",
       "spec: metricLabels: unknown field `metricLabels`, expected one of `statusEvents`, `agentLogs`, "
       "`secretDeliveries`, `artifactsUnreferenced`, `silentAgents`, `diagnostics`"},
      {"Settings", "retention", "[spec]\nfoo = 1",
       "spec: foo: unknown field `foo`, expected one of `statusEvents`, `agentLogs`, `secretDeliveries`, "
       "`artifactsUnreferenced`, `silentAgents`, `diagnostics`"},
  };
  check_documents(cases);
}

// The name picks the object: the same spec reads under one name and not
// under another, and each name's body holds its own alternative.
TEST(SettingsPolicyUsageRecords, SettingsNamePicksTheObject) {
  // Pairs each Settings name with the alternative index its body must hold. The list keeps the
  // variant's order, from telegraf at 0 to alerting at 8.
  const std::pair<const char*, std::size_t> names[] = {
      {"telegraf", 0}, {"elastic-agent", 1}, {"vector", 2},    {"logstash", 3}, {"journeys", 4},
      {"usage", 5},    {"retention", 6},     {"assistant", 7}, {"alerting", 8},
  };
  for (const auto& [name, index] : names) {
    // An empty object reads under every name, because no settings record has a required field.
    auto body = read_spec_body(cv::core::SpecKind::Settings, name, Json::object());
    ASSERT_TRUE(body) << name;
    EXPECT_EQ(std::get<Settings>(*body).index(), index) << name;
  }
  // An empty telemetry table gives enabled true with interval and selector unset, matching the
  // JSON written by the telegraf case above.
  auto telegraf = read_spec_body(cv::core::SpecKind::Settings, "telegraf", json_value(R"({"telemetry": {}})"));
  ASSERT_TRUE(telegraf);
  const auto& settings = std::get<TelegrafSettings>(std::get<Settings>(*telegraf));
  ASSERT_TRUE(settings.telemetry);
  EXPECT_EQ(*settings.telemetry, (AgentTelemetry{true, std::nullopt, std::nullopt}));
}

// The records against the outcomes of their Rust mirror (serde's wording).
std::optional<std::string> read_as(const std::string& type, const Json& value) {
  // Dispatches a record name from the case files to its typed read, so the shared runner can stay
  // untyped.
  if (type == "AppliesTo") return read_error<AppliesTo>(value);
  if (type == "Window") return read_error<Window>(value);
  if (type == "Stage") return read_error<Stage>(value);
  if (type == "Guardrails") return read_error<Guardrails>(value);
  if (type == "RolloutPolicy") return read_error<RolloutPolicy>(value);
  if (type == "ApprovalPolicy") return read_error<ApprovalPolicy>(value);
  if (type == "Product") return read_error<Product>(value);
  if (type == "UsageApps") return read_error<UsageApps>(value);
  if (type == "UsageWeb") return read_error<UsageWeb>(value);
  if (type == "Usage") return read_error<Usage>(value);
  if (type == "Heartbeat") return read_error<Heartbeat>(value);
  if (type == "LogstashHeartbeat") return read_error<LogstashHeartbeat>(value);
  if (type == "HeartbeatStatus") return read_error<HeartbeatStatus>(value);
  if (type == "AgentTelemetry") return read_error<AgentTelemetry>(value);
  if (type == "Tap") return read_error<Tap>(value);
  if (type == "TelegrafSettings") return read_error<TelegrafSettings>(value);
  if (type == "VectorSettings") return read_error<VectorSettings>(value);
  if (type == "LogstashSettings") return read_error<LogstashSettings>(value);
  if (type == "ElasticSettings") return read_error<ElasticSettings>(value);
  if (type == "JourneySettings") return read_error<JourneySettings>(value);
  if (type == "UsageSettings") return read_error<UsageSettings>(value);
  if (type == "RetentionSettings") return read_error<RetentionSettings>(value);
  if (type == "AssistantSettings") return read_error<AssistantSettings>(value);
  if (type == "AlertingSettings") return read_error<AlertingSettings>(value);
  // An unknown name must fail the test. Returning nullopt alone would look like a successful read.
  ADD_FAILURE() << "unknown type " << type;
  return std::nullopt;
}

TEST(SettingsPolicyUsageRecords, AgreeWithTheRustMirror) {
  // Each case file is checked through read_as.
  cv::testing::expect_typed_cases("typed-cases-policies.json", &read_as, 600);
  cv::testing::expect_typed_cases("typed-cases-usage.json", &read_as, 350);
  cv::testing::expect_typed_cases("typed-cases-settings.json", &read_as, 1600);
}

}  // namespace settings_policy_usage_test
}  // namespace cv::spec
