// Secrets, target sets, pipelines and attachments, placements and journeys:
// their field tables (keys, order, kinds, defaults) seen through messages,
// their JSON forms and whole documents.
#include <span>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "support/json.hpp"
#include "support/typed_cases.hpp"

namespace cv::spec {
namespace fleet_objects_test {

using cv::core::Json;
using cv::testing::json_value;

// The top-level table of a TOML fragment.
Json toml(std::string_view text) {
  // The fragment is parsed to the JSON model; a parse error fails the test here instead of being
  // returned.
  auto value = load_spec_text(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message);
  // After a failed parse the test carries on with an empty object; the EXPECT above has already
  // marked it failed.
  return value ? *value : Json::object();
}

// The path-bearing message of a read, or none when it reads.
template <class T>
std::optional<std::string> outcome(const Json& value) {
  auto read = read_typed<T>(value);
  if (read) return std::nullopt;
  // text() prefixes the field path, as in "max: invalid value: ...". A failure at the top level
  // has no prefix, as in "missing field `source`".
  return read.error().text();
}
using Outcome = std::optional<std::string> (*)(const Json&);

// A failed read is recorded as a test failure and yields a default-constructed T, so the caller's
// later checks still run.
template <class T>
T read_toml(std::string_view text) {
  auto read = read_typed<T>(toml(text));
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().text());
  return read ? std::move(*read) : T{};
}

// The JSON form of a fragment's record, after checking that the form reads
// back to an equal record.
template <class T>
std::string json_form(std::string_view text) {
  const T record = read_toml<T>(text);
  // The written form is then read again, proving the writer only emits what the reader accepts.
  const Json written = typed_to_json(record);
  auto again = read_typed<T>(written);
  EXPECT_TRUE(again) << text << ": " << (again ? "" : again.error().text());
  if (again) {
    // Uses the record's defaulted operator==, so a value the writer drops while it is not at its
    // default shows up here as a mismatch.
    EXPECT_TRUE(*again == record) << text << " does not read back from " << cv::core::json_compact(written);
  }
  // The compact text lists keys sorted at every level, which is why the expected forms below are
  // sorted rather than in declaration order.
  return cv::core::json_compact(written);
}

// One record type probed three ways: a stray key, an empty array and the integer 7.
struct RecordRow {
  const char* name;
  Outcome read;
  const char* fields;         // the expected part of the unknown-field message
  const char* empty_array;    // nullptr: an empty array reads
};

// One row per record: a stray key names every field in declaration order, an
// empty array reports the first required position, a text names the record.
TEST(FleetObjects, EveryRecordsKeysAndArrayForm) {
  // The unknown-field list is worded "`a`" for one field, "`a` or `b`" for two and "one of ..."
  // for more. Records with no required field read from []. Secret reports length 1 because
  // minAssurance at position 0 is defaulted and grant at position 1 is the first required. Targets
  // reports 5 for source, its only required field.
  const RecordRow rows[] = {
      {"SecretRef", &outcome<SecretRef>, "`secretRef`", "invalid length 0, expected struct SecretRef with 1 element"},
      {"SecretSource", &outcome<SecretSource>, "one of `connection`, `path`, `key`",
       "invalid length 0, expected struct SecretSource with 3 elements"},
      {"SecretConstraints", &outcome<SecretConstraints>, "`charset` or `maxLength`", nullptr},
      {"Secret", &outcome<Secret>, "one of `minAssurance`, `grant`, `constraints`, `source`",
       "invalid length 1, expected struct Secret with 4 elements"},
      {"UsableBy", &outcome<UsableBy>, "`teams`", nullptr},
      {"TargetLimits", &outcome<TargetLimits>, "`removedPercent` or `removedMin`", nullptr},
      {"HostsSource", &outcome<HostsSource>, "`selector`", "invalid length 0, expected struct HostsSource with 1 element"},
      {"TargetSource", &outcome<TargetSource>,
       "one of `connection`, `object`, `networkView`, `networks`, `networkAttrs`, `name`, `dnsView`, `hosts`", nullptr},
      {"Targets", &outcome<Targets>, "one of `usableBy`, `key`, `attrs`, `max`, `limits`, `source`",
       "invalid length 5, expected struct Targets with 6 elements"},
      {"PublishedInput", &outcome<PublishedInput>,
       "one of `source`, `profile`, `url`, `username`, `password`, `usableBy`, `senders`",
       "invalid length 0, expected struct PublishedInput with 7 elements"},
      {"Pipeline", &outcome<Pipeline>, "`layer` or `inputs`", "invalid length 0, expected struct Pipeline with 2 elements"},
      {"Attachment", &outcome<Attachment>, "one of `pipeline`, `input`, `selector`, `measurements`, `enabled`",
       "invalid length 0, expected struct Attachment with 5 elements"},
      {"Placement", &outcome<Placement>, "one of `among`, `count`, `spread`, `label`, `grace`",
       "invalid length 0, expected struct Placement with 5 elements"},
      {"Viewport", &outcome<Viewport>, "`width` or `height`", "invalid length 0, expected struct Viewport with 2 elements"},
      {"Browser", &outcome<Browser>, "one of `startUrl`, `allowHosts`, `viewport`",
       "invalid length 0, expected struct Browser with 3 elements"},
      {"Desktop", &outcome<Desktop>, "`app`", "invalid length 0, expected struct Desktop with 1 element"},
      {"Journey", &outcome<Journey>,
       "one of `interval`, `timeout`, `selector`, `browser`, `desktop`, `secrets`, `script`, `evidence`",
       "invalid length 0, expected struct Journey with 8 elements"},
  };
  for (const auto& row : rows) {
    // The message starts "zz:" because the stray key is itself the field the error is reported at.
    EXPECT_EQ(row.read(json_value(R"({"zz": 1})")), fmt::format("zz: unknown field `zz`, expected {}", row.fields))
        << row.name;
    // An empty array is the array form with nothing in it; it reads only when no field is
    // required.
    EXPECT_EQ(row.read(Json::array()), row.empty_array ? std::optional<std::string>(row.empty_array) : std::nullopt)
        << row.name;
    // SecretRef names the wrong kind without its value, the same hiding checked in
    // SecretReferencesDoNotEchoTheValue; every other record echoes `7`.
    const std::string found = row.name == std::string_view("SecretRef") ? "integer" : "integer `7`";
    EXPECT_EQ(row.read(Json(7)), fmt::format("invalid type: {}, expected struct {}", found, row.name)) << row.name;
  }
}

// Prefixes of a full array form, paired with the outcome each prefix length must give.
struct LengthRow {
  const char* name;
  Outcome read;
  const char* full;  // every element, in declaration order
  std::vector<std::pair<std::size_t, const char*>> lengths;  // nullptr: reads
};

// Optional and defaulted fields may be left out of the array form; the
// position reported is the first required one not reached, which is not
// the number of elements given.
TEST(FleetObjects, ArrayFormsStopAtTheFirstRequiredPositionNotReached) {
  // Journey traced: two elements fill interval and timeout, so selector at position 2 is reported.
  // Three to six elements stop before script at position 6, and browser, desktop and secrets are
  // optional, so all report 6. Seven reaches script and reads, since evidence is defaulted.
  // Placement likewise reports 3 for two elements, because spread at position 2 is optional and
  // label sits at 3.
  const LengthRow rows[] = {
      {"Secret", &outcome<Secret>, R"(["high", {}, {}, ["c", "p"]])",
       {{0, "invalid length 1, expected struct Secret with 4 elements"},
        {1, "invalid length 1, expected struct Secret with 4 elements"},
        {2, nullptr},
        {4, nullptr}}},
      {"Journey", &outcome<Journey>, R"(["1m", "10s", {}, ["https://a"], ["app"], {}, "app.open", false])",
       {{2, "invalid length 2, expected struct Journey with 8 elements"},
        {3, "invalid length 6, expected struct Journey with 8 elements"},
        {4, "invalid length 6, expected struct Journey with 8 elements"},
        {5, "invalid length 6, expected struct Journey with 8 elements"},
        {6, "invalid length 6, expected struct Journey with 8 elements"},
        {7, nullptr},
        {8, nullptr}}},
      {"PublishedInput", &outcome<PublishedInput>,
       R"(["main", "prometheus-remote-write", "https://in", "u", {"secretRef": "p"}, {"teams": ["a"]}, {}])",
       {{4, "invalid length 4, expected struct PublishedInput with 7 elements"},
        {5, "invalid length 6, expected struct PublishedInput with 7 elements"},
        {6, "invalid length 6, expected struct PublishedInput with 7 elements"},
        {7, nullptr}}},
      {"Placement", &outcome<Placement>, R"([{}, 2, "zone", {"db": "yes"}, "10m"])",
       {{0, "invalid length 0, expected struct Placement with 5 elements"},
        {1, "invalid length 1, expected struct Placement with 5 elements"},
        {2, "invalid length 3, expected struct Placement with 5 elements"},
        {3, "invalid length 3, expected struct Placement with 5 elements"},
        {4, nullptr},
        {5, nullptr}}},
      {"Attachment", &outcome<Attachment>, R"(["p", "main", {}, ["cpu"], true])",
       {{2, "invalid length 2, expected struct Attachment with 5 elements"}, {3, nullptr}, {4, nullptr}}},
      {"SecretSource", &outcome<SecretSource>, R"(["vault", "kv/db", "password"])",
       {{1, "invalid length 1, expected struct SecretSource with 3 elements"}, {2, nullptr}}},
  };
  for (const auto& row : rows) {
    const Json full = json_value(row.full);
    for (const auto& [n, message] : row.lengths) {
      Json list = Json::array();
      // Copies the first n elements of the full form; every n listed is at most its size.
      for (std::size_t i = 0; i < n; ++i) list.push_back(full[i]);
      EXPECT_EQ(row.read(list), message ? std::optional<std::string>(message) : std::nullopt) << row.name << " " << n;
    }
    // One element past the field count is rejected, and the message gives the count received
    // rather than the count expected.
    Json longer = full;
    longer.push_back("extra");
    EXPECT_EQ(row.read(longer), fmt::format("invalid length {}, expected fewer elements in array", longer.size()))
        << row.name;
  }
  // Left-out trailing fields take their defaults.
  auto journey = read_typed<Journey>(json_value(R"(["1m", "10s", {}, null, null, {}, "app.open"])"));
  // null fills the optional browser and desktop positions, so seven elements still reach script
  // and leave only evidence out.
  ASSERT_TRUE(journey);
  // evidence defaults to true when its position is left out.
  EXPECT_TRUE(journey->evidence);
  auto attachment = read_typed<Attachment>(json_value(R"(["p", "main", {}])"));
  ASSERT_TRUE(attachment);
  // enabled defaults to false and measurements to an empty list, matching the TOML defaults.
  EXPECT_FALSE(attachment->enabled);
  EXPECT_TRUE(attachment->measurements.empty());
}

// The fragment is a std::string so cases can be built by the helper functions at run time, not
// only from literals.
struct Case {
  std::string toml;
  const char* message;  // the path-bearing message; nullptr: reads
};

// Compares optionals, so a read that unexpectedly succeeds shows as nullopt against the expected
// text, and one that fails shows its message.
template <class T>
void expect_cases(std::span<const Case> cases) {
  for (const auto& c : cases) {
    const auto got = outcome<T>(toml(c.toml));
    EXPECT_EQ(got, c.message ? std::optional<std::string>(c.message) : std::nullopt) << c.toml;
  }
}

// The Targets unknown-field list in declaration order, formatted below into the full stray-key
// message.
constexpr std::string_view kTargetsFields = "one of `usableBy`, `key`, `attrs`, `max`, `limits`, `source`";

TEST(FleetObjects, TargetsMessages) {
  const std::string stray =
      fmt::format("zz: unknown field `zz`, expected {}", kTargetsFields);
  // max accepts the whole u32 range, 0 through 4294967295. -1 and 4294967296 are invalid values,
  // while 1000.5 is an invalid type because a float is never taken as an integer. Strings are
  // quoted in these messages, and variant names such as ipv4address are case-sensitive. A selector
  // given as a string fails with the selector reader's own wording, not the generic one.
  const Case cases[] = {
      {"source = {}", nullptr},
      {"max = 0\nsource = {}", nullptr},
      {"max = 4294967295\nsource = {}", nullptr},
      {"max = -1\nsource = {}", "max: invalid value: integer `-1`, expected u32"},
      {"max = 4294967296\nsource = {}", "max: invalid value: integer `4294967296`, expected u32"},
      {"max = 1000.5\nsource = {}", "max: invalid type: floating point `1000.5`, expected u32"},
      {"key = \"name\"", "missing field `source`"},
      {"source = \"ipam\"", R"(source: invalid type: string "ipam", expected struct TargetSource)"},
      {"source = {hosts = {}}", "source.hosts: missing field `selector`"},
      {"source = {hosts = {selector = \"role=db\"}}", "source.hosts.selector: selector must be a table"},
      {"attrs = {site = 1}\nsource = {}", "attrs.site: invalid type: integer `1`, expected a string"},
      {"source = {networkAttrs = {site = 1}}", "source.networkAttrs.site: invalid type: integer `1`, expected a string"},
      {"source = {networks = \"10.0.0.0/8\"}",
       R"(source.networks: invalid type: string "10.0.0.0/8", expected a sequence)"},
      {"source = {object = \"ipv4address\"}", nullptr},
      {"source = {object = \"record:host\"}", nullptr},
      {"source = {object = \"IPV4ADDRESS\"}",
       "source.object: unknown variant `IPV4ADDRESS`, expected `ipv4address` or `record:host`"},
      {"key = \"id\"\nsource = {}", "key: unknown variant `id`, expected `address` or `name`"},
      {"usableBy = {team = [\"ops\"]}\nsource = {}", "usableBy.team: unknown field `team`, expected `teams`"},
      {"limits = {removedPercent = -5}\nsource = {}", "limits.removedPercent: invalid value: integer `-5`, expected u32"},
      {"limits = {removed = 5}\nsource = {}",
       "limits.removed: unknown field `removed`, expected `removedPercent` or `removedMin`"},
      {"source = {dnsview = \"default\"}",
       "source.dnsview: unknown field `dnsview`, expected one of `connection`, `object`, `networkView`, `networks`, "
       "`networkAttrs`, `name`, `dnsView`, `hosts`"},
  };
  expect_cases<Targets>(cases);
  // A valid source sits beside the stray key so the unknown field is the only failure.
  EXPECT_EQ(outcome<Targets>(toml("zz = 1\nsource = {}")), stray);
}

TEST(FleetObjects, TargetsJsonForm) {
  // Only source is required. max defaults to 1000 and key to Address, so this record equals a
  // default Targets with just the connection set.
  const Targets minimal = read_toml<Targets>("source = {connection = \"ipam\"}");
  Targets expected;
  expected.source.connection = "ipam";
  EXPECT_EQ(minimal, expected);
  EXPECT_EQ(minimal.max, 1000u);
  EXPECT_EQ(minimal.key, TargetKey::Address);

  // max is written every time, at 1000 or even 0. A key of address, an empty limits table and an
  // empty team list are all dropped. A limits table holding a value is kept with only that value.
  const std::pair<const char*, const char*> forms[] = {
      {"source = {connection = \"ipam\"}", R"({"max":1000,"source":{"connection":"ipam"}})"},
      {"key = \"name\"\nsource = {}", R"({"key":"name","max":1000,"source":{}})"},
      {"key = \"address\"\nsource = {}", R"({"max":1000,"source":{}})"},
      {"limits = {}\nsource = {}", R"({"max":1000,"source":{}})"},
      {"limits = {removedMin = 5}\nsource = {}", R"({"limits":{"removedMin":5},"max":1000,"source":{}})"},
      {"usableBy = {teams = []}\nsource = {}", R"({"max":1000,"source":{}})"},
      {"usableBy = {teams = [\"ops\"]}\nsource = {}", R"({"max":1000,"source":{},"usableBy":{"teams":["ops"]}})"},
      {"max = 0\nsource = {hosts = {selector = {matchLabels = {role = \"db\"}}}}",
       R"({"max":0,"source":{"hosts":{"selector":{"matchLabels":{"role":"db"}}}}})"},
      {R"(
usableBy = {teams = ["ops", "net"]}
key = "name"
attrs = {site = "extattrs.Site", rack = "extattrs.Rack"}
max = 50
limits = {removedPercent = 10, removedMin = 2}
[source]
connection = "ipam"
object = "record:host"
networkView = "default"
networks = ["10.0.0.0/8", "192.168.0.0/16"]
networkAttrs = {Site = "hq"}
name = "*.corp"
dnsView = "internal"
)",
       R"({"attrs":{"rack":"extattrs.Rack","site":"extattrs.Site"},"key":"name","limits":{"removedMin":2,)"
       R"("removedPercent":10},"max":50,"source":{"connection":"ipam","dnsView":"internal","name":"*.corp",)"
       R"("networkAttrs":{"Site":"hq"},"networkView":"default","networks":["10.0.0.0/8","192.168.0.0/16"],)"
       R"("object":"record:host"},"usableBy":{"teams":["ops","net"]}})"},
  };
  for (const auto& [text, json] : forms) EXPECT_EQ(json_form<Targets>(text), json) << text;
  // The writer of the team list itself always writes it.
  EXPECT_EQ(typed_to_json(UsableBy{}), json_value(R"({"teams": []})"));
}

