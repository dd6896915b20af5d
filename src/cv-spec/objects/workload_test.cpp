/*
 * Tests for the Workload records: each record's unknown-key, empty-array and wrong-type messages;
 * the outcomes of TOML fragments, covering integer ranges, positional arrays and nested key paths
 * in messages; agreement with Kubernetes-generated fixtures and a table of typed cases; and whole
 * documents, including the canonical key order and a canonical TOML round trip. Most helpers read
 * a value and, on success, check that the JSON written from the record reads back to an equal
 * record before reporting.
 */
#include "cv-spec/objects/workload.hpp"

#include <gtest/gtest.h>

#include "cv-spec/canonical.hpp"
#include "cv-spec/document.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"
#include "support/typed_cases.hpp"

namespace cv::spec {
namespace workload_test {

using cv::core::Json;
using cv::testing::json_value;

// The three required keys, in front of every fragment below.
constexpr std::string_view base = "connector = \"k8s\"\nagentKind = \"vector\"\nversion = \"1.2\"\n";

// Parses TOML text into a spec value; a parse failure is reported with the text and its message,
// and an empty object is returned so the caller still has a value to read.
SpecValue toml_value(std::string_view text) {
  auto value = load_spec_text(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message);
  return value ? *value : SpecValue::object();
}

// The record's message for a value, or "ok" and the value read back from its
// JSON form compared with the record.
template <class T>
std::string outcome(const SpecValue& value) {
  // A failed read returns the error text, which starts with the path of the offending key when
  // there is one.
  auto read = read_typed<T>(value);
  if (!read) return read.error().text();
  // The record is written to JSON and read again; a mismatch fails the test, but "ok" is still
  // returned, so the row's own expectation is checked separately.
  auto again = read_typed<T>(typed_to_json(*read));
  EXPECT_TRUE(again && *again == *read) << cv::core::json_compact(value);
  return "ok";
}

// One row per record type, facing the three malformed inputs of the test below.
struct RecordRow {
  std::string_view name;
  std::string (*read)(const SpecValue&);
  std::string_view keys;        // after "unknown field `zzz`, expected "
  std::string_view empty_list;  // the outcome of []
};

// Every record the workload reads is listed, including those from the environment and volume
// headers.
TEST(WorkloadRecords, KeyListsAndEmptyArrays) {
  const RecordRow rows[] = {
      {"Workload", outcome<Workload>,
       "one of `connector`, `agentKind`, `version`, `image`, `replicas`, `labels`, `podAnnotations`, `ports`, "
       "`resources`, `persistence`, `volumes`, `maxUnavailable`, `nodeSelector`, `tolerations`, "
       "`priorityClassName`, `topologySpread`, `env`, `podMonitor`",
       "invalid length 0, expected struct Workload with 18 elements"},
      {"WorkloadPort", outcome<WorkloadPort>, "one of `name`, `port`, `protocol`, `routes`",
       "invalid length 0, expected struct WorkloadPort with 4 elements"},
      {"WorkloadRoute", outcome<WorkloadRoute>, "`name` or `host`", "ok"},
      {"WorkloadSpread", outcome<WorkloadSpread>, "one of `topologyKey`, `maxSkew`, `whenUnsatisfiable`",
       "invalid length 0, expected struct WorkloadSpread with 3 elements"},
      {"Toleration", outcome<Toleration>, "one of `key`, `operator`, `value`, `effect`", "ok"},
      {"WorkloadResources", outcome<WorkloadResources>, "`requests` or `limits`", "ok"},
      {"WorkloadPersistence", outcome<WorkloadPersistence>, "`size` or `storageClass`",
       "invalid length 0, expected struct WorkloadPersistence with 2 elements"},
      {"WorkloadPodMonitor", outcome<WorkloadPodMonitor>, "one of `port`, `path`, `interval`, `scrapeTimeout`",
       "invalid length 0, expected struct WorkloadPodMonitor with 4 elements"},
      {"WorkloadEnv", outcome<WorkloadEnv>, "one of `name`, `value`, `valueFrom`",
       "invalid length 0, expected struct WorkloadEnv with 3 elements"},
      {"WorkloadEnvSource", outcome<WorkloadEnvSource>,
       "one of `configMapKeyRef`, `secretKeyRef`, `fieldRef`, `resourceFieldRef`", "ok"},
      {"WorkloadKeyRef", outcome<WorkloadKeyRef>, "one of `name`, `key`, `optional`",
       "invalid length 0, expected struct WorkloadKeyRef with 3 elements"},
      {"WorkloadFieldRef", outcome<WorkloadFieldRef>, "`fieldPath`",
       "invalid length 0, expected struct WorkloadFieldRef with 1 element"},
      {"WorkloadResourceFieldRef", outcome<WorkloadResourceFieldRef>, "`resource` or `divisor`",
       "invalid length 0, expected struct WorkloadResourceFieldRef with 2 elements"},
      {"WorkloadVolume", outcome<WorkloadVolume>,
       "one of `name`, `mountPath`, `readOnly`, `configMap`, `secret`, `persistentVolumeClaim`, `emptyDir`, "
       "`projected`",
       "invalid length 0, expected struct WorkloadVolume with 8 elements"},
      {"WorkloadEmptyDir", outcome<WorkloadEmptyDir>, "`sizeLimit` or `medium`", "ok"},
      {"WorkloadProjected", outcome<WorkloadProjected>, "`sources`",
       "invalid length 0, expected struct WorkloadProjected with 1 element"},
      {"WorkloadProjection", outcome<WorkloadProjection>, "one of `configMap`, `secret`, `downwardAPI`", "ok"},
      {"WorkloadProjectedObject", outcome<WorkloadProjectedObject>, "one of `name`, `items`, `optional`",
       "invalid length 0, expected struct WorkloadProjectedObject with 3 elements"},
      {"WorkloadKeyPath", outcome<WorkloadKeyPath>, "`key` or `path`",
       "invalid length 0, expected struct WorkloadKeyPath with 2 elements"},
      {"WorkloadDownwardApi", outcome<WorkloadDownwardApi>, "`items`",
       "invalid length 0, expected struct WorkloadDownwardApi with 1 element"},
      {"WorkloadFieldPath", outcome<WorkloadFieldPath>, "`path` or `fieldPath`",
       "invalid length 0, expected struct WorkloadFieldPath with 2 elements"},
  };
  // An unknown key `zzz` yields its path, then the record's keys in entry order, spelled "`a` or
  // `b`" for two and "one of" for more.
  for (const auto& row : rows) {
    EXPECT_EQ(row.read(json_value(R"({"zzz": 1})")), fmt::format("zzz: unknown field `zzz`, expected {}", row.keys))
        << row.name;
    // Records with no required key accept `[]` (those marked "ok"); the others report length 0
    // against their entry count, with "element" singular for a count of one.
    EXPECT_EQ(row.read(SpecValue::array()), row.empty_list) << row.name;
    // The integer 3 is refused with a message naming the record, so row.name must match the name
    // the record was built with.
    EXPECT_EQ(row.read(json_value("3")), fmt::format("invalid type: integer `3`, expected struct {}", row.name))
        << row.name;
  }
}

// A fragment after the three required keys, and either the path-bearing
// message of its read or the JSON form of the record read, without the
// three required keys.
struct Case {
  std::string_view toml;
  std::string_view want;
};

// The fragment is appended to the base keys and read as a Workload; on success the written JSON
// must read back equal before it is compared.
std::string read_fragment(std::string_view fragment) {
  const SpecValue value = toml_value(std::string(base) + std::string(fragment));
  auto read = read_typed<Workload>(value);
  if (!read) return read.error().text();
  Json written = typed_to_json(*read);
  auto again = read_typed<Workload>(written);
  EXPECT_TRUE(again && *again == *read) << fragment << " does not read back: " << cv::core::json_compact(written);
  // The base values must survive writing unchanged; they are then erased so each expectation shows
  // only the fragment's effect. For the empty fragment the written object is the three base keys
  // plus replicas 1, leaving `{"replicas":1}`.
  EXPECT_EQ(written["connector"], "k8s");
  EXPECT_EQ(written["agentKind"], "vector");
  EXPECT_EQ(written["version"], "1.2");
  for (const char* key : {"connector", "agentKind", "version"}) written.erase(key);
  return cv::core::json_compact(written);
}

// Feeds every case through read_fragment, tagging a failure with its TOML.
void run(std::span<const Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(read_fragment(c.toml), c.want) << c.toml;
}

// Covers Workload's own keys: replicas as a u32 from 0 to 4294967295 with -1, 4294967296, 2.0 and
// "2" refused; with image and replicas both bad, image is reported; empty maps and lists write
// nothing, while `resources = {}` writes `{}` because the optional is now present.
TEST(WorkloadRecords, WorkloadFields) {
  const Case cases[] = {
      {"", R"({"replicas":1})"},
      {"replica = 2",
       "replica: unknown field `replica`, expected one of `connector`, `agentKind`, `version`, `image`, `replicas`, "
       "`labels`, `podAnnotations`, `ports`, `resources`, `persistence`, `volumes`, `maxUnavailable`, "
       "`nodeSelector`, `tolerations`, `priorityClassName`, `topologySpread`, `env`, `podMonitor`"},
      {"replicas = 0", R"({"replicas":0})"},
      {"replicas = 4294967295", R"({"replicas":4294967295})"},
      {"replicas = -1", "replicas: invalid value: integer `-1`, expected u32"},
      {"replicas = 4294967296", "replicas: invalid value: integer `4294967296`, expected u32"},
      {"replicas = 2.0", "replicas: invalid type: floating point `2.0`, expected u32"},
      {"replicas = \"2\"", R"(replicas: invalid type: string "2", expected u32)"},
      {"image = 5\nreplicas = -1", "image: invalid type: integer `5`, expected a string"},
      {"image = \"\"", R"({"image":"","replicas":1})"},
      {"maxUnavailable = 0", R"({"maxUnavailable":0,"replicas":1})"},
      {"maxUnavailable = -3", "maxUnavailable: invalid value: integer `-3`, expected u32"},
      {"labels = {}", R"({"replicas":1})"},
      {"labels = {tier = \"web\", a = 1}", "labels.a: invalid type: integer `1`, expected a string"},
      {"labels = [\"x\"]", "labels: invalid type: sequence, expected a map"},
      {"labels = {\"a.b\" = \"c\"}\npodAnnotations = {x = \"y\"}\nnodeSelector = {disk = \"ssd\"}",
       R"({"labels":{"a.b":"c"},"nodeSelector":{"disk":"ssd"},"podAnnotations":{"x":"y"},"replicas":1})"},
      {"priorityClassName = \"high\"", R"({"priorityClassName":"high","replicas":1})"},
      {"ports = []\nvolumes = []\ntolerations = []\ntopologySpread = []\nenv = []", R"({"replicas":1})"},
      {"ports = {}", "ports: invalid type: map, expected a sequence"},
      {"resources = {}", R"({"replicas":1,"resources":{}})"},
  };
  run(cases);
  // Absent and defaulted fields as the record holds them.
  auto w = read_typed<Workload>(toml_value(base));
  // With only the base keys, agentKind is the given vector, replicas takes its default of 1, and
  // all five optional fields stay unset.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->agent_kind, cv::core::AgentKind::Vector);
  EXPECT_EQ(w->replicas, 1u);
  EXPECT_FALSE(w->image || w->resources || w->persistence || w->max_unavailable || w->pod_monitor);
  // An empty table and a zero are present values: resources holds two empty maps and
  // maxUnavailable holds 0, not nullopt.
  auto present = read_typed<Workload>(toml_value(std::string(base) + "resources = {}\nmaxUnavailable = 0"));
  ASSERT_TRUE(present);
  EXPECT_EQ(present->resources, WorkloadResources{});
  EXPECT_EQ(present->max_unavailable, 0u);
}

// Covers missing required keys, where the first missing one in entry order is reported, and the
// array form: three elements suffice, null reads as an absent optional, and 19 elements exceed the
// 18 entries. A wrong type on a present key, image = 3, is reported ahead of the missing
// connector.
TEST(WorkloadRecords, RequiredFieldsAndPositionalForm) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({})", "missing field `connector`"},
      {R"({"connector": "k", "agentKind": "vector"})", "missing field `version`"},
      {R"({"version": "1", "image": 3})", "image: invalid type: integer `3`, expected a string"},
      {R"({"connector": "k", "agentKind": "fluentd", "version": "1"})",
       "agentKind: unknown variant `fluentd`, expected one of `telegraf`, `elastic-agent`, `corvane-agent`, "
       "`vector`, `logstash`"},
      {R"(["k", "vector"])", "invalid length 2, expected struct Workload with 18 elements"},
      {R"(["k", "vector", "1"])", "ok"},
      {R"(["k", "vector", "1", null, 3])", "ok"},
      {R"(["k", "vector", "1", null, 1, {}, {}, [], null, null, [], null, {}, [], null, [], [], null, 1])",
       "invalid length 19, expected fewer elements in array"},
      {R"("k8s")", R"(invalid type: string "k8s", expected struct Workload)"},
  };
  // Goes through outcome, so each "ok" case also round-trips through JSON.
  for (const auto& [json, want] : cases) EXPECT_EQ(outcome<Workload>(json_value(json)), want) << json;
  // The positional and keyed forms of the same three values must give equal records.
  auto positional = read_typed<Workload>(json_value(R"(["k", "vector", "1"])"));
  auto table = read_typed<Workload>(json_value(R"({"connector": "k", "agentKind": "vector", "version": "1"})"));
  ASSERT_TRUE(positional && table);
  EXPECT_EQ(*positional, *table);
}

