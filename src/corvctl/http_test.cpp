/*
 * Runs ApiClient against real loopback HTTPS and HTTP servers and proxies, checking what reaches
 * the wire and what comes back: URL joining, Bearer token and user agent, client certificates, TLS
 * and configuration errors, header handling, redirects, retries, paging, polling and proxy choice.
 * Each test builds a client through `client_for`, which calls `build_api_client` with a
 * FakeSleeper, so retry and poll pauses are recorded instead of slept. The server records every
 * request it receives in `seen()`, in arrival order. The tests compare those records with the
 * request that was sent.
 */
#include "corvctl/http.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "corvctl/report.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "support/fake_sleeper.hpp"
#include "support/json.hpp"
#include "support/loopback_proxy.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace http_test {

using namespace std::chrono_literals;
using commands::ApiMethod;
using commands::ApiRequest;
using commands::ApiTarget;
using core::Json;
using cv::testing::FakeSleeper;
using cv::testing::LoopbackProxy;
using cv::testing::LoopbackServer;
using cv::testing::TempDir;
using cv::testing::TestPki;

// Keeps the FakeSleeper beside the client so a test can read the recorded `pauses` after its
// calls.
struct Client {
  std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
  std::shared_ptr<ApiClient> api;
};

// Defaults to trusting the test CA, an empty environment (so no proxies) and the token
// "cvk_secret". A build failure throws with the full error chain, so a broken setup shows its
// cause in the test output.
Client client_for(const std::string& server, std::optional<std::filesystem::path> ca = TestPki::get().ca_cert(),
                  core::Environment env = {}, std::optional<std::string> token = "cvk_secret") {
  Client c;
  auto built = build_api_client(server, std::move(token), ca, ClientEnvironment{std::move(env), c.sleeper});
  if (!built) throw std::runtime_error(built.error().full());
  c.api = *built;
  return c;
}

// Sets the status and a JSON body in one call, for routes that need nothing more.
void answer_json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

TEST(HttpClient, ExtraCaAddsTrustAndRequestsCarryTokenAndUserAgent) {
  LoopbackServer server;
  server.routes().Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, 200, R"({"display_name":"Ann"})");
  });
  server.start();
  // Two trailing slashes on the server URL are stripped at build time, so joining "/api/v1/me"
  // gives a single slash, and `server_url()` reports the URL without them.
  Client c = client_for(server.url() + "//");
  auto me = commands::api_get(*c.api, "/api/v1/me");
  ASSERT_TRUE(me) << me.error().full();
  EXPECT_EQ((*me)["display_name"], "Ann");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v1/me");  // no doubled slash
  EXPECT_EQ(seen[0].headers.find("authorization")->second, "Bearer cvk_secret");
  EXPECT_EQ(seen[0].headers.find("user-agent")->second, "corvctl/1.0.0-rc.7");
  // An empty client CN means no client certificate was presented to a server-target request.
  EXPECT_EQ(seen[0].client_cn, "");
  EXPECT_EQ(c.api->server_url(), server.url());
}

TEST(HttpClient, UntrustedServerFailsWithCertificateTextAndRequestContext) {
  LoopbackServer trusted_elsewhere;  // signed by the test CA, which nobody passes
  trusted_elsewhere.start();
  LoopbackServer other(LoopbackServer::Mode::https_untrusted);
  other.start();
  struct Case {
    std::string url;
    std::optional<std::filesystem::path> ca;
  };
  // The first case reaches a server signed by the test CA but passes no CA file, so only the
  // system store is trusted. The second passes the test CA to a server it did not sign. Both must
  // fail the handshake.
  for (const Case& c : {Case{trusted_elsewhere.url(), std::nullopt}, Case{other.url(), TestPki::get().ca_cert()}}) {
    Client client = client_for(c.url, c.ca);
    auto r = commands::api_get(*client.api, "/api/v1/me");
    ASSERT_FALSE(r);
    // The top error message is the request line, method plus joined URL, and the certificate text
    // sits further down the chain.
    EXPECT_EQ(r.error().message(), "GET " + c.url + "/api/v1/me");
    EXPECT_NE(r.error().full().find("certificate"), std::string::npos) << r.error().full();
    // Sent three times: a TLS failure is a transport error like any other.
    EXPECT_EQ(client.sleeper->pauses, (std::vector<std::chrono::nanoseconds>{500ms, 1000ms}));
  }
}

