// The operations through which commands talk to the control plane: method
// helpers returning JSON, retries with idempotency keys, conversion of
// answers outside 2xx into ApiError, and paging of list reads.
//
// Call chain: api_get/api_post/... -> send_json -> send_checked ->
// execute_with_retries -> ApiTransport::send.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/api/api_error.hpp"
#include "cv-commands/api/query.hpp"
#include "cv-commands/api/transport.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

// Method helpers: the server target, no extra headers; api_post, api_put and
// api_patch send the value as a compact JSON body.
core::Result<core::Json> api_get(ApiTransport& transport, std::string_view path);
core::Result<core::Json> api_post(ApiTransport& transport, std::string_view path, core::Json value);
core::Result<core::Json> api_put(ApiTransport& transport, std::string_view path, core::Json value);
core::Result<core::Json> api_patch(ApiTransport& transport, std::string_view path, core::Json value);
core::Result<core::Json> api_delete(ApiTransport& transport, std::string_view path);
/// Absent when the GET fails with an ApiError of status 404.
core::Result<std::optional<core::Json>> api_get_optional(ApiTransport& transport, std::string_view path);
/// Every page of a list ("limit=1000", then "&cursor=..."): the last page's
/// object with "items" holding the items of all pages and "next_cursor" null.
/// A cursor that comes back a second time ends the read with an error.
core::Result<core::Json> api_get_all(ApiTransport& transport, std::string_view path);
/// The raw answer body of a GET.
core::Result<std::string> api_request_bytes(ApiTransport& transport, std::string_view path);

// The same on the shared handle of a CommandContext.
inline core::Result<core::Json> api_get(const TransportHandle& t, std::string_view path) { return api_get(*t, path); }
inline core::Result<core::Json> api_post(const TransportHandle& t, std::string_view path, core::Json value) {
  return api_post(*t, path, std::move(value));
}
inline core::Result<core::Json> api_put(const TransportHandle& t, std::string_view path, core::Json value) {
  return api_put(*t, path, std::move(value));
}
inline core::Result<core::Json> api_patch(const TransportHandle& t, std::string_view path, core::Json value) {
  return api_patch(*t, path, std::move(value));
}
inline core::Result<core::Json> api_delete(const TransportHandle& t, std::string_view path) {
  return api_delete(*t, path);
}
inline core::Result<std::optional<core::Json>> api_get_optional(const TransportHandle& t, std::string_view path) {
  return api_get_optional(*t, path);
}
inline core::Result<core::Json> api_get_all(const TransportHandle& t, std::string_view path) {
  return api_get_all(*t, path);
}
inline core::Result<std::string> api_request_bytes(const TransportHandle& t, std::string_view path) {
  return api_request_bytes(*t, path);
}

/// send_checked, then the body as JSON (answer_json).
core::Result<core::Json> send_json(ApiTransport& transport, ApiRequest request);
/// An answer body as JSON: null for an empty body, else the parsed
/// document. A body that is not one JSON document (truncated, trailing
/// bytes, two documents, a raw control character in a string, plain text)
/// is the error "the answer is not valid JSON: {reason}", and one that is
/// JSON the reader cannot take (nested deeper than its limit, a lone
/// surrogate, invalid UTF-8 in a string) "the answer could not be read:
/// {reason}": taken as a text, every field would read as absent and the
/// command would report success. Answers read as text or bytes (a file at
/// a revision, an archive, evidence, a module) are not read by it.
core::Result<core::Json> answer_json(const std::string& body);
/// execute_with_retries; an answer outside 2xx becomes the ApiError error.
core::Result<ApiResponse> send_checked(ApiTransport& transport, ApiRequest request);
/// Sends with the retry policy: transport errors and 503 are retried for
/// retryable requests (GET; POST to the server outside the token paths) up to
/// 3 attempts, 429 up to 5 attempts for any request. A retryable POST gains
/// one "idempotency-key" for all attempts unless it carries its own. Gives
/// the last answer, whatever its status, or the last error.
core::Result<ApiResponse> execute_with_retries(ApiTransport& transport, ApiRequest request);

/// Whether the request may be sent again after a failure.
bool is_retryable(const ApiRequest& request);
/// The pause a 503 or 429 answer asks for: its "retry-after" in whole seconds
/// (1 when missing or unreadable), at most 10 seconds.
std::chrono::seconds retry_after_pause(const ApiResponse& response);
/// A random (version 4) UUID, 36 characters, lower case.
std::string new_idempotency_key();

ApiError api_error_from_response(const ApiResponse& response);
bool status_is_success(const ApiResponse& response);
/// The value of the first header whose name equals `name` in any ASCII case.
std::optional<std::string> find_header_ci(const HeaderList& headers, std::string_view name);
/// The value as compact JSON body, with "content-type" "application/json".
ApiRequest set_json_body(ApiRequest request, const core::Json& value);

}  // namespace cv::commands
