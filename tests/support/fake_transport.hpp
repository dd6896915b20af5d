// A scripted ApiTransport for tests: records every request (method, path
// with query, headers, body, target, identity) and answers from routes or
// from a queue of replies, never touching the network. Header-only, so any
// test binary that links cv_commands can use it.
//
//   auto t = std::make_shared<FakeTransport>();
//   t->route(ApiMethod::GET, "/api/v1/me", 200, R"({"display_name":"Ann"})");
//   t->reply(503).reply(200, "{}");           // answered in order
//   ... run code ...
//   EXPECT_EQ(t->request_lines(), (std::vector<std::string>{"GET /api/v1/me"}));
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/api/transport.hpp"
#include "cv-core/json_text.hpp"
#include "support/fake_sleeper.hpp"

namespace cv::testing {

class FakeTransport final : public commands::ApiTransport {
 public:
  using Answer = core::Result<commands::ApiResponse>;
  using Handler = std::function<std::optional<Answer>(const commands::ApiRequest&)>;

  explicit FakeTransport(std::optional<std::string> server = std::string("https://cv.test")) : server_(std::move(server)) {}

  // --- scripting -----------------------------------------------------------

  /// Queues an answer; queued answers are used in order by requests that no
  /// route or handler answers.
  FakeTransport& reply(std::uint16_t status, std::string body = "", commands::HeaderList headers = {}) {
    queue_.push_back(commands::ApiResponse{status, std::move(headers), std::move(body)});
    return *this;
  }
  FakeTransport& reply_json(std::uint16_t status, const core::Json& body, commands::HeaderList headers = {}) {
    return reply(status, core::json_compact(body), std::move(headers));
  }
  /// Queues a transport failure (connection refused, TLS, ...).
  FakeTransport& fail(std::string message) {
    queue_.push_back(std::unexpected(core::Error(std::move(message))));
    return *this;
  }

  /// Answers every request with this method and exact path (query included)
  /// the same way, as often as it comes.
  FakeTransport& route(commands::ApiMethod method, std::string path, std::uint16_t status, std::string body = "",
                       commands::HeaderList headers = {}) {
    commands::ApiResponse response{status, std::move(headers), std::move(body)};
    return handle([method, path = std::move(path), response](const commands::ApiRequest& r) -> std::optional<Answer> {
      if (r.method == method && r.path == path) return Answer(response);
      return std::nullopt;
    });
  }
  FakeTransport& route_json(commands::ApiMethod method, std::string path, std::uint16_t status, const core::Json& body) {
    return route(method, std::move(path), status, core::json_compact(body));
  }
  /// A handler asked before the queue; returning nothing passes the request on.
  FakeTransport& handle(Handler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
  }

  // --- inspection ----------------------------------------------------------

  std::vector<commands::ApiRequest> requests;
  /// Records the pauses of retries and polls.
  FakeSleeper sleeps;

  /// "GET /api/v1/x" per request, in order.
  std::vector<std::string> request_lines() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(fmt::format("{} {}", commands::method_text(r.method), r.path));
    return out;
  }
  /// The request's JSON body (null when it has none or it is not JSON).
  static core::Json body_json(const commands::ApiRequest& r) {
    if (!r.body) return nullptr;
    core::Json v = core::Json::parse(*r.body, nullptr, false);
    return v.is_discarded() ? core::Json(nullptr) : v;
  }
  static std::optional<std::string> header(const commands::ApiRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return std::nullopt;
  }
  size_t unanswered_replies() const { return queue_.size(); }

  // --- ApiTransport --------------------------------------------------------

  std::optional<std::string> server_url() const override { return server_; }
  core::Sleeper& sleeper() override { return sleeps; }
  Answer send(commands::ApiRequest request) override {
    requests.push_back(request);
    for (auto& h : handlers_)
      if (auto answer = h(request)) return std::move(*answer);
    if (queue_.empty())
      return std::unexpected(
          core::Error(fmt::format("fake transport: no answer for {} {}", commands::method_text(request.method), request.path)));
    Answer answer = std::move(queue_.front());
    queue_.pop_front();
    return answer;
  }

 private:
  std::optional<std::string> server_;
  std::vector<Handler> handlers_;
  std::deque<Answer> queue_;
};

}  // namespace cv::testing
