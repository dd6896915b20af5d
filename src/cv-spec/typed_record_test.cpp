/*
 * Tests the typed record reader and writer on small records declared here and on the spec's own
 * records. Error cases compare the whole message text, path prefix included, with fixed strings;
 * other cases check the values read and the JSON written back. The last test gathers every record
 * reachable from the spec roots and from the body and settings variants. It builds a sample with
 * every field set from each field table, then checks that both the object form and the array form
 * read back to the same JSON.
 */
#include "cv-spec/typed_record.hpp"

#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "cv-spec/metadata.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/template_parts.hpp"
#include "support/json.hpp"

namespace cv::spec {
namespace typed_record_test {

using cv::core::Json;
using cv::core::ValueType;
using cv::testing::json_value;

// An enumeration's variant named by a text, by the reader's own rule.
template <class E>
cv::core::Result<E> enum_from_text(std::string_view text) {
  // Uses the reader's own match_spec_field, so the index is the variant's declared position and is
  // cast straight to E.
  auto index = match_spec_field(typed_detail::enum_of<E>(), text);
  if (!index) return cv::core::fail(std::move(index).error());
  return static_cast<E>(*index);
}

// The JSON form of a record read from a value, without knowing its type.
std::expected<Json, SpecFieldError> read_and_write(const RecordType& record, const Json& value) {
  // Owner destroys the created record through its table, even when the read fails and the function
  // returns early.
  struct Owner {
    const RecordType& record;
    void* p;
    ~Owner() { record.destroy(p); }
  } owner{record, record.create()};
  SpecFieldError error;
  if (!typed_detail::read_record(record, value, owner.p, error)) return std::unexpected(std::move(error));
  // Writing the record back lets tests compare results as JSON without naming the C++ type.
  return typed_detail::write_record(record, owner.p);
}

// Small records that reach every value type; declared as any record is.
struct Route {
  std::optional<std::string> name;
  std::optional<std::string> host;
  bool operator==(const Route&) const = default;
};
struct Port {
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::string> protocol;
  std::vector<Route> routes;
  bool operator==(const Port&) const = default;
};
// Every field of Box is defaulted or optional, so {} and [] both read to Box{}. Its initial values
// match the JSON expected in JsonForm.
struct Box {
  std::uint32_t replicas = 1;
  std::vector<Port> ports;
  std::map<std::string, std::string> tags;
  double ratio = 0.5;
  std::int32_t skew = 1;
  std::optional<Assurance> assurance;
  InputProfile profile = InputProfile::PrometheusRemoteWrite;
  std::optional<cv::core::Selector> selector;
  std::optional<SpecValue> extra;
  bool enabled = true;
  bool operator==(const Box&) const = default;
};
struct One {
  std::string path;
  bool operator==(const One&) const = default;
};
struct Empty {
  bool operator==(const Empty&) const = default;
};

// The order of fields in these tables fixes the array form's positions and the order of the
// "expected one of" lists.
const TypedRecord<Route>& typed_record_of(std::type_identity<Route>) {
  static const TypedRecord<Route> r("WorkloadRoute", {optional<&Route::name>("name"), optional<&Route::host>("host")});
  return r;
}
const TypedRecord<Port>& typed_record_of(std::type_identity<Port>) {
  // name and port are required, so short array forms of WorkloadPort fail on length with "4
  // elements".
  static const TypedRecord<Port> r("WorkloadPort", {
                                                       required<&Port::name>("name"),
                                                       required<&Port::port>("port"),
                                                       optional<&Port::protocol>("protocol"),
                                                       defaulted<&Port::routes>("routes"),
                                                   });
  return r;
}
const TypedRecord<Box>& typed_record_of(std::type_identity<Box>) {
  // enabled is forced to JsonRule::Always, so its default true is still written even though
  // defaulted booleans default to WhenTrue.
  static const TypedRecord<Box> r("Box", {
                                             defaulted<&Box::replicas>("replicas"),
                                             defaulted<&Box::ports>("ports"),
                                             defaulted<&Box::tags>("tags"),
                                             defaulted<&Box::ratio>("ratio"),
                                             defaulted<&Box::skew>("skew"),
                                             optional<&Box::assurance>("assurance"),
                                             defaulted<&Box::profile>("profile"),
                                             optional<&Box::selector>("selector"),
                                             optional<&Box::extra>("extra"),
                                             defaulted<&Box::enabled>("enabled").json(JsonRule::Always),
                                         });
  return r;
}
const TypedRecord<One>& typed_record_of(std::type_identity<One>) {
  // AppliesTo has a single required field, which gives the singular "1 element" message.
  static const TypedRecord<One> r("AppliesTo", {required<&One::path>("path")});
  return r;
}
const TypedRecord<Empty>& typed_record_of(std::type_identity<Empty>) {
  // An empty table: any key fails with "there are no fields".
  static const TypedRecord<Empty> r("Nothing", {});
  return r;
}

// Fails the test if the value reads. It returns the error's message, path prefix included as the
// cases show, or an empty string so the comparison that follows fails as well.
template <class T>
std::string read_error(const Json& value) {
  auto read = read_typed_value<T>(value);
  EXPECT_FALSE(read) << value.dump();
  return read ? std::string() : read.error().message();
}

using ParamMap = std::map<std::string, Param>;
using StringMap = std::map<std::string, std::string>;

// An input JSON text and the exact message its read must give.
struct Case {
  const char* json;
  const char* message;
};

TEST(TypedRecord, ValueTypeMessagesWithTheirPaths) {
  // Each case fails on one field. The prefix is the path at the failure, with list indexes in
  // brackets and map keys joined by dots, even a key that holds a dot (tags.a.b). A negative
  // number fails as an invalid value, while a float or boolean fails as an invalid type.
  const Case cases[] = {
      {R"({"replicas": "3"})", R"(replicas: invalid type: string "3", expected u32)"},
      {R"({"replicas": 3.0})", "replicas: invalid type: floating point `3.0`, expected u32"},
      {R"({"replicas": -1})", "replicas: invalid value: integer `-1`, expected u32"},
      {R"({"replicas": 4294967296})", "replicas: invalid value: integer `4294967296`, expected u32"},
      {R"({"replicas": true})", "replicas: invalid type: boolean `true`, expected u32"},
      {R"({"ports": [{"name": "a", "port": 70000}]})", "ports[0].port: invalid value: integer `70000`, expected u16"},
      {R"({"ports": [{"name": "a", "port": -1}]})", "ports[0].port: invalid value: integer `-1`, expected u16"},
      {R"({"ports": [{"name": "a", "port": 1.5}]})", "ports[0].port: invalid type: floating point `1.5`, expected u16"},
      {R"({"ports": [{"name": "a"}]})", "ports[0]: missing field `port`"},
      {R"({"ports": [{"name": "a", "nmae": 1}]})",
       "ports[0].nmae: unknown field `nmae`, expected one of `name`, `port`, `protocol`, `routes`"},
      {R"({"ports": [{"name": "a", "port": 1, "routes": [{}, {"host": 5}]}]})",
       "ports[0].routes[1].host: invalid type: integer `5`, expected a string"},
      {R"({"ports": {"name": "a"}})", "ports: invalid type: map, expected a sequence"},
      {R"({"ports": ["x"]})", R"(ports[0]: invalid type: string "x", expected struct WorkloadPort)"},
      {R"({"tags": {"a.b": 1}})", "tags.a.b: invalid type: integer `1`, expected a string"},
      {R"({"tags": []})", "tags: invalid type: sequence, expected a map"},
      {R"({"ratio": "1"})", R"(ratio: invalid type: string "1", expected f64)"},
      {R"({"ratio": null})", "ratio: invalid type: null, expected f64"},
      {R"({"skew": 2147483648})", "skew: invalid value: integer `2147483648`, expected i32"},
      {R"({"enabled": "yes"})", R"(enabled: invalid type: string "yes", expected a boolean)"},
      {R"({"selector": 3})", "selector: selector must be a table"},
      {R"({"selector": {"matchLabels": {"a": 1}}})", "selector: matchLabels.a must be a string"},
      // Keys in byte order: capitals first, so the undeclared key is reported.
      {R"({"replicas": "x", "Replicas": 1})",
       "Replicas: unknown field `Replicas`, expected one of `replicas`, `ports`, `tags`, `ratio`, `skew`, "
       "`assurance`, `profile`, `selector`, `extra`, `enabled`"},
      {R"({"ports": "x", "zzz": 1})", R"(ports: invalid type: string "x", expected a sequence)"},
      {R"({"ratio": "q\"x"})", R"(ratio: invalid type: string "q\"x", expected f64)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Box>(json_value(c.json)), c.message) << c.json;
}

TEST(TypedRecord, EnumerationForms) {
  // Variants may be bare strings or one-key maps whose content is null. Matching is exact, so a
  // difference in case fails.
  const Case cases[] = {
      {R"({"assurance": "medium"})", "assurance: unknown variant `medium`, expected `low` or `high`"},
      {R"({"profile": "Prometheus-Remote-Write"})",
       "profile: unknown variant `Prometheus-Remote-Write`, expected `prometheus-remote-write`"},
      {R"({"assurance": {"low": true}})", "assurance.low: invalid type: boolean `true`, expected unit"},
      {R"({"assurance": {"mid": true}})", "assurance: unknown variant `mid`, expected `low` or `high`"},
      {R"({"assurance": {}})", "assurance: invalid value: map, expected map with a single key"},
      {R"({"assurance": {"low": 1, "high": 2}})", "assurance: invalid value: map, expected map with a single key"},
      {R"({"assurance": 1})", "assurance: invalid type: integer `1`, expected string or map"},
      {R"({"assurance": ["low"]})", "assurance: invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Box>(json_value(c.json)), c.message) << c.json;

  // The map form with null content reads the same as the bare string "high".
  auto one_key = read_typed_value<Box>(json_value(R"({"assurance": {"high": null}})"));
  ASSERT_TRUE(one_key);
  EXPECT_EQ(one_key->assurance, Assurance::High);

  // Param's type is an enum inside a map value, so the path runs through the map key: cpu.type.
  EXPECT_EQ(read_error<ParamMap>(json_value(R"({"cpu": {"type": "float"}})")),
            "cpu.type: unknown variant `float`, expected one of `string`, `integer`, `number`, `boolean`, "
            "`duration`, `list`, `table`, `secret`");
  // Content that is not null puts the variant in the path: cpu.type.list.
  EXPECT_EQ(read_error<ParamMap>(json_value(R"({"cpu": {"type": {"list": "string"}}})")),
            R"(cpu.type.list: invalid type: string "string", expected unit)");
  EXPECT_EQ(*enum_from_text<ParamType>("secret"), ParamType::Secret);
  EXPECT_EQ(enum_from_text<cv::core::AgentKind>("fluentd").error().message(),
            "unknown variant `fluentd`, expected one of `telegraf`, `elastic-agent`, `corvane-agent`, `vector`, "
            "`logstash`");
  // Each agent kind's text matches back to the same kind.
  for (auto kind : cv::core::all_agent_kinds)
    EXPECT_EQ(*enum_from_text<cv::core::AgentKind>(cv::core::agent_kind_text(kind)), kind);
}

TEST(TypedRecord, RecordForms) {
  // WorkloadPort has four fields, and the first two are required. A short array reports the first
  // missing required index, while extra elements are refused only after the declared positions
  // have read.
  const Case cases[] = {
      {R"({"ports": [["a"]]})", "ports[0]: invalid length 1, expected struct WorkloadPort with 4 elements"},
      {R"({"ports": [[]]})", "ports[0]: invalid length 0, expected struct WorkloadPort with 4 elements"},
      {R"({"ports": [["a", 1, null, [], 5]]})", "ports[0]: invalid length 5, expected fewer elements in array"},
      // The fields are read before the length is refused.
      {R"({"ports": [["a", "b", null, [], 5]]})", R"(ports[0][1]: invalid type: string "b", expected u16)"},
      {R"([1, [], {}, 0.5, 1, null, "prometheus-remote-write", null, null, true, 0])",
       "invalid length 11, expected fewer elements in array"},
      {R"("x")", R"(invalid type: string "x", expected struct Box)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Box>(json_value(c.json)), c.message) << c.json;

  // One's only field is required, so an empty array fails at length 0 with "1 element".
  EXPECT_EQ(read_error<One>(Json::array()), "invalid length 0, expected struct AppliesTo with 1 element");
  // Key matching is case sensitive.
  EXPECT_EQ(read_error<One>(json_value(R"({"Path": "x"})")), "Path: unknown field `Path`, expected `path`");
  EXPECT_EQ(read_error<Empty>(json_value(R"({"a": 1})")), "a: unknown field `a`, there are no fields");
  EXPECT_EQ(read_error<ForEach>(json_value(R"({"each": "x"})")),
            "each: unknown field `each`, expected `param` or `tag`");
  EXPECT_EQ(read_error<ForEach>(json_value(R"({"tag": 1})")), "tag: invalid type: integer `1`, expected a string");
  // The tag is present but param is missing, so the failure sits at the record itself with no path
  // prefix.
  EXPECT_EQ(read_error<ForEach>(json_value(R"({"tag": "t"})")), "missing field `param`");
  EXPECT_EQ(read_error<std::vector<std::string>>(json_value(R"(["a", 5])")),
            "[1]: invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_error<std::vector<std::string>>(json_value(R"("r1")")),
            R"(invalid type: string "r1", expected a sequence)");
  // A key that is a lone dot renders as ".", so the message stands alone.
  EXPECT_EQ(read_error<StringMap>(json_value(R"({".": 1})")),
            "invalid type: integer `1`, expected a string");

  // Empty object and empty array give every default.
  for (const char* text : {"{}", "[]"}) {
    // Box has no required fields, so both empty forms leave every field at its default.
    auto box = read_typed_value<Box>(json_value(text));
    ASSERT_TRUE(box) << text;
    EXPECT_EQ(*box, Box{}) << text;
  }
  // Array form reads like the table form, optional fields given as null.
  auto port = read_typed_value<Port>(json_value(R"(["web", 80, null, [["r", "h"]]])"));
  ASSERT_TRUE(port);
  EXPECT_EQ(*port, (Port{"web", 80, std::nullopt, {Route{"r", "h"}}}));
}

TEST(TypedRecord, AlertArrayLengths) {
  // Each case pairs the length of a prefix of the full alert array with the expected message;
  // nullptr means the prefix reads. Prefixes of length 0 to 2 all report 2, the first missing
  // required position, and a four-element prefix reads, so positions 4 to 6 are not required.
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "invalid length 2, expected struct Alert with 7 elements"},
      {1, "invalid length 2, expected struct Alert with 7 elements"},
      {2, "invalid length 2, expected struct Alert with 7 elements"},
      {3, "invalid length 3, expected struct Alert with 7 elements"},
      {4, nullptr},
      {7, nullptr},
      {8, "invalid length 8, expected fewer elements in array"},
  };
  // Eight elements, one more than Alert's seven fields, so the whole array fails only on its
  // length.
  const Json full = json_value(R"(["up == 0", null, "5m", "1m", "s", "d", {"a": "b"}, "x"])");
  for (const auto& [n, message] : cases) {
    Json list = Json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back(full[i]);
    auto alert = read_typed_value<Alert>(list);
    if (!message) {
      ASSERT_TRUE(alert) << n << ": " << alert.error().message();
      EXPECT_EQ(alert->window, "5m");
      EXPECT_EQ(alert->for_, "1m");
    } else {
      ASSERT_FALSE(alert) << n;
      EXPECT_EQ(alert.error().message(), message) << n;
    }
  }
  // In the object form, missing required fields are reported in declaration order: window before
  // for.
  EXPECT_EQ(read_error<Alert>(Json::object()), "missing field `window`");
  EXPECT_EQ(read_error<Alert>(json_value(R"({"window": "5m"})")), "missing field `for`");
  EXPECT_EQ(read_error<Param>(Json::array()), "invalid length 0, expected struct Param with 6 elements");
}

TEST(TypedRecord, ControlCharactersAreEscapedInMessages) {
  // Control characters in keys and variant names are escaped both in the path and in the message.
  EXPECT_EQ(read_error<ForEach>(json_value(R"({"a\u001b[2Jb": 1})")),
            R"(a\u{1b}[2Jb: unknown field `a\u{1b}[2Jb`, expected `param` or `tag`)");
  EXPECT_EQ(read_error<ParamMap>(json_value(R"({"x\ty\"": {"type": "a\nb"}})")),
            R"(x\ty\".type: unknown variant `a\nb`, expected one of `string`, `integer`, `number`, `boolean`, )"
            R"(`duration`, `list`, `table`, `secret`)");
  // Printable keys keep their exact text, quotes and backslashes included.
  EXPECT_EQ(read_error<StringMap>(json_value(R"({"a\"b\\": 1})")),
            R"(a"b\: invalid type: integer `1`, expected a string)");
}

TEST(TypedRecord, FieldPathText) {
  using K = PathSegment::Kind;
  // An empty path prints as ".", index segments attach with no dot, and Unknown segments print as
  // ?.
  EXPECT_EQ(format_field_path({}), ".");
  EXPECT_EQ(format_field_path({{K::Key, "volumes", 0}, {K::Index, "", 0}, {K::Key, "emptyDir", 0},
                               {K::Key, "sizeLimit", 0}}),
            "volumes[0].emptyDir.sizeLimit");
  EXPECT_EQ(format_field_path({{K::Index, "", 2}}), "[2]");
  EXPECT_EQ(format_field_path({{K::Key, "kind", 0}, {K::Variant, "telegraf", 0}, {K::Unknown, "", 0}}),
            "kind.telegraf.?");
  // text() leaves out the prefix when the path is empty.
  EXPECT_EQ((SpecFieldError{{}, "m"}.text()), "m");
  EXPECT_EQ((SpecFieldError{{{K::Key, "a", 0}}, "m"}.text()), "a: m");
}

TEST(TypedRecord, JsonForm) {
  // extra is an Any field: it is stored as given and written back unchanged.
  auto box = read_typed_value<Box>(json_value(R"({"extra": [1, 2.5, "x", {"b": true}]})"));
  ASSERT_TRUE(box);
  // Defaulted numbers and enums always; booleans forced to always; empty
  // lists and maps and absent optionals left out.
  EXPECT_EQ(typed_to_json(*box),
            json_value(R"({"enabled": true, "extra": [1, 2.5, "x", {"b": true}], "profile": "prometheus-remote-write",
                           "ratio": 0.5, "replicas": 1, "skew": 1})"));

  Param param;
  // A default Param writes only its type; setting required and default adds both keys.
  EXPECT_EQ(param_to_json(param), json_value(R"({"type": "string"})"));
  param.required = true;
  param.default_value = Json(3);
  EXPECT_EQ(param_to_json(param), json_value(R"({"default": 3, "required": true, "type": "string"})"));

  Alert alert{"e", "a", "5m", "1m", "s", "d", {{"k", "v"}}};
  // The compact text shows keys in byte order, with the for_ member written under the key for.
  EXPECT_EQ(cv::core::json_compact(alert_to_json(alert)),
            R"({"absent":"a","description":"d","expr":"e","for":"1m","labels":{"k":"v"},"summary":"s","window":"5m"})");
  // A Use with only its template set writes just that key.
  EXPECT_EQ(use_to_json(Use{"t", {}, {}, {}, {}}), json_value(R"({"template": "t"})"));
}

// A value with every field of a record set, built from the field table, so
// that every declared record is read back from its own JSON form.
Json sample_value(const ValueType& type, int depth);
// Sets every declared field, optional ones included, under its own key.
Json sample_record(const RecordType& record, int depth) {
  Json out = Json::object();
  for (const FieldSpec& f : record.fields()) out[std::string(f.key)] = sample_value(*f.type, depth + 1);
  return out;
}
// Containers get one element and booleans true, so that defaulted fields are written back and the
// output equals the sample. An optional takes its element's sample and so is always present.
Json sample_value(const ValueType& type, int depth) {
  using Kind = ValueType::Kind;
  switch (type.kind) {
    case Kind::Text:
    case Kind::Path: return "t";
    case Kind::Boolean: return true;
    case Kind::U16:
    case Kind::U32:
    case Kind::U64:
    case Kind::I32:
    case Kind::I64: return 7;
    case Kind::F64: return 0.25;
    case Kind::List: return Json::array({sample_value(*type.element, depth + 1)});
    case Kind::Map: return Json{{"k", sample_value(*type.element, depth + 1)}};
    case Kind::Optional: return sample_value(*type.element, depth);
    case Kind::Record: return sample_record(type.record(), depth);
    // Any declared variant would do; the last one is used.
    case Kind::Enum: return std::string(type.enumeration().variants.back());
    case Kind::Selector: return Json{{"matchLabels", {{"a", "b"}}}};
    case Kind::Any: return Json{{"n", {1, "x"}}};
  }
  return Json();
}

// Every record reached from the given roots, nested records included.
void collect_records(const ValueType& type, std::vector<const RecordType*>& out) {
  if (type.element) collect_records(*type.element, out);
  if (type.kind != ValueType::Kind::Record) return;
  const RecordType* r = &type.record();
  if (std::find(out.begin(), out.end(), r) != out.end()) return;
  out.push_back(r);
  for (const FieldSpec& f : r->fields()) collect_records(*f.type, out);
}

// The records of every body and settings object declared so far.
template <class Variant, std::size_t... I>
void collect_alternatives(std::vector<const RecordType*>& out, std::index_sequence<I...>) {
  // Only alternatives with a typed_record_of overload are collected; the others drop out at
  // compile time.
  const auto one = [&]<class T>(std::type_identity<T>) {
    if constexpr (requires { typed_record_of(std::type_identity<T>{}); })
      collect_records(typed_detail::value_type_of<T>(), out);
  };
  (one(std::type_identity<std::variant_alternative_t<I, Variant>>{}), ...);
}
template <class Variant>
void collect_alternatives(std::vector<const RecordType*>& out) {
  // Expands over every alternative index of the variant.
  collect_alternatives<Variant>(out, std::make_index_sequence<std::variant_size_v<Variant>>());
}

TEST(TypedRecord, EveryDeclaredRecordReadsItsOwnJsonForm) {
  std::vector<const RecordType*> records;
  for (const ValueType* root : {&typed_detail::value_type_of<Metadata>(), &typed_detail::value_type_of<Use>(),
                                &typed_detail::value_type_of<UseDefaults>(), &typed_detail::value_type_of<Param>(),
                                &typed_detail::value_type_of<Alert>(), &typed_detail::value_type_of<ForEach>(),
                                &typed_detail::value_type_of<Box>()})
    collect_records(*root, records);
  collect_alternatives<SpecBody>(records);
  collect_alternatives<Settings>(records);
  // A lower bound on the number of records gathered, so a walk that finds too few fails.
  EXPECT_GE(records.size(), 9u + 24u);
  for (const RecordType* r : records) {
    const Json sample = sample_record(*r, 0);
    auto written = read_and_write(*r, sample);
    ASSERT_TRUE(written) << r->name() << ": " << written.error().text();
    // The written JSON must equal the sample exactly, so every sample field must survive the
    // writer's JSON rules.
    EXPECT_EQ(*written, sample) << r->name();
    // The array form of the same fields reads to the same record.
    Json list = Json::array();
    // The array form takes the sample's values in declaration order.
    for (const FieldSpec& f : r->fields()) list.push_back(sample[std::string(f.key)]);
    auto from_list = read_and_write(*r, list);
    ASSERT_TRUE(from_list) << r->name() << ": " << from_list.error().text();
    EXPECT_EQ(*from_list, sample) << r->name();
  }
}

}  // namespace typed_record_test
}  // namespace cv::spec