// A published input's table under its name.
std::string input_table(std::string_view name) {
  // Doubled braces escape fmt's replacement syntax, so the inline tables reach the TOML as single
  // braces; only the table name is substituted.
  return fmt::format(R"(
[inputs.{}]
source = "prom-1"
profile = "prometheus-remote-write"
url = "https://in.example.com/write"
username = "sender"
password = {{secretRef = "prw_password"}}
senders = {{matchLabels = {{site = "hq"}}}}
)",
                     name);
}

// The extra text follows the [inputs.main] header, so plain keys in it land inside that input and
// not at the top level.
std::string pipeline_with(std::string_view extra) {
  return fmt::format("layer = \"metrics\"\n{}{}", input_table("main"), extra);
}

// The pipeline with the password itself where its reference belongs.
std::string pipeline_with_text_password() {
  std::string text = pipeline_with("");
  const std::string_view ref = "{secretRef = \"prw_password\"}";
  // The pipeline text holds the reference once, on the password line, so the first match is the
  // one replaced by a string.
  text.replace(text.find(ref), ref.size(), "\"hunter2\"");
  return text;
}

TEST(FleetObjects, PipelineAndAttachmentMessages) {
  // Each erase runs from the key to its newline inclusive, removing whole lines. The read then
  // names url, which is declared before senders.
  std::string without_url_and_senders = pipeline_with("");
  for (std::string_view key : {"url = ", "senders = "}) {
    const auto at = without_url_and_senders.find(key);
    without_url_and_senders.erase(at, without_url_and_senders.find('\n', at) + 1 - at);
  }
  std::string underscored = pipeline_with("");
  // 23 is the length of "prometheus-remote-write", and the underscored spelling has the same
  // length.
  underscored.replace(underscored.find("prometheus-remote-write"), 23, "prometheus_remote_write");
  // inputs must be a table keyed by input name: an empty one reads and an array is rejected. A
  // second input table is read on its own; it has source, so profile, the next field, is reported
  // under inputs.other.
  const Case pipeline_cases[] = {
      {"layer = \"metrics\"", "missing field `inputs`"},
      {"layer = \"metrics\"\ninputs = {}", nullptr},
      {"inputs = {}", "missing field `layer`"},
      {"layer = \"metrics\"\ninputs = []", "inputs: invalid type: sequence, expected a map"},
      {without_url_and_senders, "inputs.main: missing field `url`"},
      {pipeline_with(""), nullptr},
      {underscored,
       "inputs.main.profile: unknown variant `prometheus_remote_write`, expected `prometheus-remote-write`"},
      // The value written where the reference belongs is not repeated.
      {pipeline_with_text_password(), "inputs.main.password: invalid type: string, expected struct SecretRef"},
      {pipeline_with("usableBy = {teams = \"ops\"}\n"),
       R"(inputs.main.usableBy.teams: invalid type: string "ops", expected a sequence)"},
      {pipeline_with("[inputs.other]\nsource = \"x\"\n"), "inputs.other: missing field `profile`"},
  };
  expect_cases<Pipeline>(pipeline_cases);

  // Attachment needs pipeline, input and selector. enabled takes only a boolean, so the string
  // "true" fails. A bad list element is reported with its index, as measurements[1].
  const Case attachment_cases[] = {
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}", nullptr},
      {"pipeline = \"p\"\ninput = \"main\"", "missing field `selector`"},
      {"input = \"main\"", "missing field `pipeline`"},
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}\nenabled = \"true\"",
       R"(enabled: invalid type: string "true", expected a boolean)"},
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}\nmeasurements = [\"cpu\", 3]",
       "measurements[1]: invalid type: integer `3`, expected a string"},
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {matchLabels = []}", "selector: matchLabels must be a table"},
      {"pipeline = 1\ninput = \"main\"\nselector = {}", "pipeline: invalid type: integer `1`, expected a string"},
  };
  expect_cases<Attachment>(attachment_cases);
}

