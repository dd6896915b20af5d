#include "cv-wasm/messages.hpp"

#include <fmt/format.h>

#include <limits>
#include <span>

#include "cv-core/json_read.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::wasm {

namespace {

using core::JsonReader;
using core::JsonReadError;
using core::JsonReadResult;
using Fail = std::unexpected<JsonReadError>;

// ---- Requests --------------------------------------------------------------------
void key(std::string& out, std::string_view name) {
  if (out.back() != '{') out += ',';
  core::append_json_string(out, name);
  out += ':';
}
void string_member(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  core::append_json_string(out, value);
}

// ---- The typed reader: one table of fields per record ----------------------------
// What a member given as null means for its field.
enum class Null { Refused, Absent, Value };
using ReadFn = JsonReadResult<void> (*)(JsonReader& r, void* record);
struct Field {
  std::string_view name;
  bool required;
  Null null;
  ReadFn read;
};

// A value of the wrong kind, described the way the typed-read messages
// describe values: a list or an object is refused before it is read (the
// error stands before it), any other value is read whole (the error stands
// after it), as serde_json places them.
Fail wrong(JsonReader& r, std::string_view expected) {
  if (auto c = r.peek(); c && (*c == '[' || *c == '{'))
    return Fail(r.error(core::invalid_type_message(*c == '[' ? Json::array() : Json::object(), expected)));
  Json found;
  if (auto v = r.value(found); !v) return Fail(v.error());
  return Fail(r.error(core::invalid_type_message(found, expected)));
}

// A member given as null where null means absent: consumed, true.
JsonReadResult<bool> null_as_absent(JsonReader& r, const Field& f) {
  if (f.null != Null::Absent) return false;
  if (auto p = r.peek(); !p || *p != 'n') return false;
  if (auto e = r.ident("null"); !e) return Fail(e.error());
  return true;
}

// A record written as a list, which serde reads too: the fields in their
// order; when the list ends early, the first required field left names the
// shortfall and the others keep their defaults.
JsonReadResult<void> read_record_list(JsonReader& r, std::string_view struct_name, std::span<const Field> fields,
                                      void* record) {
  if (auto e = r.enter(); !e) return Fail(e.error());
  bool first = true;
  std::size_t given = 0;
  for (; given < fields.size(); ++given) {
    auto more = r.next_element(first);
    if (!more) return Fail(more.error());
    if (!*more) break;
    auto absent = null_as_absent(r, fields[given]);
    if (!absent) return Fail(absent.error());
    if (*absent) continue;
    if (auto e = fields[given].read(r, record); !e) return Fail(e.error());
  }
  if (auto e = r.end_array(); !e) return Fail(e.error());
  r.leave();
  for (std::size_t i = given; i < fields.size(); ++i)
    if (fields[i].required)
      return Fail(r.error(fmt::format("invalid length {}, expected {} with {} elements", i, struct_name, fields.size())));
  return {};
}

JsonReadResult<void> read_record(JsonReader& r, std::string_view struct_name, std::span<const Field> fields,
                                 void* record) {
  auto c = r.peek();
  if (!c) return Fail(r.peek_error("EOF while parsing a value"));
  if (*c == '[') return read_record_list(r, struct_name, fields, record);
  if (*c != '{') return wrong(r, struct_name);
  if (auto e = r.enter(); !e) return Fail(e.error());
  std::uint64_t given = 0;    // members met, for duplicates
  std::uint64_t present = 0;  // fields that hold a value, for missing ones
  bool first = true;
  std::string name;
  for (;;) {
    auto more = r.next_key(first, name);
    if (!more) return Fail(more.error());
    if (!*more) break;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].name != name) ++i;
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (i < fields.size() && (given & bit)) return Fail(r.error(fmt::format("duplicate field `{}`", name)));
    if (auto e = r.colon(); !e) return Fail(e.error());
    if (i == fields.size()) {
      if (auto e = r.skip(); !e) return Fail(e.error());
      continue;
    }
    given |= bit;
    const Field& f = fields[i];
    auto absent = null_as_absent(r, f);
    if (!absent) return Fail(absent.error());
    if (*absent) continue;
    if (auto e = f.read(r, record); !e) return Fail(e.error());
    present |= bit;
  }
  if (auto e = r.end_object(); !e) return Fail(e.error());
  r.leave();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !(present & (std::uint64_t{1} << i)))
      return Fail(r.error(fmt::format("missing field `{}`", fields[i].name)));
  return {};
}