// Covers ports as u16 (65535 accepted; 65536, -1, "80" and 80.0 refused), element indexes in paths
// (`ports[1]` for the second), name being reported missing before port, the array form of a port,
// routes, and spread constraints whose maxSkew defaults to 1.
TEST(WorkloadRecords, PortsRoutesAndSpread) {
  const Case cases[] = {
      {"ports = [{name = \"web\", port = 8080}]", R"({"ports":[{"name":"web","port":8080}],"replicas":1})"},
      {"ports = [{name = \"a\", port = 65535}]", R"({"ports":[{"name":"a","port":65535}],"replicas":1})"},
      {"ports = [{name = \"a\", port = 65536}]", "ports[0].port: invalid value: integer `65536`, expected u16"},
      {"ports = [{name = \"a\", port = -1}]", "ports[0].port: invalid value: integer `-1`, expected u16"},
      {"ports = [{name = \"a\", port = \"80\"}]", R"(ports[0].port: invalid type: string "80", expected u16)"},
      {"ports = [{name = \"a\", port = 80.0}]", "ports[0].port: invalid type: floating point `80.0`, expected u16"},
      {"ports = [{name = \"a\", port = 1}, {name = \"b\", port = 70000}]",
       "ports[1].port: invalid value: integer `70000`, expected u16"},
      {"ports = [{port = 80}]", "ports[0]: missing field `name`"},
      {"ports = [{protocol = \"TCP\"}]", "ports[0]: missing field `name`"},
      {"ports = [{name = \"a\"}]", "ports[0]: missing field `port`"},
      {"ports = [{name = \"a\", nmae = \"b\"}]",
       "ports[0].nmae: unknown field `nmae`, expected one of `name`, `port`, `protocol`, `routes`"},
      {"ports = [{name = \"a\", port = 1, protocol = \"UDP\", routes = [{}]}]",
       R"({"ports":[{"name":"a","port":1,"protocol":"UDP","routes":[{}]}],"replicas":1})"},
      {"ports = [{name = \"a\", port = 1, routes = []}]", R"({"ports":[{"name":"a","port":1}],"replicas":1})"},
      {"ports = [{name = \"a\", port = 1, routes = [{name = \"r\", host = \"h.example\"}]}]",
       R"({"ports":[{"name":"a","port":1,"routes":[{"host":"h.example","name":"r"}]}],"replicas":1})"},
      {"ports = [{name = \"a\", port = 1, routes = [{path = \"/\"}]}]",
       "ports[0].routes[0].path: unknown field `path`, expected `name` or `host`"},
      {"ports = [{name = \"a\", port = 1, routes = \"r\"}]",
       R"(ports[0].routes: invalid type: string "r", expected a sequence)"},
      {"ports = [[\"web\", 8080]]", R"({"ports":[{"name":"web","port":8080}],"replicas":1})"},
      {"ports = [[\"web\"]]", "ports[0]: invalid length 1, expected struct WorkloadPort with 4 elements"},
      {"topologySpread = [{topologyKey = \"zone\"}]",
       R"({"replicas":1,"topologySpread":[{"maxSkew":1,"topologyKey":"zone"}]})"},
      {"topologySpread = [{topologyKey = \"zone\", maxSkew = 0, whenUnsatisfiable = \"DoNotSchedule\"}]",
       R"({"replicas":1,"topologySpread":[{"maxSkew":0,"topologyKey":"zone","whenUnsatisfiable":"DoNotSchedule"}]})"},
      {"topologySpread = [{maxSkew = 2, whenUnsatisfiable = \"ScheduleAnyway\"}]",
       "topologySpread[0]: missing field `topologyKey`"},
      {"topologySpread = [{topologyKey = \"zone\", maxSkew = -1}]",
       "topologySpread[0].maxSkew: invalid value: integer `-1`, expected u32"},
      {"topologySpread = [[]]", "topologySpread[0]: invalid length 0, expected struct WorkloadSpread with 3 elements"},
  };
  run(cases);
}