TEST(FleetObjects, PipelineAndAttachmentJsonForms) {
  const Pipeline pipeline = read_toml<Pipeline>(pipeline_with(""));
  ASSERT_EQ(pipeline.inputs.size(), 1u);
  // The ASSERT above guarantees exactly one input, so at finds main.
  const PublishedInput& main = pipeline.inputs.at("main");
  EXPECT_TRUE(main.usable_by.teams.empty());
  EXPECT_EQ(main.password, SecretRef{"prw_password"});
  EXPECT_EQ(main.profile, InputProfile::PrometheusRemoteWrite);

  // usableBy is left out while its team list is empty and written once the list is non-empty; keys
  // stay sorted inside each input.
  const std::pair<std::string, const char*> forms[] = {
      {"layer = \"metrics\"\ninputs = {}", R"({"inputs":{},"layer":"metrics"})"},
      {pipeline_with(""),
       R"({"inputs":{"main":{"password":{"secretRef":"prw_password"},"profile":"prometheus-remote-write",)"
       R"("senders":{"matchLabels":{"site":"hq"}},"source":"prom-1","url":"https://in.example.com/write",)"
       R"("username":"sender"}},"layer":"metrics"})"},
      {pipeline_with("usableBy = {teams = [\"web\"]}\n"),
       R"({"inputs":{"main":{"password":{"secretRef":"prw_password"},"profile":"prometheus-remote-write",)"
       R"("senders":{"matchLabels":{"site":"hq"}},"source":"prom-1","url":"https://in.example.com/write",)"
       R"("usableBy":{"teams":["web"]},"username":"sender"}},"layer":"metrics"})"},
  };
  for (const auto& [text, json] : forms) EXPECT_EQ(json_form<Pipeline>(text), json) << text;

  // Inputs come out in byte order of their names, whatever the source order.
  const Pipeline two = read_toml<Pipeline>("layer = \"metrics\"\n" + input_table("b") + input_table("a"));
  ASSERT_EQ(two.inputs.size(), 2u);
  const std::string written = cv::core::json_compact(typed_to_json(two));
  // Positions in the compact text show which name was written first.
  EXPECT_LT(written.find("\"a\":"), written.find("\"b\":")) << written;

  // enabled is always written, false included, whereas an empty measurements list is dropped.
  // Measurement names keep the order given, not sorted order.
  const std::pair<const char*, const char*> attachments[] = {
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}",
       R"({"enabled":false,"input":"main","pipeline":"p","selector":{}})"},
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}\nenabled = true\nmeasurements = []",
       R"({"enabled":true,"input":"main","pipeline":"p","selector":{}})"},
      {"pipeline = \"p\"\ninput = \"main\"\nselector = {}\nmeasurements = [\"mem\", \"cpu_*\"]",
       R"({"enabled":false,"input":"main","measurements":["mem","cpu_*"],"pipeline":"p","selector":{}})"},
  };
  for (const auto& [text, json] : attachments) EXPECT_EQ(json_form<Attachment>(text), json) << text;
  // Left out in the TOML, enabled reads as false.
  EXPECT_FALSE(read_toml<Attachment>("pipeline = \"p\"\ninput = \"main\"\nselector = {}").enabled);
}

