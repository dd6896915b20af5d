/*
 * Carries a request to the control plane and turns the answer into a result. execute_with_retries
 * is the single loop around transport.send: it gives retryable POSTs an idempotency key, retries
 * transport errors and 503 for retryable requests and 429 for any, and pauses through the
 * transport's sleeper. send_checked turns answers outside 2xx into the ApiError built by
 * api_error_from_response, answer_json parses bodies, and the method helpers chain these.
 */
#include "cv-commands/api/rest.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/diagnostic.hpp"

namespace cv::commands {
namespace {

using core::Json;
using core::Result;

// Counts are attempts with the first send included: 3 allows at most two retries.
constexpr int kTransientAttempts = 3;  // transport errors and 503
constexpr int kThrottleAttempts = 5;   // 429
// Caps any pause a server asks for, however large its retry-after.
constexpr std::chrono::seconds kMaxRetryAfter{10};

// Unlike request_new, the target is left at ApiRequest's default.
ApiRequest make_request(ApiMethod method, std::string_view path) {
  ApiRequest request;
  request.method = method;
  request.path = std::string(path);
  return request;
}

// An error body that is not JSON is kept as text through core::utf8_lossy, so
// api_error_from_response can still show it as the detail.
Json body_value(const std::string& body) {
  auto parsed = core::read_json(body);
  if (!parsed) return Json(core::utf8_lossy(body));
  return std::move(*parsed);
}

}  // namespace

// Any 2xx, including an empty 204, counts as success; 3xx is treated as failure.
bool status_is_success(const ApiResponse& response) { return response.status >= 200 && response.status <= 299; }

// The first match wins, so later duplicates of a header are never seen.
std::optional<std::string> find_header_ci(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (core::equals_ignoring_ascii_case(key, name)) return value;
  return std::nullopt;
}

// The content-type header is appended, so a request that already carries one ends up with two.
ApiRequest set_json_body(ApiRequest request, const Json& value) {
  std::string body;
  body.reserve(128);
  body += core::json_compact(value);
  request.body = std::move(body);
  request.headers.emplace_back("content-type", "application/json");
  return request;
}

// Only GET and some POSTs count; PUT, PATCH and DELETE fall to default and are sent once on
// transport errors or 503, though 429 still retries them.
bool is_retryable(const ApiRequest& request) {
  switch (request.method) {
    case ApiMethod::GET: return true;
    case ApiMethod::POST:
      // Token creation must never run twice: a retried POST could mint a
      // second credential the user never sees.
      return request.target.kind == ApiTarget::Kind::Server && !request.path.starts_with("/api/v1/tokens") &&
             !request.path.starts_with("/api/v1/enrollment-tokens");
    default: return false;
  }
}

// Only a plain count of seconds is read, with an optional leading '+'; a date, a negative value or
// other text leaves 1. Example: "+30" gives 30, capped to 10; "007" gives 7.
std::chrono::seconds retry_after_pause(const ApiResponse& response) {
  std::optional<std::string> value = find_header_ci(response.headers, "retry-after");
  std::uint64_t seconds = 1;
  if (value) {
    std::string_view text = *value;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    bool ok = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return core::is_ascii_digit(c); });
    std::uint64_t n = 0;
    for (char c : ok ? text : std::string_view{}) {
      auto digit = static_cast<std::uint64_t>(c - '0');
      // Checks before multiplying that n*10+digit fits 64 bits; a longer number counts as
      // unreadable and gives 1, not the cap.
      if (n > (UINT64_MAX - digit) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + digit;
    }
    if (ok) seconds = n;
  }
  return std::chrono::seconds(std::min<std::uint64_t>(seconds, kMaxRetryAfter.count()));
}

// Fills 16 bytes from getrandom, looping on short reads and EINTR; any other error sends all 16
// bytes to std::random_device instead.
std::string new_idempotency_key() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < sizeof b) {  // no kernel randomness: fall back to the library's source
    std::random_device rd;
    for (auto& byte : b) byte = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // Groups of 4, 2, 2, 2 and 6 bytes, two hex digits each, plus four dashes give the 36
  // characters.
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                     b[15]);
}

