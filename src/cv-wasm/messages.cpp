/*
 * Builds the compact JSON text of requests sent to the Telegraf parser and VRL runner plug-ins,
 * reads their JSON replies into typed records, and turns those records back into Json values for
 * JSON mode. Requests are written by hand with key and string_member, so member order is fixed by
 * the code and unset optional members are left out. Replies go through read_reply, which passes
 * kReplyOptions to core::read_typed_json and keeps only the error text. Each reply record has a
 * typed_record_of overload that returns its field table, built once as a function-local static.
 * The serialize_* functions nest: a response serializes its results, which serialize their metrics
 * or labels.
 */
#include "cv-wasm/messages.hpp"

#include "cv-core/typed_record.hpp"

namespace cv::wasm {

namespace {

// ---- Requests --------------------------------------------------------------------
void key(std::string& out, std::string_view name) {
  // A comma is written only when the text does not end at an opening brace, so the first member of
  // each object gets none. Every caller starts with "{", so back() always has a character. After a
  // closed list the comma is added: "events":[] followed by key("default_time") gives
  // ],"default_time":.
  if (out.back() != '{') out += ',';
  core::append_json_string(out, name);
  out += ':';
}
void string_member(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  core::append_json_string(out, value);
}

// Copies each string into a Json array; an empty list gives [].
Json strings_json(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}
// An unset optional becomes JSON null rather than being left out, so the printed forms always
// carry the key.
Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

// With parser "json_v2", no optional members and no samples the text is
// {"abi":1,"parser":"json_v2","config_toml":...,"samples":[]}; metric_name and default_time appear
// only when set, between config_toml and samples.
std::string serialize_telegraf_request(const TelegrafParseRequest& request) {
  std::string out = "{";
  key(out, "abi");
  // abi is written as a bare decimal number, not through append_json_string.
  out += std::to_string(request.abi);
  string_member(out, "parser", request.parser);
  string_member(out, "config_toml", request.config_toml);
  if (request.metric_name) string_member(out, "metric_name", *request.metric_name);
  if (request.default_time) string_member(out, "default_time", *request.default_time);
  key(out, "samples");
  out += '[';
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    // Separates sample objects; inside each object key() adds the comma before "data_b64" because
    // the text no longer ends in '{'.
    if (i) out += ',';
    out += '{';
    string_member(out, "name", request.samples[i].name);
    string_member(out, "data_b64", request.samples[i].data_b64);
    out += '}';
  }
  out += "]}";
  return out;
}

// Members follow the order abi, program, events, default_time, timezone, enrichment_tables. events
// is always written, even as [], while the last three are left out when unset or empty.
std::string serialize_vrl_request(const VrlRequest& request) {
  std::string out = "{";
  key(out, "abi");
  out += std::to_string(request.abi);
  string_member(out, "program", request.program);
  key(out, "events");
  out += '[';
  for (std::size_t i = 0; i < request.events.size(); ++i) {
    if (i) out += ',';
    // Each event is printed by core::json_compact, so its formatting and key order are that
    // printer's, not the caller's input text.
    out += core::json_compact(request.events[i]);
  }
  out += ']';
  if (request.default_time) string_member(out, "default_time", *request.default_time);
  if (request.timezone) string_member(out, "timezone", *request.timezone);
  // An empty map leaves the member out entirely rather than writing {}.
  if (!request.enrichment_tables.empty()) {
    key(out, "enrichment_tables");
    out += '{';
    // std::map iteration gives the tables in key order, so a table with an empty name comes before
    // "z".
    for (const auto& [name, rows] : request.enrichment_tables) {
      // Table names go through key(), which quotes and escapes them; the first name follows '{'
      // and gets no comma, later ones follow ']' and get one.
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

// ---- Replies: one field table per record ------------------------------------------
// Members the host does not know are passed over, as a newer module may send
// them; a record written as an array, which serde reads too, may end after
// its last required field.
constexpr core::RecordOptions kReplyRecord{.unknown_keys = core::UnknownKeys::Skip};

// required members must be present, defaulted ones keep the member's default (empty map, empty
// string) when missing but refuse null, and optional ones stay unset when missing or null.
const core::TypedRecord<Metric>& typed_record_of(std::type_identity<Metric>) {
  static const core::TypedRecord<Metric> r("Metric", {
      core::required<&Metric::name>("name"),
      core::defaulted<&Metric::tags>("tags"),
      core::defaulted<&Metric::fields>("fields"),
      core::required<&Metric::time>("time"),
  }, kReplyRecord);
  return r;
}
// Only "sample" is required; a result with no metrics reads as an empty list.
const core::TypedRecord<SampleResult>& typed_record_of(std::type_identity<SampleResult>) {
  static const core::TypedRecord<SampleResult> r("SampleResult", {
      core::required<&SampleResult::sample>("sample"),
      core::defaulted<&SampleResult::metrics>("metrics"),
      core::defaulted<&SampleResult::line_protocol>("line_protocol"),
      core::defaulted<&SampleResult::warnings>("warnings"),
      core::optional<&SampleResult::error>("error"),
  }, kReplyRecord);
  return r;
}
// Only abi is required; results and parsers are optional so a caller can tell a missing list from
// an empty one.
const core::TypedRecord<RawResponse>& typed_record_of(std::type_identity<RawResponse>) {
  static const core::TypedRecord<RawResponse> r("RawResponse", {
      core::required<&RawResponse::abi>("abi"),
      core::defaulted<&RawResponse::telegraf_version>("telegraf_version"),
      core::optional<&RawResponse::results>("results"),
      core::optional<&RawResponse::parsers>("parsers"),
      core::optional<&RawResponse::error>("error"),
  }, kReplyRecord);
  return r;
}
// Every label member is required, so a label without "primary" is refused.
const core::TypedRecord<VrlLabel>& typed_record_of(std::type_identity<VrlLabel>) {
  static const core::TypedRecord<VrlLabel> r("VrlLabel", {
      core::required<&VrlLabel::message>("message"),
      core::required<&VrlLabel::primary>("primary"),
      core::required<&VrlLabel::start>("start"),
      core::required<&VrlLabel::end>("end"),
  }, kReplyRecord);
  return r;
}
const core::TypedRecord<VrlDiagnostic>& typed_record_of(std::type_identity<VrlDiagnostic>) {
  static const core::TypedRecord<VrlDiagnostic> r("VrlDiagnostic", {
      core::required<&VrlDiagnostic::severity>("severity"),
      core::required<&VrlDiagnostic::code>("code"),
      core::required<&VrlDiagnostic::message>("message"),
      core::defaulted<&VrlDiagnostic::labels>("labels"),
      core::defaulted<&VrlDiagnostic::notes>("notes"),
  }, kReplyRecord);
  return r;
}
// "output" may be missing or null, but "dropped" must be present.
const core::TypedRecord<VrlResult>& typed_record_of(std::type_identity<VrlResult>) {
  static const core::TypedRecord<VrlResult> r("VrlResult", {
      core::required<&VrlResult::event>("event"),
      core::optional<&VrlResult::output>("output"),
      core::required<&VrlResult::dropped>("dropped"),
      core::optional<&VrlResult::error>("error"),
  }, kReplyRecord);
  return r;
}
// The four leading members must be present; diagnostics, diagnostics_text and results may be left
// out.
const core::TypedRecord<VrlResponse>& typed_record_of(std::type_identity<VrlResponse>) {
  static const core::TypedRecord<VrlResponse> r("VrlResponse", {
      core::required<&VrlResponse::abi>("abi"),
      core::required<&VrlResponse::vector_version>("vector_version"),
      core::required<&VrlResponse::vrl_version>("vrl_version"),
      core::required<&VrlResponse::compiled>("compiled"),
      core::defaulted<&VrlResponse::diagnostics>("diagnostics"),
      core::defaulted<&VrlResponse::diagnostics_text>("diagnostics_text"),
      core::defaulted<&VrlResponse::results>("results"),
  }, kReplyRecord);
  return r;
}

namespace {

// What a rejection is read as: its "error" text alone.
struct VrlRejection {
  std::optional<std::string> error;
};
// The table lists only "error", so with kReplyRecord every other member is skipped whatever its
// type: {"error":"","abi":"x"} is read without complaint.
const core::TypedRecord<VrlRejection>& typed_record_of(std::type_identity<VrlRejection>) {
  static const core::TypedRecord<VrlRejection> r("Raw", {core::optional<&VrlRejection::error>("error")}, kReplyRecord);
  return r;
}

// Replies nest at most 127 levels, and "-0" is a float like every number
// that is not a plain integer.
constexpr core::JsonReadOptions kReplyOptions{.depth_limit = 127, .negative_zero_float = true};

template <class T>
ReplyResult<T> read_reply(std::string_view bytes) {
  // All three public readers share this path; a failure keeps only the reader's text(), not its
  // structured error.
  auto read = core::read_typed_json<T>(bytes, kReplyOptions);
  if (!read) return std::unexpected(read.error().text());
  return std::move(*read);
}

}  // namespace

ReplyResult<RawResponse> parse_raw_response(std::string_view bytes) { return read_reply<RawResponse>(bytes); }
ReplyResult<std::optional<std::string>> parse_vrl_rejection(std::string_view bytes) {
  auto rejection = read_reply<VrlRejection>(bytes);
  // A read failure passes its message on unchanged.
  if (!rejection) return std::unexpected(std::move(rejection).error());
  // Unwraps the one-member record: an absent or null "error" gives a successful result holding an
  // empty optional, distinct from a failed read.
  return std::move(rejection->error);
}
ReplyResult<VrlResponse> parse_vrl_response(std::string_view bytes) { return read_reply<VrlResponse>(bytes); }

Json serialize_metric(const Metric& metric) {
  Json tags = Json::object();
  // Tags and fields are copied into fresh Json objects; empty maps become {}.
  for (const auto& [k, v] : metric.tags) tags[k] = v;
  Json fields = Json::object();
  for (const auto& [k, v] : metric.fields) fields[k] = v;
  return Json{{"name", metric.name}, {"tags", std::move(tags)}, {"fields", std::move(fields)}, {"time", metric.time}};
}
Json serialize_sample_result(const SampleResult& result) {
  Json metrics = Json::array();
  for (const auto& m : result.metrics) metrics.push_back(serialize_metric(m));
  // Every member is written, including empty vectors and a null "error", so the printed form
  // always has the same five keys.
  return Json{{"sample", result.sample},
              {"metrics", std::move(metrics)},
              {"line_protocol", result.line_protocol},
              {"warnings", strings_json(result.warnings)},
              {"error", optional_json(result.error)}};
}
Json serialize_telegraf_response(const TelegrafParseResponse& response) {
  Json results = Json::array();
  for (const auto& r : response.results) results.push_back(serialize_sample_result(r));
  // A RawResponse's parsers and error have no place in TelegrafParseResponse and so never appear
  // here.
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
// diagnostics and results are always arrays in the output, even when empty.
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
