// A loopback HTTP(S) server for client tests, with a private CA, server and
// client certificates minted at test time with the openssl command. It
// listens on 127.0.0.1 at a port the system chooses, records every request,
// and is stopped when the object goes. Header-only; needs cpp-httplib
// (pkg-config cpp-httplib) and OpenSSL in the test binary.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

/// Key pairs and certificates for the loopback server, made once per test
/// binary: a trusted CA (ca.pem) that signed the server (127.0.0.1) and a
/// client; an unrelated CA (other-ca.pem) that signed another server.
class TestPki {
 public:
  static const TestPki& get() {
    static TestPki pki;
    return pki;
  }
  std::filesystem::path file(const char* name) const { return dir_.path() / name; }
  std::filesystem::path ca_cert() const { return file("ca.pem"); }
  std::filesystem::path server_cert() const { return file("server.pem"); }
  std::filesystem::path server_key() const { return file("server.key"); }
  std::filesystem::path client_cert() const { return file("client.pem"); }
  std::filesystem::path client_key() const { return file("client.key"); }
  std::filesystem::path other_ca_cert() const { return file("other-ca.pem"); }
  std::filesystem::path other_server_cert() const { return file("other-server.pem"); }
  std::filesystem::path other_server_key() const { return file("other-server.key"); }

 private:
  TestPki() {
    const auto d = dir_.path().string();
    auto run = [](const std::string& cmd) {
      if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("openssl failed: " + cmd);
    };
    const std::string newkey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    dir_.write("server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    dir_.write("client.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n");
    for (std::string ca : {"ca", "other-ca"})
      run(fmt::format("openssl req -x509 {} -keyout {}/{}.key -out {}/{}.pem -days 2 -subj /CN=test-{}", newkey, d, ca,
                      d, ca, ca));
    auto issue = [&](const std::string& name, const std::string& ca, const std::string& ext, const std::string& cn) {
      run(fmt::format("openssl req {} -keyout {}/{}.key -out {}/{}.csr -subj /CN={}", newkey, d, name, d, name, cn));
      run(fmt::format("openssl x509 -req -in {0}/{1}.csr -CA {0}/{2}.pem -CAkey {0}/{2}.key -CAcreateserial "
                      "-out {0}/{1}.pem -days 2 -extfile {0}/{3}",
                      d, name, ca, ext));
    };
    issue("server", "ca", "server.ext", "127.0.0.1");
    issue("client", "ca", "client.ext", "test-client");
    issue("other-server", "other-ca", "server.ext", "127.0.0.1");
  }
  TempDir dir_;
};

/// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string target;  // path with query, as sent
  httplib::Headers headers;
  std::string body;
  std::string client_cn;  // common name of the client certificate, if one was shown
};

class LoopbackServer {
 public:
  enum class Mode { https, https_untrusted, http };

  explicit LoopbackServer(Mode mode = Mode::https) : mode_(mode) {
    const TestPki& pki = TestPki::get();
    if (mode == Mode::http) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      auto cert = mode == Mode::https ? pki.server_cert() : pki.other_server_cert();
      auto key = mode == Mode::https ? pki.server_key() : pki.other_server_key();
      auto ca = pki.ca_cert();
      server_ = std::make_unique<httplib::SSLServer>([cert, key, ca](SSL_CTX& ctx) {
        if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1) return false;
        if (SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) return false;
        // Ask for a client certificate from the test CA without requiring one,
        // so tests can tell which requests presented it.
        if (SSL_CTX_load_verify_locations(&ctx, ca.c_str(), nullptr) != 1) return false;
        SSL_CTX_set_client_CA_list(&ctx, SSL_load_client_CA_file(ca.c_str()));
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, nullptr);
        // Resumed sessions of a server that verifies peers need a context id.
        static const unsigned char kSessionContext[] = "cv-loopback";
        SSL_CTX_set_session_id_context(&ctx, kSessionContext, sizeof kSessionContext - 1);
        return true;
      });
    }
    if (!server_->is_valid()) throw std::runtime_error("loopback server setup failed");
    // A sanitizer build on a busy machine can leave more than the library's
    // 5 seconds between two requests of one command; an idle connection the
    // server closes meanwhile makes the client retry after a pause, which
    // the tests that count pauses would see.
    server_->set_keep_alive_timeout(120);
    server_->set_read_timeout(120);
    server_->set_write_timeout(120);
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      SeenRequest seen{req.method, req.target, req.headers, req.body, {}};
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
      if (req.ssl) {
        if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
          char cn[256] = {0};
          X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
          seen.client_cn = cn;
          X509_free(peer);
        }
      }
#endif
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(seen));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Register handlers here before start().
  httplib::Server& routes() { return *server_; }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!server_->is_running()) std::this_thread::yield();
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url() const {
    return fmt::format("{}://127.0.0.1:{}", mode_ == Mode::http ? "http" : "https", port_);
  }
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Mode mode_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

/// Options of a whole-program run against the server: no context file, the
/// server and token from the environment, the test CA trusted, the directory
/// as home and working directory.
inline CliOptions loopback_cli_options(const LoopbackServer& server, const TempDir& dir, const std::string& token) {
  CliOptions o;
  o.env = {{"HOME", dir.path().string()},
           {"CORVCTL_CONFIG", (dir.path() / "none.toml").string()},
           {"CORVCTL_SERVER", server.url()},
           {"CORVCTL_TOKEN", token},
           {"CORVCTL_CA_CERT", TestPki::get().ca_cert().string()}};
  o.cwd = dir.path();
  return o;
}

}  // namespace cv::testing