JsonReadResult<void> read_string(JsonReader& r, std::string& out) {
  auto c = r.peek();
  if (!c) return Fail(r.peek_error("EOF while parsing a value"));
  if (*c != '"') return wrong(r, "a string");
  return r.string(out);
}
JsonReadResult<void> read_opt_string(JsonReader& r, std::optional<std::string>& out) {
  out.emplace();
  return read_string(r, *out);
}
JsonReadResult<void> read_bool(JsonReader& r, bool& out) {
  auto c = r.peek();
  if (!c) return Fail(r.peek_error("EOF while parsing a value"));
  if (*c != 't' && *c != 'f') return wrong(r, "a boolean");
  out = *c == 't';
  return r.ident(out ? "true" : "false");
}
JsonReadResult<void> read_unsigned(JsonReader& r, std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  if (auto c = r.peek(); c && (*c == '[' || *c == '{')) return wrong(r, expected);
  Json v;
  if (auto e = r.value(v); !e) return Fail(e.error());
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max) {
    out = v.get<std::uint64_t>();
    return {};
  }
  if (v.is_number_integer())
    return Fail(r.error(fmt::format("invalid value: {}, expected {}", core::found_value_words(v), expected)));
  return Fail(r.error(core::invalid_type_message(v, expected)));
}
JsonReadResult<void> read_u32(JsonReader& r, std::uint32_t& out) {
  std::uint64_t v = 0;
  if (auto e = read_unsigned(r, v, std::numeric_limits<std::uint32_t>::max(), "u32"); !e) return e;
  out = static_cast<std::uint32_t>(v);
  return {};
}
JsonReadResult<void> read_u64(JsonReader& r, std::uint64_t& out) {
  return read_unsigned(r, out, std::numeric_limits<std::uint64_t>::max(), "u64");
}

template <class T, class ReadElement>
JsonReadResult<void> read_list(JsonReader& r, std::vector<T>& out, ReadElement read_element) {
  auto c = r.peek();
  if (!c) return Fail(r.peek_error("EOF while parsing a value"));
  if (*c != '[') return wrong(r, "a sequence");
  if (auto e = r.enter(); !e) return Fail(e.error());
  out.clear();
  bool first = true;
  for (;;) {
    auto more = r.next_element(first);
    if (!more) return Fail(more.error());
    if (!*more) break;
    out.emplace_back();
    if (auto e = read_element(r, out.back()); !e) return e;
  }
  if (auto e = r.end_array(); !e) return Fail(e.error());
  r.leave();
  return {};
}
JsonReadResult<void> read_strings(JsonReader& r, std::vector<std::string>& out) {
  return read_list(r, out, [](JsonReader& rr, std::string& s) { return read_string(rr, s); });
}

template <class V, class ReadValue>
JsonReadResult<void> read_map(JsonReader& r, std::map<std::string, V>& out, ReadValue read_value) {
  auto c = r.peek();
  if (!c) return Fail(r.peek_error("EOF while parsing a value"));
  if (*c != '{') return wrong(r, "a map");
  if (auto e = r.enter(); !e) return Fail(e.error());
  bool first = true;
  std::string name;
  for (;;) {
    auto more = r.next_key(first, name);
    if (!more) return Fail(more.error());
    if (!*more) break;
    if (auto e = r.colon(); !e) return Fail(e.error());
    V value{};
    if (auto e = read_value(r, value); !e) return e;
    out.insert_or_assign(name, std::move(value));  // a repeated key keeps its later value
  }
  if (auto e = r.end_object(); !e) return Fail(e.error());
  r.leave();
  return {};
}

JsonReadResult<void> read_any(JsonReader& r, Json& out) {
  auto e = r.value(out);
  if (!e) return Fail(e.error());
  return {};
}

template <class T>
T* as(void* p) {
  return static_cast<T*>(p);
}

// ---- The records' tables ------------------------------------------------------------

