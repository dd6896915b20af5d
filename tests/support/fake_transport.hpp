// A scripted ApiTransport for tests: records every request (method, path
// with query, headers, body, target, identity) and answers from routes or
// from a queue of replies, never touching the network.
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
  FakeTransport& reply(std::uint16_t status, std::string body = "", commands::HeaderList headers = {});
  FakeTransport& reply_json(std::uint16_t status, const core::Json& body, commands::HeaderList headers = {});
  /// Queues a transport failure (connection refused, TLS, ...).
  FakeTransport& fail(std::string message);

  /// Answers every request with this method and exact path (query included)
  /// the same way, as often as it comes.
  FakeTransport& route(commands::ApiMethod method, std::string path, std::uint16_t status, std::string body = "",
                       commands::HeaderList headers = {});
  FakeTransport& route_json(commands::ApiMethod method, std::string path, std::uint16_t status, const core::Json& body);
  /// A handler asked before the queue; returning nothing passes the request on.
  FakeTransport& handle(Handler handler);

  // --- inspection ----------------------------------------------------------

  std::vector<commands::ApiRequest> requests;
  /// Records the pauses of retries and polls.
  FakeSleeper sleeps;

  /// "GET /api/v1/x" per request, in order.
  std::vector<std::string> request_lines() const;
  /// The request's JSON body (null when it has none or it is not JSON).
  static core::Json body_json(const commands::ApiRequest& r);
  static std::optional<std::string> header(const commands::ApiRequest& r, std::string_view name);
  size_t unanswered_replies() const { return queue_.size(); }

  // --- ApiTransport --------------------------------------------------------

  std::optional<std::string> server_url() const override { return server_; }
  core::Sleeper& sleeper() override { return sleeps; }
  Answer send(commands::ApiRequest request) override;

 private:
  std::optional<std::string> server_;
  std::vector<Handler> handlers_;
  std::deque<Answer> queue_;
};

}  // namespace cv::testing
