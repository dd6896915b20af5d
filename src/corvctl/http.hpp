// The one place where the program speaks HTTP: ApiClient sends ApiRequests
// over HTTP/1.1 (TLS or plain TCP) with libcurl, adding the bearer token of
// the server target and the client identity of the agent target.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv-commands/api/transport.hpp"
#include "cv-core/env.hpp"
#include "cv-core/error.hpp"
#include "cv-core/sleeper.hpp"

namespace cv::corvctl {

inline constexpr const char* kUserAgent = "corvctl/1.0.0-rc.7";
inline constexpr std::chrono::seconds kRequestTimeout{300};

/// Proxies from ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and NO_PROXY, each in
/// lower or upper case (the lower-case name wins when both are set).
struct ProxySettings {
  std::optional<std::string> http;
  std::optional<std::string> https;
  std::optional<std::string> all;
  std::optional<std::string> no_proxy;

  static ProxySettings from_environment(const core::Environment& env);
  /// The proxy for a URL of this scheme ("http" or "https"), if any.
  std::optional<std::string> for_scheme(std::string_view scheme) const;
};

/// What one HTTP client is configured with. The TLS objects are parsed up
/// front, so that unreadable or malformed files fail before anything is sent.
struct HttpSettings {
  struct Tls;  // OpenSSL objects: extra roots, client identity
  std::shared_ptr<const Tls> tls;
  std::string user_agent;
  std::chrono::milliseconds timeout{0};
  ProxySettings proxies;
};

/// Trust and identity: the system store plus every certificate of the PEM
/// file `ca_cert`; a client certificate and key (both or neither) parsed as
/// one identity. The caller adds the user agent and time-out.
core::Result<HttpSettings> configure_tls(const std::optional<std::filesystem::path>& ca_cert,
                                         const std::optional<std::filesystem::path>& client_cert,
                                         const std::optional<std::filesystem::path>& client_key);

class HttpClient;

class ApiClient final : public commands::ApiTransport {
 public:
  ApiClient(std::optional<std::string> server, std::optional<std::string> token,
            std::optional<std::filesystem::path> ca_cert, std::shared_ptr<HttpClient> client, ProxySettings proxies,
            std::shared_ptr<core::Sleeper> sleeper);
  ~ApiClient() override;

  std::optional<std::string> server_url() const override { return server_; }
  core::Result<commands::ApiResponse> send(commands::ApiRequest request) override;
  core::Sleeper& sleeper() override { return *sleeper_; }

 private:
  std::optional<std::string> server_;
  std::optional<std::string> token_;
  std::optional<std::filesystem::path> ca_cert_;
  std::shared_ptr<HttpClient> client_;
  ProxySettings proxies_;
  std::shared_ptr<core::Sleeper> sleeper_;
};

/// Where proxies come from and what paces retries; the program passes the
/// process environment and the real sleeper.
struct ClientEnvironment {
  core::Environment env;
  std::shared_ptr<core::Sleeper> sleeper;
};

/// The client of a run: trailing "/" removed from the server, trust from the
/// CA file, user agent "corvctl/1.0.0-rc.7", 300 s per request.
core::Result<std::shared_ptr<ApiClient>> build_api_client(std::optional<std::string> server,
                                                          std::optional<std::string> token,
                                                          const std::optional<std::filesystem::path>& ca_cert,
                                                          const ClientEnvironment& environment);

}  // namespace cv::corvctl