TEST(FleetObjects, PlacementMessagesAndJsonForm) {
  // count takes 0 and any u32. A float is an invalid type even when whole, as 3.0 shows, and a
  // string is too. label is required but may be empty, and grace must be a string, so 10 is
  // rejected.
  const Case cases[] = {
      {"among = {}\ncount = 2\nlabel = {db = \"yes\"}", nullptr},
      {"among = {}\ncount = 2\nlabel = {}", nullptr},
      {"among = {}\ncount = 2\nlabel = {db = \"yes\", cache = \"no\"}", nullptr},
      {"among = {}\ncount = 0\nlabel = {}", nullptr},
      {"spread = \"zone\"", "missing field `among`"},
      {"among = {}", "missing field `count`"},
      {"among = {}\ncount = 2", "missing field `label`"},
      {"among = {}\ncount = 2.5\nlabel = {}", "count: invalid type: floating point `2.5`, expected u32"},
      {"among = {}\ncount = 3.0\nlabel = {}", "count: invalid type: floating point `3.0`, expected u32"},
      {"among = {}\ncount = -1\nlabel = {}", "count: invalid value: integer `-1`, expected u32"},
      {"among = {}\ncount = 4294967296\nlabel = {}", "count: invalid value: integer `4294967296`, expected u32"},
      {"among = {}\ncount = \"2\"\nlabel = {}", R"(count: invalid type: string "2", expected u32)"},
      {"among = {}\ncount = 2\nlabel = {zone = 1}", "label.zone: invalid type: integer `1`, expected a string"},
      {"among = \"role=db\"\ncount = 2\nlabel = {}", "among: selector must be a table"},
      {"among = {}\ncount = 2\nlabel = {}\ngrace = 10", "grace: invalid type: integer `10`, expected a string"},
  };
  expect_cases<Placement>(cases);

  // among, count and label always appear, even empty or zero; spread and grace only when given.
  const std::pair<const char*, const char*> forms[] = {
      {"among = {matchLabels = {role = \"db\"}}\ncount = 2\nlabel = {primary = \"yes\"}",
       R"({"among":{"matchLabels":{"role":"db"}},"count":2,"label":{"primary":"yes"}})"},
      {"among = {}\ncount = 0\nlabel = {}", R"({"among":{},"count":0,"label":{}})"},
      {"among = {}\ncount = 1\nlabel = {a = \"1\"}\nspread = \"zone\"\ngrace = \"soon\"",
       R"({"among":{},"count":1,"grace":"soon","label":{"a":"1"},"spread":"zone"})"},
  };
  for (const auto& [text, json] : forms) EXPECT_EQ(json_form<Placement>(text), json) << text;
}