const Field kMetricFields[4] = {
    {"name", true, Null::Refused, [](JsonReader& r, void* p) { return read_string(r, as<Metric>(p)->name); }},
    {"tags", false, Null::Refused,
     [](JsonReader& r, void* p) {
       return read_map(r, as<Metric>(p)->tags, [](JsonReader& rr, std::string& v) { return read_string(rr, v); });
     }},
    {"fields", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_map(r, as<Metric>(p)->fields, read_any); }},
    {"time", true, Null::Refused, [](JsonReader& r, void* p) { return read_string(r, as<Metric>(p)->time); }},
};
const Field kSampleFields[5] = {
    {"sample", true, Null::Refused, [](JsonReader& r, void* p) { return read_string(r, as<SampleResult>(p)->sample); }},
    {"metrics", false, Null::Refused,
     [](JsonReader& r, void* p) {
       return read_list(r, as<SampleResult>(p)->metrics,
                        [](JsonReader& rr, Metric& m) { return read_record(rr, "struct Metric", kMetricFields, &m); });
     }},
    {"line_protocol", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<SampleResult>(p)->line_protocol); }},
    {"warnings", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_strings(r, as<SampleResult>(p)->warnings); }},
    {"error", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_opt_string(r, as<SampleResult>(p)->error); }},
};
const Field kRawFields[5] = {
    {"abi", true, Null::Refused, [](JsonReader& r, void* p) { return read_u32(r, as<RawResponse>(p)->abi); }},
    {"telegraf_version", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<RawResponse>(p)->telegraf_version); }},
    {"results", false, Null::Absent,
     [](JsonReader& r, void* p) {
       auto& results = as<RawResponse>(p)->results.emplace();
       return read_list(r, results, [](JsonReader& rr, SampleResult& s) {
         return read_record(rr, "struct SampleResult", kSampleFields, &s);
       });
     }},
    {"parsers", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_strings(r, as<RawResponse>(p)->parsers.emplace()); }},
    {"error", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_opt_string(r, as<RawResponse>(p)->error); }},
};
const Field kLabelFields[4] = {
    {"message", true, Null::Refused, [](JsonReader& r, void* p) { return read_string(r, as<VrlLabel>(p)->message); }},
    {"primary", true, Null::Refused, [](JsonReader& r, void* p) { return read_bool(r, as<VrlLabel>(p)->primary); }},
    {"start", true, Null::Refused, [](JsonReader& r, void* p) { return read_u64(r, as<VrlLabel>(p)->start); }},
    {"end", true, Null::Refused, [](JsonReader& r, void* p) { return read_u64(r, as<VrlLabel>(p)->end); }},
};
const Field kDiagnosticFields[5] = {
    {"severity", true, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<VrlDiagnostic>(p)->severity); }},
    {"code", true, Null::Refused, [](JsonReader& r, void* p) { return read_u64(r, as<VrlDiagnostic>(p)->code); }},
    {"message", true, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<VrlDiagnostic>(p)->message); }},
    {"labels", false, Null::Refused,
     [](JsonReader& r, void* p) {
       return read_list(r, as<VrlDiagnostic>(p)->labels,
                        [](JsonReader& rr, VrlLabel& l) { return read_record(rr, "struct VrlLabel", kLabelFields, &l); });
     }},
    {"notes", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_strings(r, as<VrlDiagnostic>(p)->notes); }},
};
const Field kResultFields[4] = {
    {"event", true, Null::Value, [](JsonReader& r, void* p) { return read_any(r, as<VrlResult>(p)->event); }},
    {"output", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_any(r, as<VrlResult>(p)->output.emplace()); }},
    {"dropped", true, Null::Refused, [](JsonReader& r, void* p) { return read_bool(r, as<VrlResult>(p)->dropped); }},
    {"error", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_opt_string(r, as<VrlResult>(p)->error); }},
};
const Field kVrlFields[7] = {
    {"abi", true, Null::Refused, [](JsonReader& r, void* p) { return read_u32(r, as<VrlResponse>(p)->abi); }},
    {"vector_version", true, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<VrlResponse>(p)->vector_version); }},
    {"vrl_version", true, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<VrlResponse>(p)->vrl_version); }},
    {"compiled", true, Null::Refused, [](JsonReader& r, void* p) { return read_bool(r, as<VrlResponse>(p)->compiled); }},
    {"diagnostics", false, Null::Refused,
     [](JsonReader& r, void* p) {
       return read_list(r, as<VrlResponse>(p)->diagnostics, [](JsonReader& rr, VrlDiagnostic& d) {
         return read_record(rr, "struct VrlDiagnostic", kDiagnosticFields, &d);
       });
     }},
    {"diagnostics_text", false, Null::Refused,
     [](JsonReader& r, void* p) { return read_string(r, as<VrlResponse>(p)->diagnostics_text); }},
    {"results", false, Null::Refused,
     [](JsonReader& r, void* p) {
       return read_list(r, as<VrlResponse>(p)->results,
                        [](JsonReader& rr, VrlResult& v) { return read_record(rr, "struct VrlResult", kResultFields, &v); });
     }},
};
const Field kRejectionFields[1] = {
    {"error", false, Null::Absent,
     [](JsonReader& r, void* p) { return read_opt_string(r, *as<std::optional<std::string>>(p)); }},
};

// Replies nest at most 127 levels, and "-0" is a float like every number
// that is not a plain integer.
constexpr core::JsonReadOptions kReplyOptions{.depth_limit = 127, .negative_zero_float = true};

template <class T, std::size_t N>
ReplyResult<T> read_reply(std::string_view bytes, std::string_view struct_name, const Field (&fields)[N]) {
  T out{};
  JsonReader r(bytes, kReplyOptions);
  if (auto e = read_record(r, struct_name, fields, &out); !e) return std::unexpected(e.error().text());
  if (auto e = r.finish(); !e) return std::unexpected(e.error().text());
  return out;
}

