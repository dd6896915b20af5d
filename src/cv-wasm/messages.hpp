// The plug-ins' requests and replies: the Telegraf parser's and the VRL
// runner's records, their compact request text, the one typed reader of
// replies, and the JSON forms printed in JSON mode.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::wasm {

using core::Json;

inline constexpr std::uint32_t kHostAbi = 1;

// ---- Telegraf parser -----------------------------------------------------------
struct TelegrafSample {
  std::string name;
  std::string data_b64;
};

struct TelegrafParseRequest {
  std::uint32_t abi = kHostAbi;
  std::string parser;
  std::string config_toml;
  std::optional<std::string> metric_name;
  std::optional<std::string> default_time;
  std::vector<TelegrafSample> samples;
};

struct Metric {
  std::string name;
  std::map<std::string, std::string> tags;
  std::map<std::string, Json> fields;
  std::string time;
};

struct SampleResult {
  std::string sample;
  std::vector<Metric> metrics;
  std::string line_protocol;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
};

struct RawResponse {
  std::uint32_t abi = 0;
  std::string telegraf_version;
  std::optional<std::vector<SampleResult>> results;
  std::optional<std::vector<std::string>> parsers;
  std::optional<std::string> error;
};

struct TelegrafParseResponse {
  std::uint32_t abi = 0;
  std::string telegraf_version;
  std::vector<SampleResult> results;
};

// ---- VRL runner ----------------------------------------------------------------------
struct VrlRequest {
  std::uint32_t abi = kHostAbi;
  std::string program;
  std::vector<Json> events;
  std::optional<std::string> default_time;
  std::optional<std::string> timezone;
  std::map<std::string, std::vector<Json>> enrichment_tables;
};

struct VrlLabel {
  std::string message;
  bool primary = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct VrlDiagnostic {
  std::string severity;
  std::uint64_t code = 0;
  std::string message;
  std::vector<VrlLabel> labels;
  std::vector<std::string> notes;
};

struct VrlResult {
  Json event;
  std::optional<Json> output;
  bool dropped = false;
  std::optional<std::string> error;
};

struct VrlResponse {
  std::uint32_t abi = 0;
  std::string vector_version;
  std::string vrl_version;
  bool compiled = false;
  std::vector<VrlDiagnostic> diagnostics;
  std::string diagnostics_text;
  std::vector<VrlResult> results;
};

// ---- Requests: compact JSON, keys in the records' order -------------------------------
std::string serialize_telegraf_request(const TelegrafParseRequest& request);
std::string serialize_vrl_request(const VrlRequest& request);

// ---- Replies: exactly one JSON object; the errors are the reader's messages
// with " at line {} column {}" --------------------------------------------------------
template <class T>
using ReplyResult = std::expected<T, std::string>;

ReplyResult<RawResponse> parse_raw_response(std::string_view bytes);
/// The reply's "error" text, if any; every other member is skipped.
ReplyResult<std::optional<std::string>> parse_vrl_rejection(std::string_view bytes);
ReplyResult<VrlResponse> parse_vrl_response(std::string_view bytes);

// ---- JSON forms of JSON mode ---------------------------------------------------------------
Json serialize_metric(const Metric& metric);
Json serialize_sample_result(const SampleResult& result);
Json serialize_telegraf_response(const TelegrafParseResponse& response);
Json serialize_vrl_label(const VrlLabel& label);
Json serialize_vrl_diagnostic(const VrlDiagnostic& diagnostic);
Json serialize_vrl_result(const VrlResult& result);
Json serialize_vrl_response(const VrlResponse& response);

}  // namespace cv::wasm
