/*
 * Scripts and records a fake API transport. Setup calls either queue answers (reply, reply_json,
 * fail) or register handlers (handle, and route, which wraps one fixed response in a handler).
 * send records each request, asks the handlers in the order they were registered, and only then
 * takes the next queued answer. The inspection helpers turn recorded requests into "METHOD path"
 * lines, JSON bodies and header values.
 */
#include "support/fake_transport.hpp"

#include <fmt/format.h>

#include "cv-core/json_read.hpp"

namespace cv::testing {

FakeTransport& FakeTransport::reply(std::uint16_t status, std::string body, commands::HeaderList headers) {
  queue_.push_back(commands::ApiResponse{status, std::move(headers), std::move(body)});
  return *this;
}

FakeTransport& FakeTransport::reply_json(std::uint16_t status, const core::Json& body, commands::HeaderList headers) {
  return reply(status, core::json_compact(body), std::move(headers));
}

FakeTransport& FakeTransport::fail(std::string message) {
  queue_.push_back(std::unexpected(core::Error(std::move(message))));
  return *this;
}

FakeTransport& FakeTransport::route(commands::ApiMethod method, std::string path, std::uint16_t status,
                                    std::string body, commands::HeaderList headers) {
  commands::ApiResponse response{status, std::move(headers), std::move(body)};
  // The response is copied into the handler, so a route answers every matching request, unlike a
  // queued reply that is used once; the path must match exactly, query included.
  return handle([method, path = std::move(path), response](const commands::ApiRequest& r) -> std::optional<Answer> {
    if (r.method == method && r.path == path) return Answer(response);
    return std::nullopt;
  });
}

FakeTransport& FakeTransport::route_json(commands::ApiMethod method, std::string path, std::uint16_t status,
                                         const core::Json& body) {
  return route(method, std::move(path), status, core::json_compact(body));
}

FakeTransport& FakeTransport::handle(Handler handler) {
  handlers_.push_back(std::move(handler));
  return *this;
}

std::vector<std::string> FakeTransport::request_lines() const {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(fmt::format("{} {}", commands::method_text(r.method), r.path));
  return out;
}

core::Json FakeTransport::body_json(const commands::ApiRequest& r) {
  if (!r.body) return nullptr;
  auto v = core::read_json(*r.body);
  // A body that is not JSON gives null, the same as a missing body.
  return v ? std::move(*v) : core::Json(nullptr);
}

std::optional<std::string> FakeTransport::header(const commands::ApiRequest& r, std::string_view name) {
  // Returns the first header whose name matches exactly, case included.
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

FakeTransport::Answer FakeTransport::send(commands::ApiRequest request) {
  // The request is recorded before it is answered, so a request that gets no answer still shows in
  // `requests`.
  requests.push_back(request);
  // The first handler that returns an answer wins, and the queue is left untouched.
  for (auto& h : handlers_)
    if (auto answer = h(request)) return std::move(*answer);
  // With nothing queued, send returns a transport error naming the request.
  if (queue_.empty())
    return std::unexpected(core::Error(
        fmt::format("fake transport: no answer for {} {}", commands::method_text(request.method), request.path)));
  Answer answer = std::move(queue_.front());
  queue_.pop_front();
  return answer;
}

}  // namespace cv::testing