// Covers records of free text: any toleration operator or effect reads, quantities must be
// strings, persistence's size is required and fills first in array form (three elements exceed its
// two entries), and the pod monitor's port is a name, not a number.
TEST(WorkloadRecords, TolerationsResourcesPersistenceMonitor) {
  const Case cases[] = {
      {"tolerations = [{}]", R"({"replicas":1,"tolerations":[{}]})"},
      {"tolerations = [{operator = \"Exists\"}]", R"({"replicas":1,"tolerations":[{"operator":"Exists"}]})"},
      {"tolerations = [{key = \"k\", operator = \"Whatever\", value = \"v\", effect = \"Anything\"}]",
       R"({"replicas":1,"tolerations":[{"effect":"Anything","key":"k","operator":"Whatever","value":"v"}]})"},
      {"tolerations = [{tolerationSeconds = 30}]",
       "tolerations[0].tolerationSeconds: unknown field `tolerationSeconds`, expected one of `key`, `operator`, "
       "`value`, `effect`"},
      {"resources = {requests = {cpu = \"100m\"}}", R"({"replicas":1,"resources":{"requests":{"cpu":"100m"}}})"},
      {"resources = {requests = {cpu = 1}}", "resources.requests.cpu: invalid type: integer `1`, expected a string"},
      {"resources = {limits = {memory = \"1Gi\"}, requests = {memory = \"512Mi\", cpu = \"1\"}}",
       R"({"replicas":1,"resources":{"limits":{"memory":"1Gi"},"requests":{"cpu":"1","memory":"512Mi"}}})"},
      {"resources = []", R"({"replicas":1,"resources":{}})"},
      {"persistence = {}", "persistence: missing field `size`"},
      {"persistence = {size = 10}", "persistence.size: invalid type: integer `10`, expected a string"},
      {"persistence = {size = \"10Gi\"}", R"({"persistence":{"size":"10Gi"},"replicas":1})"},
      {"persistence = {size = \"10Gi\", storageClass = \"fast\"}",
       R"({"persistence":{"size":"10Gi","storageClass":"fast"},"replicas":1})"},
      {"persistence = [\"1Gi\"]", R"({"persistence":{"size":"1Gi"},"replicas":1})"},
      {"persistence = []", "persistence: invalid length 0, expected struct WorkloadPersistence with 2 elements"},
      {"persistence = [\"a\", \"b\", \"c\"]", "persistence: invalid length 3, expected fewer elements in array"},
      {"podMonitor = {path = \"/metrics\"}", "podMonitor: missing field `port`"},
      {"podMonitor = {port = 9090}", "podMonitor.port: invalid type: integer `9090`, expected a string"},
      {"podMonitor = {port = \"metrics\"}", R"({"podMonitor":{"port":"metrics"},"replicas":1})"},
      {"podMonitor = {port = \"m\", path = \"/metrics\", interval = \"30s\", scrapeTimeout = \"10s\"}",
       R"({"podMonitor":{"interval":"30s","path":"/metrics","port":"m","scrapeTimeout":"10s"},"replicas":1})"},
  };
  run(cases);
}