// The identity is presented only to the agent target, and an agent request sends only its own
// headers. The server target ignores any identity and gets the configured token.
TEST(HttpClient, ClientIdentityIsPresentedToTheAgentTargetOnly) {
  LoopbackServer server;
  server.routes().Post("/agent/v1/vector/enroll",
                       [](const httplib::Request&, httplib::Response& res) { answer_json(res, 200, "{}"); });
  server.routes().Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) { answer_json(res, 200, "{}"); });
  server.start();
  Client c = client_for(server.url());
  const TestPki& pki = TestPki::get();

  ApiRequest enroll;
  enroll.method = ApiMethod::POST;
  enroll.path = "/agent/v1/vector/enroll";
  enroll.target = ApiTarget::agent(server.url() + "/");
  enroll.identity = commands::ClientIdentity{pki.client_cert().string(), pki.client_key().string()};
  enroll.headers = {{"authorization", "Bearer enroll-token"}};
  ASSERT_TRUE(c.api->send(enroll));

  // This request carries an identity but uses the default server target, so no certificate is
  // presented and the configured token is added.
  ApiRequest with_identity_to_server{.path = "/api/v1/me"};
  with_identity_to_server.identity = enroll.identity;
  ASSERT_TRUE(c.api->send(with_identity_to_server));

  // With a server URL configured, an agent target without a URL still reaches this server, and it
  // gets no Authorization header.
  ApiRequest agent_no_identity{.path = "/api/v1/me", .target = ApiTarget::agent(std::nullopt)};
  ASSERT_TRUE(c.api->send(agent_no_identity));

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].client_cn, "test-client");
  EXPECT_EQ(seen[0].headers.count("authorization"), 1u);
  EXPECT_EQ(seen[0].headers.find("authorization")->second, "Bearer enroll-token");  // never the context's token
  EXPECT_EQ(seen[1].client_cn, "");
  EXPECT_EQ(seen[1].headers.find("authorization")->second, "Bearer cvk_secret");
  EXPECT_EQ(seen[2].client_cn, "");
  EXPECT_EQ(seen[2].headers.count("authorization"), 0u);
}

// Each case names the prefix the full error chain must start with. Cert-only and key-only inputs
// fail before any file is read. Unreadable files fail with "reading", and files without a
// certificate block fail with "holds no PEM certificate". Mismatched pairs, such as the client
// certificate with the server key or a certificate given as the key, fail with the identity
// prefix.
TEST(HttpClient, ConfigurationErrors) {
  TempDir dir;
  const TestPki& pki = TestPki::get();
  auto missing = dir.path() / "missing.pem";
  auto key_only = pki.client_key();
  // The PEM markers are valid but the body is not base64, so this case gets a trailing ": " and a
  // cause, unlike plain text.
  auto garbage = dir.write("garbage.pem", "-----BEGIN CERTIFICATE-----\n!!!not base64!!!\n-----END CERTIFICATE-----\n");
  auto text = dir.write("text.pem", "just text\n");
  auto empty = dir.write("empty.pem", "");
  const auto identity = [](const std::filesystem::path& cert, const std::filesystem::path& key) {
    return "the client certificate " + cert.string() + " and key " + key.string() + ": ";
  };
  struct Case {
    std::optional<std::filesystem::path> ca, cert, key;
    std::string full_prefix;
  };
  const Case cases[] = {
      {std::nullopt, pki.client_cert(), std::nullopt, "a client certificate needs both the certificate and the key"},
      {std::nullopt, std::nullopt, missing, "a client certificate needs both the certificate and the key"},
      {missing, std::nullopt, std::nullopt, "reading " + missing.string() + ": No such file"},
      {text, std::nullopt, std::nullopt, text.string() + " holds no PEM certificate"},
      {key_only, std::nullopt, std::nullopt, key_only.string() + " holds no PEM certificate"},
      {garbage, std::nullopt, std::nullopt, garbage.string() + " holds no PEM certificate: "},
      {std::nullopt, pki.client_cert(), pki.server_key(), identity(pki.client_cert(), pki.server_key())},
      {std::nullopt, key_only, key_only, key_only.string() + " holds no PEM certificate"},
      {std::nullopt, empty, pki.client_key(), empty.string() + " holds no PEM certificate"},
      {std::nullopt, pki.client_cert(), pki.client_cert(), identity(pki.client_cert(), pki.client_cert())},
      {std::nullopt, pki.client_cert(), missing, "reading " + missing.string()},
  };
  for (const auto& c : cases) {
    auto r = configure_tls(c.ca, c.cert, c.key);
    ASSERT_FALSE(r) << c.full_prefix;
    EXPECT_TRUE(r.error().full().starts_with(c.full_prefix)) << r.error().full();
  }
  // Without a cause when the file simply holds no certificate.
  EXPECT_EQ(configure_tls(text, std::nullopt, std::nullopt).error().chain().size(), 1u);
  // The matching test CA, client certificate and key parse together without error.
  EXPECT_TRUE(configure_tls(pki.ca_cert(), pki.client_cert(), pki.client_key()));
}