TEST(FleetObjects, SecretMessagesAndJsonForm) {
  // Only grant is required. minAssurance accepts exactly low or high, so High and medium both
  // fail. A source table needs connection and path, and the missing one is reported at source with
  // no further suffix.
  const Case cases[] = {
      {"grant = {}", nullptr},
      {"minAssurance = \"high\"\ngrant = {}", nullptr},
      {"minAssurance = \"high\"", "missing field `grant`"},
      {"minAssurance = \"High\"\ngrant = {}", "minAssurance: unknown variant `High`, expected `low` or `high`"},
      {"minAssurance = \"medium\"\ngrant = {}", "minAssurance: unknown variant `medium`, expected `low` or `high`"},
      {"grant = {}\nconstraints = {charset = \"ascii\"}",
       "constraints.charset: unknown variant `ascii`, expected `any` or `printable`"},
      {"grant = {}\nconstraints = {maxLength = -1}", "constraints.maxLength: invalid value: integer `-1`, expected u32"},
      {"grant = {}\nconstraints = 5", "constraints: invalid type: integer `5`, expected struct SecretConstraints"},
      {"grant = {}\nsource = {connection = \"vault\"}", "source: missing field `path`"},
      {"grant = {}\nsource = {path = \"kv/db\"}", "source: missing field `connection`"},
      {"grant = {}\nsource = {connection = \"v\", path = \"p\", vault = \"x\"}",
       "source.vault: unknown field `vault`, expected one of `connection`, `path`, `key`"},
      {"grant = \"role=db\"", "grant: selector must be a table"},
  };
  expect_cases<Secret>(cases);

  const Secret minimal = read_toml<Secret>("grant = {}");
  EXPECT_EQ(minimal.min_assurance, Assurance::Low);
  EXPECT_FALSE(minimal.constraints);
  EXPECT_FALSE(minimal.source);

  // minAssurance is written even at its default, low. An empty constraints table is written with
  // charset any filled in, while maxLength appears only when set, 0 included. An absent source is
  // dropped.
  const std::pair<const char*, const char*> forms[] = {
      {"grant = {}", R"({"grant":{},"minAssurance":"low"})"},
      {"grant = {}\nconstraints = {}", R"({"constraints":{"charset":"any"},"grant":{},"minAssurance":"low"})"},
      {"grant = {}\nconstraints = {charset = \"printable\", maxLength = 0}",
       R"({"constraints":{"charset":"printable","maxLength":0},"grant":{},"minAssurance":"low"})"},
      {"grant = {}\nsource = {connection = \"vault\", path = \"kv/db\"}",
       R"({"grant":{},"minAssurance":"low","source":{"connection":"vault","path":"kv/db"}})"},
      {"minAssurance = \"high\"\ngrant = {matchLabels = {tier = \"db\"}}\n"
       "source = {connection = \"vault\", path = \"kv/db\", key = \"password\"}",
       R"({"grant":{"matchLabels":{"tier":"db"}},"minAssurance":"high",)"
       R"("source":{"connection":"vault","key":"password","path":"kv/db"}})"},
  };
  for (const auto& [text, json] : forms) EXPECT_EQ(json_form<Secret>(text), json) << text;
  // A reference is written as a one-key table, though its one-element array form also reads.
  EXPECT_EQ(typed_to_json(SecretRef{"db_password"}), json_value(R"({"secretRef": "db_password"})"));
}