// Covers environment variables: only name is required, value and valueFrom may appear together,
// misspelt keys are refused with the allowed list, paths reach down to
// `env[0].valueFrom.secretKeyRef.optional`, and `[]` for valueFrom reads as an empty source.
TEST(WorkloadRecords, Environment) {
  const Case cases[] = {
      {"env = [{name = \"A\"}]", R"({"env":[{"name":"A"}],"replicas":1})"},
      {"env = [{value = \"x\"}]", "env[0]: missing field `name`"},
      {"env = [{name = \"A\", value = \"\"}]", R"({"env":[{"name":"A","value":""}],"replicas":1})"},
      {"env = [{name = \"A\", value = \"x\", valueFrom = {}}]",
       R"({"env":[{"name":"A","value":"x","valueFrom":{}}],"replicas":1})"},
      {"env = [{name = \"A\", valueFromm = {}}]",
       "env[0].valueFromm: unknown field `valueFromm`, expected one of `name`, `value`, `valueFrom`"},
      {"env = [{name = \"A\", valueFrom = \"x\"}]",
       R"(env[0].valueFrom: invalid type: string "x", expected struct WorkloadEnvSource)"},
      {"env = [{name = \"A\", valueFrom = {configMapKeyRef = {name = \"c\"}}}]",
       "env[0].valueFrom.configMapKeyRef: missing field `key`"},
      {"env = [{name = \"A\", valueFrom = {configMapKeyRef = {}}}]",
       "env[0].valueFrom.configMapKeyRef: missing field `name`"},
      {"env = [{name = \"A\", valueFrom = {configMapKeyRef = {name = \"c\", key = \"k\"}, secretKeyRef = {name = "
       "\"s\", key = \"k\", optional = false}}}]",
       R"({"env":[{"name":"A","valueFrom":{"configMapKeyRef":{"key":"k","name":"c"},)"
       R"("secretKeyRef":{"key":"k","name":"s","optional":false}}}],"replicas":1})"},
      {"env = [{name = \"A\", valueFrom = {secretKeyRef = {name = \"s\", key = \"k\", optional = \"no\"}}}]",
       R"(env[0].valueFrom.secretKeyRef.optional: invalid type: string "no", expected a boolean)"},
      {"env = [{name = \"A\", valueFrom = {resourceFieldRef = {resource = \"limits.cpu\", divisor = 1}}}]",
       "env[0].valueFrom.resourceFieldRef.divisor: invalid type: integer `1`, expected a string"},
      {"env = [{name = \"A\", valueFrom = {resourceFieldRef = {resource = \"limits.cpu\", divisor = \"1m\"}}}]",
       R"({"env":[{"name":"A","valueFrom":{"resourceFieldRef":{"divisor":"1m","resource":"limits.cpu"}}}],)"
       R"("replicas":1})"},
      {"env = [{name = \"A\", valueFrom = {resourceFieldRef = {divisor = \"1\"}}}]",
       "env[0].valueFrom.resourceFieldRef: missing field `resource`"},
      {"env = [{name = \"A\", valueFrom = {fieldRef = {fieldPath = \"metadata.name\", extra = 1}}}]",
       "env[0].valueFrom.fieldRef.extra: unknown field `extra`, expected `fieldPath`"},
      {"env = [{name = \"A\", valueFrom = {fieldRef = {}}}]", "env[0].valueFrom.fieldRef: missing field `fieldPath`"},
      {"env = [[\"A\"], [\"B\", \"b\"]]", R"({"env":[{"name":"A"},{"name":"B","value":"b"}],"replicas":1})"},
      {"env = [[]]", "env[0]: invalid length 0, expected struct WorkloadEnv with 3 elements"},
      {"env = [{name = \"A\", valueFrom = {configMapKeyRef = [\"c\"]}}]",
       "env[0].valueFrom.configMapKeyRef: invalid length 1, expected struct WorkloadKeyRef with 3 elements"},
      {"env = [{name = \"A\", valueFrom = []}]", R"({"env":[{"name":"A","valueFrom":{}}],"replicas":1})"},
  };
  run(cases);
  // Reads a variable with both key references to check the optional flag directly: secretKeyRef's
  // explicit false is kept, while configMapKeyRef's absent flag is nullopt.
  auto w = read_typed<Workload>(toml_value(std::string(base) +
                                           "env = [{name = \"A\", valueFrom = {secretKeyRef = {name = \"s\", key = "
                                           "\"k\", optional = false}, configMapKeyRef = {name = \"c\", key = \"k\"}}}]"));
  ASSERT_TRUE(w);
  const WorkloadEnvSource& source = *w->env.at(0).value_from;
  EXPECT_EQ(source.secret_key_ref->optional, false);
  EXPECT_EQ(source.config_map_key_ref->optional, std::nullopt);
}