Result<ApiResponse> execute_with_retries(ApiTransport& transport, ApiRequest request) {
  const bool retryable = is_retryable(request);
  // The key is added once before the loop, so every attempt of the POST carries the same key.
  if (retryable && request.method == ApiMethod::POST && !find_header_ci(request.headers, "idempotency-key"))
    request.headers.emplace_back("idempotency-key", new_idempotency_key());

  auto pause = [&](std::chrono::nanoseconds d) {
    if (d.count() > 0) transport.sleeper().sleep(d);
  };
  for (int attempt = 1;; ++attempt) {
    Result<ApiResponse> answer = transport.send(request);
    if (!answer) {
      // After a transport error the pause is 500 ms, then 1 s; the last attempt's error is
      // returned unchanged.
      if (retryable && attempt < kTransientAttempts) {
        pause(attempt == 1 ? std::chrono::milliseconds(500) : std::chrono::milliseconds(1000));
        continue;
      }
      return answer;
    }
    if (answer->status == 503 && retryable && attempt < kTransientAttempts) {
      pause(retry_after_pause(*answer));
      continue;
    }
    // A 503 not retried and a final 429 fall through as plain answers for send_checked to judge.
    if (answer->status == 429 && attempt < kThrottleAttempts) {
      pause(retry_after_pause(*answer));
      continue;
    }
    return answer;
  }
}

// Code, title and detail are taken only from text members of an object body; title defaults to
// "HTTP {status}", and a non-empty text body becomes the detail.
ApiError api_error_from_response(const ApiResponse& response) {
  ApiError error;
  error.status = response.status;
  error.body = body_value(response.body);
  const Json& body = error.body;
  auto text_member = [&](const char* key) -> std::optional<std::string> {
    if (body.is_object()) {
      auto it = body.find(key);
      if (it != body.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
  };
  error.code = text_member("code").value_or("");
  error.title = text_member("title").value_or(fmt::format("HTTP {}", response.status));
  error.detail = text_member("detail");
  if (!error.detail && body.is_string() && !body.get_ref<const std::string&>().empty())
    error.detail = body.get<std::string>();
  if (body.is_object()) {
    auto it = body.find("diagnostics");
    if (it != body.end() && it->is_array()) {
      // A diagnostics list that does not read is dropped, leaving the error without diagnostics.
      auto list = spec::read_diagnostic_list(*it);
      if (list) error.diagnostics = std::move(*list);
    }
  }
  return error;
}

Result<ApiResponse> send_checked(ApiTransport& transport, ApiRequest request) {
  ApiResponse answer = CV_TRY(execute_with_retries(transport, std::move(request)));
  if (status_is_success(answer)) return answer;
  return core::fail(make_api_error(api_error_from_response(answer)));
}

Result<Json> answer_json(const std::string& body) {
  // An empty body, as from a 204, gives null rather than an error.
  if (body.empty()) return Json(nullptr);
  auto parsed = core::read_json(body);
  if (parsed) return std::move(*parsed);
  // A syntax-only pass decides the message: if it accepts the whole body, the parse failed on
  // something the reader refuses, else the body is not JSON.
  core::JsonReader syntax(body);
  if (syntax.skip() && syntax.finish()) return core::failf("the answer could not be read: {}", parsed.error().text());
  return core::failf("the answer is not valid JSON: {}", parsed.error().text());
}

Result<Json> send_json(ApiTransport& transport, ApiRequest request) {
  ApiResponse answer = CV_TRY(send_checked(transport, std::move(request)));
  return answer_json(answer.body);
}

Result<Json> api_get(ApiTransport& transport, std::string_view path) {
  return send_json(transport, make_request(ApiMethod::GET, path));
}
Result<Json> api_post(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::POST, path), value));
}
Result<Json> api_put(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::PUT, path), value));
}
Result<Json> api_patch(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::PATCH, path), value));
}
Result<Json> api_delete(ApiTransport& transport, std::string_view path) {
  return send_json(transport, make_request(ApiMethod::DELETE, path));
}

Result<std::optional<Json>> api_get_optional(ApiTransport& transport, std::string_view path) {
  Result<Json> value = api_get(transport, path);
  if (value) return std::optional<Json>(std::move(*value));
  // Only an ApiError of status 404 becomes absent; transport errors and other statuses pass on.
  if (const auto* api = value.error().find<ApiError>(); api && api->status == 404) return std::optional<Json>();
  return std::unexpected(std::move(value).error());
}

Result<std::string> api_request_bytes(ApiTransport& transport, std::string_view path) {
  ApiResponse answer = CV_TRY(send_checked(transport, make_request(ApiMethod::GET, path)));
  return std::move(answer.body);
}

}  // namespace cv::commands