TEST(HttpClient, MissingServerTokenOrAgentUrl) {
  auto sleeper = std::make_shared<FakeSleeper>();
  // An empty environment and no server or token still build a client. The failures show up only
  // when `send` is called.
  auto none = build_api_client(std::nullopt, std::nullopt, std::nullopt, {{}, sleeper}).value();
  EXPECT_EQ(none->send(ApiRequest{.path = "/x"}).error().message(),
            "no server: run `corvctl login --server URL`, or set CORVCTL_SERVER");
  EXPECT_EQ(none->send(ApiRequest{.path = "/x", .target = ApiTarget::agent(std::nullopt)}).error().message(),
            "no agent URL");
  auto no_token = build_api_client("https://127.0.0.1:1", std::nullopt, std::nullopt, {{}, sleeper}).value();
  EXPECT_EQ(no_token->send(ApiRequest{.path = "/x"}).error().message(),
            "no API token: run `corvctl login`, or set CORVCTL_TOKEN");
  // Every trailing slash is stripped, so "///" becomes an empty server URL.
  auto slashes = build_api_client("///", "t", std::nullopt, {{}, sleeper}).value();
  EXPECT_EQ(slashes->server_url(), "");
}

TEST(HttpClient, HeadersBodiesStatusesAndRedirects) {
  LoopbackServer server;
  auto& r = server.routes();
  r.Get("/base/headers", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Mixed-Case", "v");
    res.set_header("X-Latin", "caf\xc3\xa9");
    res.set_content("{}", "application/json");
  });
  r.Get("/base/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/base/headers");
  });
  r.Post("/base/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content(req.get_header_value("content-type") + "|" + req.body, "text/plain");
  });
  r.Put("/base/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("content-type") + "|" + req.body, "text/plain");
  });
  r.Delete("/base/echo", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  r.Get("/base/fail", [](const httplib::Request&, httplib::Response& res) { answer_json(res, 500, "{}"); });
  server.start();
  Client c = client_for(server.url() + "/base");

  auto headers_r = c.api->send(ApiRequest{.path = "/headers"});
  ASSERT_TRUE(headers_r) << headers_r.error().full();
  auto headers = *headers_r;
  EXPECT_EQ(commands::find_header_ci(headers.headers, "x-mixed-case"), "v");
  // All response header names come back lower-cased, whatever case the server used.
  bool lower = std::all_of(headers.headers.begin(), headers.headers.end(), [](const auto& h) {
    return std::none_of(h.first.begin(), h.first.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  });
  EXPECT_TRUE(lower);
  // A header whose value has non-ASCII bytes looks up as empty.
  EXPECT_EQ(commands::find_header_ci(headers.headers, "x-latin"), "");

  // A redirect is handed back, never followed (a POST must not become a GET).
  auto moved = c.api->send(ApiRequest{.path = "/moved"});
  // A 3xx or 5xx answer is a successful send carrying its status. Only `send_checked`-style
  // helpers turn statuses into errors.
  ASSERT_TRUE(moved) << moved.error().full();
  EXPECT_EQ(moved->status, 302);
  auto failed = c.api->send(ApiRequest{.path = "/fail"});
  ASSERT_TRUE(failed) << failed.error().full();
  EXPECT_EQ(failed->status, 500);

  auto posted_r = c.api->send(ApiRequest{.path = "/echo", .body = "raw", .method = ApiMethod::POST});
  ASSERT_TRUE(posted_r) << posted_r.error().full();
  auto posted = *posted_r;
  EXPECT_EQ(posted.status, 201);
  // The echo is "content-type|body". The leading "|" shows that no Content-Type was sent for a raw
  // body.
  EXPECT_EQ(posted.body, "|raw");  // no content type invented
  // A JSON body goes compact with its content type (the echo is text).
  auto put = commands::send_checked(
      *c.api, commands::set_json_body(ApiRequest{.path = "/echo", .method = ApiMethod::PUT}, Json{{"a", 1}}));
  ASSERT_TRUE(put) << put.error().full();
  // The JSON object is serialised without spaces and labelled application/json.
  EXPECT_EQ(put->body, "application/json|{\"a\":1}");
  auto deleted = commands::api_delete(*c.api, "/echo");
  ASSERT_TRUE(deleted) << deleted.error().full();
  // The 204 answer has no body and decodes to JSON null.
  EXPECT_EQ(*deleted, Json(nullptr));

  // A newline in a header value would smuggle in a second header, so the request is refused before
  // sending. The error names the request line.
  ApiRequest bad{.path = "/headers", .headers = {{"x-evil", "a\nx-injected: 1"}}};
  auto refused = c.api->send(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "GET " + server.url() + "/base/headers");
  // Six requests arrived: headers, moved, fail, POST, PUT and DELETE. The redirect added no extra
  // request, and the refused one never left the client.
  EXPECT_EQ(server.seen().size(), 6u);  // the refused request never left
}

// An answer's header past libcurl's limits is said as such, not as the
// "Out of memory" libcurl reports for a header line.
TEST(HttpClient, OversizedAnswerHeaders) {
  LoopbackServer server;
  server.routes().Get("/long-line", [](const httplib::Request&, httplib::Response& res) {
    // A single 200000-byte header line exceeds the 102400-byte limit named in the last chain
    // entry.
    res.set_header("X-Big", std::string(200000, 'a'));
    answer_json(res, 200, "{}");
  });
  server.routes().Get("/many-lines", [](const httplib::Request&, httplib::Response& res) {
    // The 400 headers of 1000 bytes each (about 400 KB in total) must fail with some message other
    // than libcurl's "Out of memory".
    for (int i = 0; i < 400; ++i) res.set_header(fmt::format("X-{}", i), std::string(1000, 'b'));
    answer_json(res, 200, "{}");
  });
  server.start();
  Client c = client_for(server.url());
  auto line = c.api->send(ApiRequest{.path = "/long-line"});
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().chain().back(), "the answer has a header line longer than 102400 bytes");
  auto lines = c.api->send(ApiRequest{.path = "/many-lines"});
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().full().find("Out of memory"), std::string::npos) << lines.error().full();
}