// Covers volumes: name and mountPath are required, readOnly is written as true when not given,
// configMap, secret and persistentVolumeClaim are plain names, and projected sources nest down to
// `downwardAPI.items[0]` paths; the array form needs two elements and takes at most eight.
TEST(WorkloadRecords, Volumes) {
  const Case cases[] = {
      {"volumes = [{name = \"v\", mountPath = \"/data\", emptyDir = {}}]",
       R"({"replicas":1,"volumes":[{"emptyDir":{},"mountPath":"/data","name":"v","readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/data\", readOnly = false}]",
       R"({"replicas":1,"volumes":[{"mountPath":"/data","name":"v","readOnly":false}]})"},
      {"volumes = [{name = \"v\"}]", "volumes[0]: missing field `mountPath`"},
      {"volumes = [{readOnly = true}]", "volumes[0]: missing field `name`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", configMap = \"c\", secret = \"s\", persistentVolumeClaim = "
       "\"p\"}]",
       R"({"replicas":1,"volumes":[{"configMap":"c","mountPath":"/d","name":"v",)"
       R"("persistentVolumeClaim":"p","readOnly":true,"secret":"s"}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", configMap = {name = \"c\"}}]",
       "volumes[0].configMap: invalid type: map, expected a string"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", readOnly = \"true\"}]",
       R"(volumes[0].readOnly: invalid type: string "true", expected a boolean)"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", emptyDir = {sizeLimit = 1}}]",
       "volumes[0].emptyDir.sizeLimit: invalid type: integer `1`, expected a string"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", emptyDir = {sizeLimit = \"1Gi\", medium = \"Memory\"}}]",
       R"({"replicas":1,"volumes":[{"emptyDir":{"medium":"Memory","sizeLimit":"1Gi"},"mountPath":"/d","name":"v",)"
       R"("readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {}}]",
       "volumes[0].projected: missing field `sources`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = []}}]",
       R"({"replicas":1,"volumes":[{"mountPath":"/d","name":"v","projected":{"sources":[]},"readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = {}}}]",
       "volumes[0].projected.sources: invalid type: map, expected a sequence"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{configMap = {name = \"c\"}}]}}]",
       R"({"replicas":1,"volumes":[{"mountPath":"/d","name":"v","projected":{"sources":[{"configMap":{"name":"c"}}]},)"
       R"("readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{secret = {name = \"s\", optional = "
       "false, items = [{key = \"k\", path = \"p\"}]}}]}}]",
       R"({"replicas":1,"volumes":[{"mountPath":"/d","name":"v","projected":{"sources":[{"secret":{"items":)"
       R"([{"key":"k","path":"p"}],"name":"s","optional":false}}]},"readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{downwardAPI = {}}]}}]",
       "volumes[0].projected.sources[0].downwardAPI: missing field `items`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{downwardAPI = {items = []}}]}}]",
       R"({"replicas":1,"volumes":[{"mountPath":"/d","name":"v","projected":{"sources":[{"downwardAPI":{"items":[]}}]},)"
       R"("readOnly":true}]})"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{downwardAPI = {items = [{path = "
       "\"p\"}]}}]}}]",
       "volumes[0].projected.sources[0].downwardAPI.items[0]: missing field `fieldPath`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{configMap = {name = \"c\", items = "
       "[{path = \"p\"}]}}]}}]",
       "volumes[0].projected.sources[0].configMap.items[0]: missing field `key`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{downwardApi = {}}]}}]",
       "volumes[0].projected.sources[0].downwardApi: unknown field `downwardApi`, expected one of `configMap`, "
       "`secret`, `downwardAPI`"},
      {"volumes = [{name = \"v\", mountPath = \"/d\", projected = {sources = [{configMap = {name = \"c\", items = "
       "[{key = \"k\", path = \"p\", mode = 420}]}}]}}]",
       "volumes[0].projected.sources[0].configMap.items[0].mode: unknown field `mode`, expected `key` or `path`"},
      {"volumes = [[\"v\"]]", "volumes[0]: invalid length 1, expected struct WorkloadVolume with 8 elements"},
      {"volumes = [[\"v\", \"/d\"]]", R"({"replicas":1,"volumes":[{"mountPath":"/d","name":"v","readOnly":true}]})"},
      {"volumes = [[\"v\", \"/d\", true, \"c\", \"s\", \"p\", {}, {sources = []}, 9]]",
       "volumes[0]: invalid length 9, expected fewer elements in array"},
  };
  run(cases);
}

// The record's JSON form of a value as compact text, or its message.
template <class T>
std::string written_text(const SpecValue& value) {
  // Returns the compact JSON written from a successful read, or the read's error text, with no
  // round-trip check.
  auto read = read_typed<T>(value);
  if (!read) return read.error().text();
  return cv::core::json_compact(typed_to_json(*read));
}

// Dispatches a fixture's record name to the matching writer; a name missing from the table returns
// "no record" and the name, which fails the caller's comparison with the name in view.
std::string written_as(std::string_view record, const SpecValue& value) {
  using Write = std::string (*)(const SpecValue&);
  static const std::map<std::string_view, Write> records = {
      {"Toleration", written_text<Toleration>},
      {"WorkloadSpread", written_text<WorkloadSpread>},
      {"WorkloadKeyRef", written_text<WorkloadKeyRef>},
      {"WorkloadFieldRef", written_text<WorkloadFieldRef>},
      {"WorkloadResourceFieldRef", written_text<WorkloadResourceFieldRef>},
      {"WorkloadEnvSource", written_text<WorkloadEnvSource>},
      {"WorkloadEnv", written_text<WorkloadEnv>},
      {"WorkloadKeyPath", written_text<WorkloadKeyPath>},
      {"WorkloadProjectedObject", written_text<WorkloadProjectedObject>},
      {"WorkloadProjection", written_text<WorkloadProjection>},
      {"WorkloadProjected", written_text<WorkloadProjected>},
      {"WorkloadEmptyDir", written_text<WorkloadEmptyDir>},
      {"WorkloadResources", written_text<WorkloadResources>},
  };
  const auto it = records.find(record);
  if (it == records.end()) return "no record " + std::string(record);
  return it->second(value);
}

// Kubernetes' own serialisation of the objects whose keys the records reuse
// (tests/data/k8s-workload.json, scripts/gen-k8s-fixtures).
TEST(WorkloadRecords, KubernetesModels) {
  // The fixture file holds an accepted list, each entry naming a record, a value and its expected
  // compact text, and a refused list of values carrying a key the record lacks. The test fails if
  // the accepted list has fewer than 15 entries.
  const auto dir = cv::testing::source_data_dir();
  const Json fixtures = json_value(cv::testing::read_whole_file(dir / "k8s-workload.json"));
  const Json& accepted = fixtures.at("accepted");
  ASSERT_GE(accepted.size(), 15u);
  // Each accepted value must write back exactly the text the fixture records.
  for (const Json& f : accepted)
    EXPECT_EQ(written_as(f.at("record").get<std::string>(), f.at("value")), f.at("text").get<std::string>())
        << f.at("name");
  // Keys the models have and the records leave out.
  const std::map<std::string, std::string> refused = {
      {"toleration-seconds",
       "tolerationSeconds: unknown field `tolerationSeconds`, expected one of `key`, `operator`, `value`, `effect`"},
      {"spread-selector",
       "labelSelector: unknown field `labelSelector`, expected one of `topologyKey`, `maxSkew`, `whenUnsatisfiable`"},
      {"field-api-version", "apiVersion: unknown field `apiVersion`, expected `fieldPath`"},
      {"resource-container", "containerName: unknown field `containerName`, expected `resource` or `divisor`"},
      {"key-path-mode", "mode: unknown field `mode`, expected `key` or `path`"},
      {"projected-mode", "defaultMode: unknown field `defaultMode`, expected `sources`"},
      {"projection-token",
       "serviceAccountToken: unknown field `serviceAccountToken`, expected one of `configMap`, `secret`, "
       "`downwardAPI`"},
  };
  // The refused list must have as many entries as the table above, and each entry is looked up by
  // name; its record must refuse the value with the listed unknown-key message.
  ASSERT_EQ(fixtures.at("refused").size(), refused.size());
  for (const Json& f : fixtures.at("refused")) {
    const auto want = refused.find(f.at("name").get<std::string>());
    ASSERT_NE(want, refused.end()) << f.at("name");
    EXPECT_EQ(written_as(f.at("record").get<std::string>(), f.at("value")), want->second) << f.at("name");
  }
}

// Reads a whole Workload document: its body must be the Workload alternative, the
// `[[spec.volumes]]` table fills volumes, and the written JSON adds readOnly true to that volume.
TEST(WorkloadRecords, Documents) {
  const std::string text = R"(apiVersion = "v1"
kind = "Workload"
[metadata]
name = "edge"
owner = "ops"
[spec]
connector = "k8s-west"
agentKind = "telegraf"
version = "1.30"
replicas = 2
ports = [{name = "metrics", port = 9273}]
podMonitor = {port = "metrics"}
[[spec.volumes]]
name = "conf"
mountPath = "/etc/agent"
configMap = "agent-conf"
)";
  auto doc = read_spec_document(toml_value(text));
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_TRUE(std::holds_alternative<Workload>(doc->body));
  EXPECT_EQ(std::get<Workload>(doc->body).volumes.at(0).config_map, "agent-conf");
  EXPECT_EQ(spec_to_json(*doc), json_value(R"({"apiVersion": "v1", "kind": "Workload",
    "metadata": {"name": "edge", "owner": "ops"},
    "spec": {"agentKind": "telegraf", "connector": "k8s-west", "podMonitor": {"port": "metrics"},
             "ports": [{"name": "metrics", "port": 9273}], "replicas": 2, "version": "1.30",
             "volumes": [{"configMap": "agent-conf", "mountPath": "/etc/agent", "name": "conf", "readOnly": true}]}})"));
  // A second volume table with only a name fails, and the message carries the `spec: ` document
  // prefix before the element path `volumes[1]`.
  auto bad = read_spec_document(toml_value(text + "[[spec.volumes]]\nname = \"x\"\n"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "spec: volumes[1]: missing field `mountPath`");
  // A TOML float where a quantity text is expected is refused inside the nested requests map.
  auto kind = read_spec_document(toml_value(text + "[spec.resources]\nrequests = {cpu = 0.5}\n"));
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().message(), "spec: resources.requests.cpu: invalid type: floating point `0.5`, expected a string");
}