// A value of the wrong kind where a secret reference belongs is named by its
// kind only: it is often the password itself. Elsewhere the value is shown.
TEST(FleetObjects, SecretReferencesDoNotEchoTheValue) {
  // Each wrong kind is named without its value: string, integer, floating point or boolean. A
  // table missing secretRef or holding an extra key gets the usual field messages, and a
  // non-string secretRef is echoed, since it is not the reference slot itself.
  const Case cases[] = {
      {"password = \"hunter2\"", "password: invalid type: string, expected struct SecretRef"},
      {"password = 12345678", "password: invalid type: integer, expected struct SecretRef"},
      {"password = 1.5", "password: invalid type: floating point, expected struct SecretRef"},
      {"password = true", "password: invalid type: boolean, expected struct SecretRef"},
      {"password = {}", "password: missing field `secretRef`"},
      {"password = {secretRef = \"p\", value = \"hunter2\"}",
       "password.value: unknown field `value`, expected `secretRef`"},
      {"password = {secretRef = 5}", "password.secretRef: invalid type: integer `5`, expected a string"},
      {"password = [\"p\"]", nullptr},
  };
  for (const auto& c : cases) {
    const Json table = toml(c.toml);
    // Reading a map of references makes the path start at the key, password, as it would inside a
    // record.
    const auto got = outcome<std::map<std::string, SecretRef>>(table);
    EXPECT_EQ(got, c.message ? std::optional<std::string>(c.message) : std::nullopt) << c.toml;
  }
  // A string where a whole Secret belongs is quoted in full, because it is not in a reference
  // slot.
  EXPECT_EQ(outcome<Secret>(json_value(R"("hunter2")")), R"(invalid type: string "hunter2", expected struct Secret)");
}