TEST(HttpClient, OnlyHttpAndHttpsUrls) {
  // No CA is passed, and the client must refuse the file scheme itself. The error still names the
  // would-be request line.
  Client c = client_for("file:///etc", std::nullopt);
  auto r = c.api->send(ApiRequest{.path = "/passwd"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "GET file:///etc/passwd");
}

TEST(HttpClient, RetriesAgainstTheServer) {
  LoopbackServer server;
  std::atomic<int> calls{0};
  server.routes().Get("/api/v1/busy", [&](const httplib::Request&, httplib::Response& res) {
    // The first call gets 503 with Retry-After 3, the second 429 without one, and the third
    // succeeds.
    int n = ++calls;
    if (n == 1) {
      res.status = 503;
      res.set_header("Retry-After", "3");
    } else if (n == 2) {
      res.status = 429;
    } else {
      answer_json(res, 200, R"({"ok":true})");
    }
  });
  server.routes().Post("/api/v1/tokens", [&](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  server.start();
  Client c = client_for(server.url());
  EXPECT_EQ(commands::api_get(*c.api, "/api/v1/busy").value(), (Json{{"ok", true}}));
  // The first pause honours Retry-After (3 s). The second, with no header, is 1 s, the same second
  // step as the 1000 ms in the certificate test.
  EXPECT_EQ(c.sleeper->pauses, (std::vector<std::chrono::nanoseconds>{3s, 1s}));

  // The POST carries no Idempotency-Key, so its 503 is returned as an ApiError without a retry.
  // That is why the server saw 3 + 1 = 4 requests in total.
  auto token = commands::api_post(*c.api, "/api/v1/tokens", Json{{"name", "ci"}});
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().find<commands::ApiError>()->status, 503);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].headers.count("idempotency-key"), 0u);
}