// The canonical layout writes a Workload's keys in declaration order; the
// two lists must not drift apart.
TEST(WorkloadRecords, CanonicalKeyOrderIsTheDeclarationOrder) {
  // key_orders::workload, which the canonical layout uses, must list exactly the record's keys in
  // entry order.
  const auto keys = typed_record_of(std::type_identity<Workload>{}).keys();
  EXPECT_TRUE(std::ranges::equal(key_orders::workload, keys));
}

// A full document written in the canonical layout reads back as the same
// document.
TEST(WorkloadRecords, CanonicalTextReadsBack) {
  // Reads the full fixture document, writes its JSON in the canonical TOML layout, and reads that
  // text again; both the typed body and the JSON form must come out unchanged. value() stops the
  // test if writing the canonical text fails.
  const auto dir = cv::testing::source_data_dir();
  auto doc = read_spec_document(toml_value(cv::testing::read_whole_file(dir / "spec-json" / "workload-full.toml")));
  ASSERT_TRUE(doc) << doc.error().message();
  const Json json = spec_to_json(*doc);
  const std::string text = write_canonical_toml(json, cv::core::SpecKind::Workload, {}).value();
  auto again = read_spec_document(toml_value(text));
  ASSERT_TRUE(again) << again.error().message() << "\n" << text;
  EXPECT_EQ(std::get<Workload>(again->body), std::get<Workload>(doc->body)) << text;
  EXPECT_EQ(spec_to_json(*again), json);
}