// A journey that reads with only interval, timeout, selector and script; its trailing newline lets
// extra keys be appended.
constexpr const char* kJourney = "interval = \"5m\"\ntimeout = \"30s\"\nselector = {}\nscript = \"app.open\"\n";

std::string journey_with(std::string_view extra) { return std::string(kJourney) + std::string(extra); }

TEST(FleetObjects, JourneyMessages) {
  // timeout is read as plain text, so "whenever" is accepted, and an empty script reads too.
  // Viewport width and height are required u32 values: 0 reads, negative or above 4294967295 is an
  // invalid value, and a fraction is an invalid type. Secret entries hide wrong-kind values as
  // references do elsewhere.
  const Case cases[] = {
      {kJourney, nullptr},
      {"timeout = \"30s\"\nselector = {}", "missing field `interval`"},
      {"interval = \"5m\"\ntimeout = \"30s\"\nselector = {}", "missing field `script`"},
      {"interval = \"5m\"\ntimeout = \"whenever\"\nselector = {}\nscript = \"\"", nullptr},
      {"interval = \"5m\"\ntimeout = \"30s\"\nselector = \"role=runner\"\nscript = \"x\"",
       "selector: selector must be a table"},
      {journey_with("evidence = 0"), "evidence: invalid type: integer `0`, expected a boolean"},
      {journey_with("evidence = \"no\""), R"(evidence: invalid type: string "no", expected a boolean)"},
      {journey_with("browser = {allowHosts = []}"), "browser: missing field `startUrl`"},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = 1280}}"),
       "browser.viewport: missing field `height`"},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = 1280, height = 720}}"), nullptr},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = 0, height = 0}}"), nullptr},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = 1280, height = 4294967296}}"),
       "browser.viewport.height: invalid value: integer `4294967296`, expected u32"},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = -1, height = 720}}"),
       "browser.viewport.width: invalid value: integer `-1`, expected u32"},
      {journey_with("browser = {startUrl = \"https://a\", viewport = {width = 1280.5, height = 720}}"),
       "browser.viewport.width: invalid type: floating point `1280.5`, expected u32"},
      {journey_with("browser = {startUrl = \"https://a\", allowHosts = \"a\"}"),
       R"(browser.allowHosts: invalid type: string "a", expected a sequence)"},
      {journey_with("desktop = {}"), "desktop: missing field `app`"},
      {journey_with("browser = {startUrl = \"https://a\"}\ndesktop = {app = \"calc\"}"), nullptr},
      {journey_with("secrets = {db = {secretRef = \"db_password\"}}"), nullptr},
      {journey_with("secrets = {db = {}}"), "secrets.db: missing field `secretRef`"},
      {journey_with("secrets = {password = 5}"),
       "secrets.password: invalid type: integer, expected struct SecretRef"},
      {journey_with("secrets = {db = \"s3cret\"}"), "secrets.db: invalid type: string, expected struct SecretRef"},
      {journey_with("secrets = {db = {secretRef = \"x\", name = \"y\"}}"),
       "secrets.db.name: unknown field `name`, expected `secretRef`"},
      {journey_with("secrets = {db = {secretRef = 5}}"),
       "secrets.db.secretRef: invalid type: integer `5`, expected a string"},
  };
  expect_cases<Journey>(cases);
}