TEST(HttpClient, PagingSendsTokenUserAgentAndCursorsAndJoinsPages) {
  LoopbackServer server;
  server.routes().Get("/api/v1/agents", [](const httplib::Request& req, httplib::Response& res) {
    // The server pages by the "cursor" parameter: none, then "page 2", then "p3/+", and the last
    // page ends with a null `next_cursor`.
    std::string cursor = req.has_param("cursor") ? req.get_param_value("cursor") : "";
    if (cursor.empty()) answer_json(res, 200, R"({"items":[{"id":1}],"next_cursor":"page 2"})");
    else if (cursor == "page 2") answer_json(res, 200, R"({"items":[{"id":2}],"next_cursor":"p3/+"})");
    else answer_json(res, 200, R"({"items":[{"id":3}],"next_cursor":null,"total":3})");
  });
  server.start();
  Client c = client_for(server.url());
  auto all = commands::api_get_all(*c.api, "/api/v1/agents?kind=vector");
  ASSERT_TRUE(all) << all.error().full();
  // The items of all three pages are concatenated, while the other fields ("next_cursor", "total")
  // come from the last page.
  EXPECT_EQ(*all, cv::testing::json_value(R"({"items":[{"id":1},{"id":2},{"id":3}],"next_cursor":null,"total":3})"));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  // `limit=1000` is appended after the caller's query. Each cursor is percent-encoded: "page 2"
  // becomes "page%202" and "p3/+" becomes "p3%2F%2B".
  EXPECT_EQ(seen[0].target, "/api/v1/agents?kind=vector&limit=1000");
  EXPECT_EQ(seen[1].target, "/api/v1/agents?kind=vector&limit=1000&cursor=page%202");
  EXPECT_EQ(seen[2].target, "/api/v1/agents?kind=vector&limit=1000&cursor=p3%2F%2B");
  for (const auto& s : seen) {
    EXPECT_EQ(s.headers.find("authorization")->second, "Bearer cvk_secret");
    EXPECT_EQ(s.headers.find("user-agent")->second, "corvctl/1.0.0-rc.7");
  }
}

TEST(HttpClient, AcceptedOperationIsPolledToTheEnd) {
  LoopbackServer server;
  std::atomic<int> polls{0};
  server.routes().Post("/api/v1/rollouts", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, 202, R"({"id":"op-1","kind":"rollout","state":"queued"})");
  });
  server.routes().Get("/api/v1/operations/op-1", [&](const httplib::Request&, httplib::Response& res) {
    int n = ++polls;
    // Polls 1 and 2 report progress 0.4 and 0.8 (printed as 40% and 80%), and poll 3 reports
    // success.
    answer_json(res, 200,
                n < 3 ? fmt::format(R"({{"id":"op-1","kind":"rollout","state":"running","progress":{}}})", n * 0.4)
                      : R"({"id":"op-1","state":"succeeded"})");
  });
  server.start();
  Client c = client_for(server.url());
  commands::CommandContext ctx;
  auto err = std::make_unique<core::StringWriter>();
  auto* err_text = err.get();
  ctx.stderr_writer = std::move(err);
  ctx.transport = c.api;
  auto started = commands::api_post(c.api, "/api/v1/rollouts", Json::object());
  ASSERT_TRUE(started);
  auto done = commands::wait_for_operation(ctx, *started);
  ASSERT_TRUE(done) << done.error().full();
  EXPECT_EQ((*done)["state"], "succeeded");
  // The "queued" line comes from the 202 body itself, and one line follows for each running poll.
  EXPECT_EQ(err_text->text(), "rollout queued\nrollout running: 40%\nrollout running: 80%\n");
  // Three 2 s pauses, one before each of the three polls.
  EXPECT_EQ(c.sleeper->pauses, (std::vector<std::chrono::nanoseconds>{2s, 2s, 2s}));
}