// nullopt means the value read; otherwise the read's error text is returned.
template <class T>
std::optional<std::string> message_of(const SpecValue& value) {
  auto read = read_typed<T>(value);
  if (read) return std::nullopt;
  return read.error().text();
}

// Dispatches a case's type name to message_of for that record; an unknown name adds a test failure
// and returns nullopt rather than a message.
std::optional<std::string> read_as(const std::string& type, const Json& value) {
  using Read = std::optional<std::string> (*)(const SpecValue&);
  static const std::map<std::string, Read, std::less<>> records = {
      {"Workload", message_of<Workload>},
      {"WorkloadPort", message_of<WorkloadPort>},
      {"WorkloadRoute", message_of<WorkloadRoute>},
      {"WorkloadSpread", message_of<WorkloadSpread>},
      {"Toleration", message_of<Toleration>},
      {"WorkloadResources", message_of<WorkloadResources>},
      {"WorkloadPersistence", message_of<WorkloadPersistence>},
      {"WorkloadPodMonitor", message_of<WorkloadPodMonitor>},
      {"WorkloadEnv", message_of<WorkloadEnv>},
      {"WorkloadEnvSource", message_of<WorkloadEnvSource>},
      {"WorkloadKeyRef", message_of<WorkloadKeyRef>},
      {"WorkloadFieldRef", message_of<WorkloadFieldRef>},
      {"WorkloadResourceFieldRef", message_of<WorkloadResourceFieldRef>},
      {"WorkloadVolume", message_of<WorkloadVolume>},
      {"WorkloadEmptyDir", message_of<WorkloadEmptyDir>},
      {"WorkloadProjected", message_of<WorkloadProjected>},
      {"WorkloadProjection", message_of<WorkloadProjection>},
      {"WorkloadProjectedObject", message_of<WorkloadProjectedObject>},
      {"WorkloadKeyPath", message_of<WorkloadKeyPath>},
      {"WorkloadDownwardApi", message_of<WorkloadDownwardApi>},
      {"WorkloadFieldPath", message_of<WorkloadFieldPath>},
  };
  const auto it = records.find(type);
  if (it == records.end()) {
    ADD_FAILURE() << "unknown type " << type;
    return std::nullopt;
  }
  return it->second(value);
}

// The outcomes serde gives for the same values (tests/data/
// typed-cases-workload.json, scripts/gen-typed-cases).
TEST(WorkloadRecords, AgreeWithTheRustMirror) {
  // Runs every case in the typed-cases fixture through read_as and compares its outcome with the
  // one the file records.
  cv::testing::expect_typed_cases("typed-cases-workload.json", &read_as, 2000);
}

}  // namespace workload_test
}  // namespace cv::spec