TEST(FleetObjects, JourneyJsonForm) {
  const Journey minimal = read_toml<Journey>(kJourney);
  EXPECT_FALSE(minimal.browser);
  EXPECT_FALSE(minimal.desktop);
  EXPECT_TRUE(minimal.secrets.empty());
  EXPECT_TRUE(minimal.evidence);
  const Journey with_db = read_toml<Journey>(journey_with("secrets = {db = {secretRef = \"db_password\"}}"));
  // The extra parentheses keep the braced map a single macro argument.
  EXPECT_EQ(with_db.secrets, (std::map<std::string, SecretRef>{{"db", SecretRef{"db_password"}}}));

  // base holds the always-written keys in sorted order. secrets sorts between script and selector,
  // so the split pieces let it be placed there.
  const std::string base = R"("interval":"5m","script":"app.open","selector":{},"timeout":"30s")";
  const std::string before_secrets = R"("interval":"5m","script":"app.open",)";
  const std::string after_secrets = R"("selector":{},"timeout":"30s")";
  // evidence is always written and empty secrets are dropped. A browser without allowHosts is
  // written with an empty list, while an absent viewport is left out. Secret names come out
  // sorted, a before b.
  const std::pair<std::string, std::string> forms[] = {
      {kJourney, R"({"evidence":true,)" + base + "}"},
      {journey_with("evidence = false"), R"({"evidence":false,)" + base + "}"},
      {journey_with("secrets = {}"), R"({"evidence":true,)" + base + "}"},
      {journey_with("browser = {startUrl = \"https://a\"}"),
       R"({"browser":{"allowHosts":[],"startUrl":"https://a"},"evidence":true,)" + base + "}"},
      {journey_with("secrets = {b = {secretRef = \"two\"}, a = {secretRef = \"one\"}}"),
       R"({"evidence":true,)" + before_secrets + R"("secrets":{"a":{"secretRef":"one"},"b":{"secretRef":"two"}},)" +
           after_secrets + "}"},
      {journey_with("desktop = {app = \"calc\"}\n"
                    "browser = {startUrl = \"https://a\", allowHosts = [\"a\", \"cdn.a\"], "
                    "viewport = {width = 1280, height = 720}}"),
       R"({"browser":{"allowHosts":["a","cdn.a"],"startUrl":"https://a","viewport":{"height":720,"width":1280}},)"
       R"("desktop":{"app":"calc"},"evidence":true,)" + base + "}"},
  };
  for (const auto& [text, json] : forms) EXPECT_EQ(json_form<Journey>(text), json) << text;
}

// A document of the kind whose spec table is the fragment's.
Json document(std::string_view kind, std::string_view name, std::string_view spec) {
  // The header fields come from one TOML text and spec is set afterwards, so the fragment's
  // top-level keys become the spec table's keys.
  Json doc = toml(
      fmt::format("apiVersion = \"v1\"\nkind = \"{}\"\n[metadata]\nname = \"{}\"\nowner = \"ops\"\n", kind, name));
  doc["spec"] = toml(spec);
  return doc;
}

// Documents of each kind read through the document reader, and their JSON
// form reads back to the same document.
TEST(FleetObjects, Documents) {
  const std::pair<const char*, std::string> documents[] = {
      {"Secret", "grant = {matchLabels = {tier = \"db\"}}"},
      {"Journey", kJourney},
      {"Placement", "among = {}\ncount = 2\nlabel = {primary = \"yes\"}"},
      {"Targets", "source = {connection = \"ipam\", object = \"ipv4address\"}"},
      {"Pipeline", pipeline_with("")},
      {"Attachment", "pipeline = \"p\"\ninput = \"main\"\nselector = {}"},
  };
  for (const auto& [kind, spec] : documents) {
    // Every kind uses the same metadata name, so only kind and spec vary across rows.
    auto doc = read_spec_document(document(kind, "db_password", spec));
    ASSERT_TRUE(doc) << kind << ": " << doc.error().message();
    // The parsed kind must map back to exactly the text it came from.
    EXPECT_EQ(cv::core::spec_kind_text(doc->kind), kind);
    const Json written = spec_to_json(*doc);
    EXPECT_EQ(written["kind"], Json(kind));
    auto again = read_spec_document(written);
    ASSERT_TRUE(again) << kind << ": " << again.error().message();
    // The body must compare equal after the round trip, and the second write must equal the first.
    EXPECT_TRUE(again->body == doc->body) << kind;
    EXPECT_EQ(spec_to_json(*again), written) << kind;
  }
  auto targets = read_spec_document(document("Targets", "hosts", "source = {connection = \"ipam\"}"));
  ASSERT_TRUE(targets);
  // The body alone is written without the document fields, with the default max of 1000 included.
  EXPECT_EQ(spec_body_to_json(targets->body), json_value(R"({"max": 1000, "source": {"connection": "ipam"}})"));

  // A spec failure carries the prefix "spec:" before the field path. A document with no spec table
  // reports the first missing field of the kind's record, here among for Placement.
  const std::pair<Json, const char*> failures[] = {
      {document("Pipeline", "metrics", pipeline_with_text_password()),
       "spec: inputs.main.password: invalid type: string, expected struct SecretRef"},
      {document("Secret", "db_password", ""), "spec: missing field `grant`"},
      {document("Journey", "checkout", journey_with("browser = {startUrl = \"https://a\", viewport = {width = 1}}")),
       "spec: browser.viewport: missing field `height`"},
      {document("Targets", "hosts", "source = {hosts = {}}"), "spec: source.hosts: missing field `selector`"},
      {toml("apiVersion = \"v1\"\nkind = \"Placement\"\n[metadata]\nname = \"db\"\nowner = \"ops\""),
       "spec: missing field `among`"},
  };
  for (const auto& [value, message] : failures) {
    auto doc = read_spec_document(value);
    ASSERT_FALSE(doc) << message;
    EXPECT_EQ(doc.error().message(), message);
  }
}

// Maps a type name from the shared case file to its reader, so one file of cases can cover every
// record.
std::optional<std::string> read_as(const std::string& type, const Json& value) {
  static const std::map<std::string, Outcome, std::less<>> readers = {
      {"SecretRef", &outcome<SecretRef>},
      {"SecretSource", &outcome<SecretSource>},
      {"SecretConstraints", &outcome<SecretConstraints>},
      {"Secret", &outcome<Secret>},
      {"UsableBy", &outcome<UsableBy>},
      {"TargetLimits", &outcome<TargetLimits>},
      {"HostsSource", &outcome<HostsSource>},
      {"TargetSource", &outcome<TargetSource>},
      {"Targets", &outcome<Targets>},
      {"PublishedInput", &outcome<PublishedInput>},
      {"Pipeline", &outcome<Pipeline>},
      {"Attachment", &outcome<Attachment>},
      {"Placement", &outcome<Placement>},
      {"Viewport", &outcome<Viewport>},
      {"Browser", &outcome<Browser>},
      {"Desktop", &outcome<Desktop>},
      {"Journey", &outcome<Journey>},
  };
  const auto it = readers.find(type);
  // An unlisted name fails the test at once and returns nullopt, which compares as a read.
  if (it == readers.end()) {
    ADD_FAILURE() << "unknown type " << type;
    return std::nullopt;
  }
  return it->second(value);
}

// Every record against the outcomes of serde for the same values (the
// selector reader's two messages and the hidden secret values mirrored).
TEST(FleetObjects, AgreeWithTheRustMirror) {
  // read_as is the callback through which every listed case is read and its outcome compared.
  cv::testing::expect_typed_cases("typed-cases-fleet.json", &read_as, 1900);
}

}  // namespace fleet_objects_test
}  // namespace cv::spec