TEST(HttpClient, ProblemBodiesBecomeApiErrorsWithExitCodes) {
  LoopbackServer server;
  server.routes().Get(R"(/api/v1/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // The status to answer with is taken from the number in the path.
    int status = std::stoi(req.matches[1]);
    if (status == 502) {
      res.status = 502;
      res.set_content("upstream down", "text/plain");
    } else {
      answer_json(res, status,
                  fmt::format(R"({{"code":"c{}","title":"T","detail":"d{}","diagnostics":[["spec","error","x.y","m"]]}})",
                              status, status));
    }
  });
  server.start();
  Client c = client_for(server.url());
  // Each pair is a status and the exit code its error must map to: 404 and 500 give 1, while 409,
  // 412 and 422 give 3.
  const std::pair<int, int> cases[] = {{404, 1}, {409, 3}, {412, 3}, {422, 3}, {500, 1}};
  for (auto [status, exit_code] : cases) {
    auto r = commands::api_get(*c.api, fmt::format("/api/v1/status/{}", status));
    ASSERT_FALSE(r);
    const auto* api = r.error().find<commands::ApiError>();
    ASSERT_NE(api, nullptr);
    // A problem body turns into the message "status detail (code)", for example "404 d404 (c404)",
    // and its diagnostics become structured entries.
    EXPECT_EQ(r.error().message(), fmt::format("{} d{} (c{})", status, status, status));
    ASSERT_EQ(api->diagnostics.size(), 1u);
    EXPECT_EQ(api->diagnostics[0].code, "x.y");
    EXPECT_EQ(exit_code_for_error(r.error()), exit_code);
  }
  auto plain = commands::api_get(*c.api, "/api/v1/status/502");
  ASSERT_FALSE(plain);
  // A plain-text body is used verbatim in the message and kept on the ApiError as a JSON string.
  EXPECT_EQ(plain.error().message(), "502 upstream down");
  EXPECT_EQ(plain.error().find<commands::ApiError>()->body, Json("upstream down"));
  // The optional variant maps a 404 to an empty result instead of an error.
  EXPECT_FALSE(commands::api_get_optional(*c.api, "/api/v1/status/404").value());
}

TEST(HttpClient, ProxiesFromEitherLetterCase) {
  LoopbackServer tls;
  tls.routes().Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) { answer_json(res, 200, "{}"); });
  tls.start();
  LoopbackServer plain(LoopbackServer::Mode::http);
  plain.routes().Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, 200, R"("direct")");
  });
  plain.start();

  {
    LoopbackProxy proxy;
    // For an https URL the upper-case HTTPS_PROXY is used, and the proxy sees only a CONNECT
    // tunnel to the server's port.
    Client c = client_for(tls.url(), TestPki::get().ca_cert(), {{"HTTPS_PROXY", proxy.url()}});
    ASSERT_TRUE(commands::api_get(*c.api, "/api/v1/me"));
    EXPECT_EQ(proxy.request_lines(),
              std::vector<std::string>{fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1", tls.port())});
  }
  {
    LoopbackProxy proxy;
    Client c = client_for(plain.url(), std::nullopt, {{"HTTP_PROXY", proxy.url()}});
    // The plain server would answer "direct", so the expected "proxied" shows the answer came from
    // the proxy. The proxy got the absolute-form request line.
    EXPECT_EQ(commands::api_request_bytes(*c.api, "/api/v1/me").value(), "proxied");
    ASSERT_EQ(proxy.request_lines().size(), 1u);
    EXPECT_EQ(proxy.request_lines()[0], fmt::format("GET {}/api/v1/me HTTP/1.1", plain.url()));
  }
  {
    LoopbackProxy proxy;
    // Lower-case all_proxy would apply, but no_proxy names the server's host, so the request goes
    // directly and the proxy sees nothing.
    Client c = client_for(plain.url(), std::nullopt, {{"all_proxy", proxy.url()}, {"no_proxy", "127.0.0.1"}});
    EXPECT_EQ(commands::api_get(*c.api, "/api/v1/me").value(), Json("direct"));
    EXPECT_TRUE(proxy.request_lines().empty());
  }
}

}  // namespace http_test
}  // namespace cv::corvctl