Json strings_json(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}
Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

std::string serialize_telegraf_request(const TelegrafParseRequest& request) {
  std::string out = "{";
  key(out, "abi");
  out += std::to_string(request.abi);
  string_member(out, "parser", request.parser);
  string_member(out, "config_toml", request.config_toml);
  if (request.metric_name) string_member(out, "metric_name", *request.metric_name);
  if (request.default_time) string_member(out, "default_time", *request.default_time);
  key(out, "samples");
  out += '[';
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    if (i) out += ',';
    out += '{';
    string_member(out, "name", request.samples[i].name);
    string_member(out, "data_b64", request.samples[i].data_b64);
    out += '}';
  }
  out += "]}";
  return out;
}

std::string serialize_vrl_request(const VrlRequest& request) {
  std::string out = "{";
  key(out, "abi");
  out += std::to_string(request.abi);
  string_member(out, "program", request.program);
  key(out, "events");
  out += '[';
  for (std::size_t i = 0; i < request.events.size(); ++i) {
    if (i) out += ',';
    out += core::json_compact(request.events[i]);
  }
  out += ']';
  if (request.default_time) string_member(out, "default_time", *request.default_time);
  if (request.timezone) string_member(out, "timezone", *request.timezone);
  if (!request.enrichment_tables.empty()) {
    key(out, "enrichment_tables");
    out += '{';
    for (const auto& [name, rows] : request.enrichment_tables) {
      key(out, name);
      out += '[';
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += core::json_compact(rows[i]);
      }
      out += ']';
    }
    out += '}';
  }
  out += '}';
  return out;
}

ReplyResult<RawResponse> parse_raw_response(std::string_view bytes) {
  return read_reply<RawResponse>(bytes, "struct RawResponse", kRawFields);
}
ReplyResult<std::optional<std::string>> parse_vrl_rejection(std::string_view bytes) {
  return read_reply<std::optional<std::string>>(bytes, "struct Raw", kRejectionFields);
}
ReplyResult<VrlResponse> parse_vrl_response(std::string_view bytes) {
  return read_reply<VrlResponse>(bytes, "struct VrlResponse", kVrlFields);
}

Json serialize_metric(const Metric& metric) {
  Json tags = Json::object();
  for (const auto& [k, v] : metric.tags) tags[k] = v;
  Json fields = Json::object();
  for (const auto& [k, v] : metric.fields) fields[k] = v;
  return Json{{"name", metric.name}, {"tags", std::move(tags)}, {"fields", std::move(fields)}, {"time", metric.time}};
}
Json serialize_sample_result(const SampleResult& result) {
  Json metrics = Json::array();
  for (const auto& m : result.metrics) metrics.push_back(serialize_metric(m));
  return Json{{"sample", result.sample},
              {"metrics", std::move(metrics)},
              {"line_protocol", result.line_protocol},
              {"warnings", strings_json(result.warnings)},
              {"error", optional_json(result.error)}};
}
Json serialize_telegraf_response(const TelegrafParseResponse& response) {
  Json results = Json::array();
  for (const auto& r : response.results) results.push_back(serialize_sample_result(r));
  return Json{{"abi", response.abi}, {"telegraf_version", response.telegraf_version}, {"results", std::move(results)}};
}
Json serialize_vrl_label(const VrlLabel& label) {
  return Json{{"message", label.message}, {"primary", label.primary}, {"start", label.start}, {"end", label.end}};
}
Json serialize_vrl_diagnostic(const VrlDiagnostic& diagnostic) {
  Json labels = Json::array();
  for (const auto& l : diagnostic.labels) labels.push_back(serialize_vrl_label(l));
  return Json{{"severity", diagnostic.severity},
              {"code", diagnostic.code},
              {"message", diagnostic.message},
              {"labels", std::move(labels)},
              {"notes", strings_json(diagnostic.notes)}};
}
Json serialize_vrl_result(const VrlResult& result) {
  return Json{{"event", result.event},
              {"output", result.output ? *result.output : Json(nullptr)},
              {"dropped", result.dropped},
              {"error", optional_json(result.error)}};
}
Json serialize_vrl_response(const VrlResponse& response) {
  Json diagnostics = Json::array();
  for (const auto& d : response.diagnostics) diagnostics.push_back(serialize_vrl_diagnostic(d));
  Json results = Json::array();
  for (const auto& r : response.results) results.push_back(serialize_vrl_result(r));
  return Json{{"abi", response.abi},
              {"vector_version", response.vector_version},
              {"vrl_version", response.vrl_version},
              {"compiled", response.compiled},
              {"diagnostics", std::move(diagnostics)},
              {"diagnostics_text", response.diagnostics_text},
              {"results", std::move(results)}};
}

}  // namespace cv::wasm
