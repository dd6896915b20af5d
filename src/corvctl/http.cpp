#include "corvctl/http.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "corvctl/curl_api.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/openssl_api.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"

namespace cv::corvctl {

using commands::ApiMethod;
using commands::ApiRequest;
using commands::ApiResponse;
using commands::ApiTarget;
using commands::HeaderList;

// Outside the unnamed namespace: HttpSettings::Tls holds them.
struct X509Free {
  void operator()(X509* x) const { core::openssl().x509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { core::openssl().evp_pkey_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { core::openssl().bio_free(b); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

namespace {

// Never ask for a pass phrase: an encrypted key must fail, not prompt.
int no_passphrase(char*, int, int, void*) { return 0; }

// The text of OpenSSL's last error, then clears its queue.
std::string openssl_error_text(const char* fallback) {
  const core::OpensslApi& ssl = core::openssl();
  unsigned long err = ssl.err_peek_last_error();
  std::string text = fallback;
  if (err != 0) {
    const char* reason = ssl.err_reason_error_string(err);
    if (reason) text = reason;
  }
  ssl.err_clear_error();
  return text;
}

// A PEM file that a setting names (the CA file, the client certificate and
// key): a regular file only, so that a pipe or a device there (/dev/zero)
// is refused rather than waited on or read without end.
core::Result<std::string> read_pem_file(const std::filesystem::path& path) {
  auto text = core::read_regular_file(path, core::kMaxPemFileBytes);
  if (!text) return core::fail(std::move(text).error().context(fmt::format("reading {}", path.string())));
  return std::move(*text);
}

// Reads every certificate of a PEM text in order. Other PEM blocks are
// skipped; an error other than running out of blocks is a parse error.
core::Result<std::vector<X509Ptr>> read_pem_certificates(const std::string& text) {
  const core::OpensslApi& ssl = *CV_TRY(core::load_openssl());
  ssl.err_clear_error();
  BioPtr bio(ssl.bio_new_mem_buf(text.data(), static_cast<int>(text.size())));
  std::vector<X509Ptr> certs;
  while (X509* x = ssl.pem_read_bio_x509(bio.get(), nullptr, no_passphrase, nullptr)) certs.emplace_back(x);
  unsigned long err = ssl.err_peek_last_error();
  if (err != 0 && !(ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE))
    return core::fail(openssl_error_text("malformed PEM data"));
  ssl.err_clear_error();
  return certs;
}

bool is_token_char(unsigned char c) {
  if (core::is_ascii_alnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A header that would let a value smuggle a second header (or end the head)
// is refused before anything is sent.
core::Status check_header(const std::string& name, const std::string& value) {
  if (name.empty()) return core::fail("empty header name");
  for (unsigned char c : name)
    if (!is_token_char(c)) return core::failf("invalid header name {:?}", name);
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return core::failf("invalid header value for {}", name);
  return {};
}

}  // namespace

struct HttpSettings::Tls {
  std::vector<X509Ptr> extra_roots;
  std::vector<X509Ptr> identity_chain;  // leaf first
  PkeyPtr identity_key;
};

// --- proxies -----------------------------------------------------------------

ProxySettings ProxySettings::from_environment(const core::Environment& env) {
  auto pick = [&](const char* lower, const char* upper) {
    if (auto v = core::env_value(env, lower)) return v;
    return core::env_value(env, upper);
  };
  ProxySettings p;
  p.http = pick("http_proxy", "HTTP_PROXY");
  p.https = pick("https_proxy", "HTTPS_PROXY");
  p.all = pick("all_proxy", "ALL_PROXY");
  p.no_proxy = pick("no_proxy", "NO_PROXY");
  return p;
}

std::optional<std::string> ProxySettings::for_scheme(std::string_view scheme) const {
  if (scheme == "https" && https) return https;
  if (scheme == "http" && http) return http;
  return all;
}

// --- TLS settings --------------------------------------------------------------

core::Result<HttpSettings> configure_tls(const std::optional<std::filesystem::path>& ca_cert,
                                         const std::optional<std::filesystem::path>& client_cert,
                                         const std::optional<std::filesystem::path>& client_key) {
  auto tls = std::make_shared<HttpSettings::Tls>();
  if (ca_cert) {
    std::string text = CV_TRY(read_pem_file(*ca_cert));
    std::string holds_none = fmt::format("{} holds no PEM certificate", ca_cert->string());
    auto certs = read_pem_certificates(text);
    if (!certs) return core::fail(std::move(certs).error().context(holds_none));
    if (certs->empty()) return core::fail(holds_none);
    tls->extra_roots = std::move(*certs);
  }
  if (client_cert.has_value() != client_key.has_value())
    return core::fail("a client certificate needs both the certificate and the key");
  if (client_cert) {
    std::string joined = CV_TRY(read_pem_file(*client_cert));
    joined += '\n';
    joined += CV_TRY(read_pem_file(*client_key));
    const std::string context =
        fmt::format("the client certificate {} and key {}", client_cert->string(), client_key->string());
    auto chain = read_pem_certificates(joined);
    if (!chain) return core::fail(std::move(chain).error().context(context));
    if (chain->empty()) return core::failf("{} holds no PEM certificate", client_cert->string());
    const core::OpensslApi& ssl = core::openssl();  // loaded by the certificates' read
    BioPtr bio(ssl.bio_new_mem_buf(joined.data(), static_cast<int>(joined.size())));
    PkeyPtr key(ssl.pem_read_bio_private_key(bio.get(), nullptr, no_passphrase, nullptr));
    if (!key) return core::fail(core::Error(openssl_error_text("no private key in the PEM data")).context(context));
    if (ssl.x509_check_private_key(chain->front().get(), key.get()) != 1)
      return core::fail(core::Error(openssl_error_text("the private key does not match the certificate")).context(context));
    ssl.err_clear_error();
    tls->identity_chain = std::move(*chain);
    tls->identity_key = std::move(key);
  }
  HttpSettings settings;
  settings.tls = std::move(tls);
  return settings;
}

// --- the HTTP client -----------------------------------------------------------

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings) : settings_(std::move(settings)) {}
  ~HttpClient() {
    for (CURL* h : idle_) curl_->easy_cleanup(h);  // handles exist only once libcurl is loaded
  }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one request. A failure before the status line arrives carries the
  // method and URL as context; a failure while reading the body does not.
  core::Result<ApiResponse> perform(ApiMethod method, const std::string& base, const std::string& path,
                                    const std::optional<std::string>& token, const HeaderList& headers,
                                    const std::optional<std::string>& body);

 private:
  CURL* take(const CurlApi& curl) {
    std::lock_guard lock(mutex_);
    curl_ = &curl;
    if (!idle_.empty()) {
      CURL* h = idle_.back();
      idle_.pop_back();
      return h;
    }
    return curl.easy_init();
  }
  void give_back(CURL* h) {
    std::lock_guard lock(mutex_);
    idle_.push_back(h);
  }

  static CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
    auto* tls = static_cast<const HttpSettings::Tls*>(user);
    auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
    // Loaded when the settings were read: only then are there any to apply.
    const core::OpensslApi& ssl = core::openssl();
    // Added to the store libcurl filled from the system bundle: the CA file
    // adds trust, it does not replace it.
    X509_STORE* store = ssl.ssl_ctx_get_cert_store(ctx);
    for (const auto& root : tls->extra_roots) ssl.x509_store_add_cert(store, root.get());
    if (tls->identity_key) {
      if (ssl.ssl_ctx_use_certificate(ctx, tls->identity_chain.front().get()) != 1) return CURLE_SSL_CERTPROBLEM;
      // SSL_CTX_add1_chain_cert, a macro over SSL_CTX_ctrl.
      for (size_t i = 1; i < tls->identity_chain.size(); ++i)
        if (ssl.ssl_ctx_ctrl(ctx, SSL_CTRL_CHAIN_CERT, 1, tls->identity_chain[i].get()) != 1)
          return CURLE_SSL_CERTPROBLEM;
      if (ssl.ssl_ctx_use_private_key(ctx, tls->identity_key.get()) != 1) return CURLE_SSL_CERTPROBLEM;
    }
    ssl.err_clear_error();
    return CURLE_OK;
  }

  // The body of one answer; sized once from the announced length, so that a
  // large body is stored without being regrown and copied chunk after chunk.
  struct BodySink {
    const CurlApi* curl = nullptr;
    CURL* handle = nullptr;
    std::string body;
    bool sized = false;
  };
  static constexpr curl_off_t kMaxBodyReserve = curl_off_t{64} << 20;  // a length is only a claim

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    if (!sink->sized) {
      sink->sized = true;
      curl_off_t length = -1;
      if (sink->curl->easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        sink->body.reserve(static_cast<size_t>(std::min(length, kMaxBodyReserve)));
    }
    sink->body.append(data, size * count);
    return size * count;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<HeaderList*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      headers->clear();  // a new head (after 100 Continue or a proxy's answer)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0 && line[0] != ' ' &&
                                            line[0] != '\t') {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      bool visible = true;
      for (unsigned char c : value)
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) visible = false;
      headers->emplace_back(core::ascii_lowercase(line.substr(0, colon)), visible ? std::string(value) : std::string());
    }
    return size * count;
  }

  HttpSettings settings_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
  const CurlApi* curl_ = nullptr;  // set by the first request
};

core::Result<ApiResponse> HttpClient::perform(ApiMethod method, const std::string& base, const std::string& path,
                                              const std::optional<std::string>& token, const HeaderList& headers,
                                              const std::optional<std::string>& body) {
  const std::string url = base + path;
  auto send_failure = [&](core::Error cause) {
    return core::fail(
        std::move(cause).context(fmt::format("{} {}{}", commands::method_text(method), core::shown_url(base), path)));
  };

  auto loaded = load_curl();
  if (!loaded) return send_failure(loaded.error());
  const CurlApi& curl = **loaded;
  auto free_list = [&curl](curl_slist* l) { curl.slist_free_all(l); };
  std::unique_ptr<curl_slist, decltype(free_list)> list(nullptr, free_list);
  auto add = [&](const std::string& line) { list.reset(curl.slist_append(list.release(), line.c_str())); };
  if (token) {
    if (auto bad = check_header("authorization", "Bearer " + *token); !bad) return send_failure(bad.error());
    add("authorization: Bearer " + *token);
  }
  bool has_content_type = false;
  for (const auto& [name, value] : headers) {
    if (auto bad = check_header(name, value); !bad) return send_failure(bad.error());
    add(value.empty() ? name + ";" : name + ": " + value);  // "name;" is how libcurl sends an empty value
    if (core::ascii_lowercase(name) == "content-type") has_content_type = true;
  }
  add("Expect:");  // no 100-continue round trip for larger bodies
  if (body && !has_content_type) add("Content-Type:");  // libcurl would claim a form

  CURL* h = take(curl);
  if (!h) return send_failure(core::Error("cannot create an HTTP handle"));
  curl.easy_reset(h);  // keeps the connection cache
  char errbuf[CURL_ERROR_SIZE] = {0};
  BodySink response_body;
  response_body.curl = &curl;
  response_body.handle = h;
  HeaderList response_headers;
  const std::string scheme = url.substr(0, url.find(':'));
  std::optional<std::string> proxy = settings_.proxies.for_scheme(core::ascii_lowercase(scheme));

  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(h, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::on_body);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &response_body);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::on_header);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, &response_headers);
  curl.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Proxies come only from the settings (both letter cases of every
  // variable); the empty text stops libcurl from reading the environment.
  curl.easy_setopt(h, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  curl.easy_setopt(h, CURLOPT_NOPROXY, settings_.proxies.no_proxy ? settings_.proxies.no_proxy->c_str() : "");
  const auto& tls = settings_.tls;
  if (tls && (!tls->extra_roots.empty() || tls->identity_key)) {
    curl.easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // the store is changed per connection
    curl.easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &HttpClient::on_ssl_context);
    curl.easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<HttpSettings::Tls*>(tls.get()));
  }
  switch (method) {
    case ApiMethod::GET: curl.easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
    case ApiMethod::POST: curl.easy_setopt(h, CURLOPT_POST, 1L); break;
    case ApiMethod::PUT:
    case ApiMethod::PATCH:
    case ApiMethod::DELETE: curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, commands::method_text(method)); break;
  }
  // POST, PUT and PATCH always carry a length (0 without a body); GET and
  // DELETE carry a body only when there is one.
  bool send_body = body.has_value() || method == ApiMethod::POST || method == ApiMethod::PUT ||
                   method == ApiMethod::PATCH;
  if (send_body) {
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->data() : "");
  }
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  CURLcode rc = curl.easy_perform(h);
  long status = 0;
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Options point into this frame; leave no dangling pointer in the pool.
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  give_back(h);

  if (rc != CURLE_OK) {
    core::Error cause(errbuf[0] ? std::string(errbuf) : std::string(curl.easy_strerror(rc)));
    // libcurl refuses a header line longer than it accepts with "Out of
    // memory" and no text of its own.
    if (rc == CURLE_OUT_OF_MEMORY && !errbuf[0])
      cause = core::Error(fmt::format("the answer has a header line longer than {} bytes", CURL_MAX_HTTP_HEADER));
    if (status == 0) return send_failure(std::move(cause));
    return core::fail(std::move(cause));
  }
  ApiResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.headers = std::move(response_headers);
  response.body = std::move(response_body.body);
  return response;
}

// --- ApiClient -------------------------------------------------------------------

namespace {

core::Result<std::shared_ptr<HttpClient>> make_http_client(const std::optional<std::filesystem::path>& ca_cert,
                                                           const std::optional<std::filesystem::path>& cert,
                                                           const std::optional<std::filesystem::path>& key,
                                                           const ProxySettings& proxies) {
  HttpSettings settings = CV_TRY(configure_tls(ca_cert, cert, key));
  settings.user_agent = kUserAgent;
  settings.timeout = kRequestTimeout;
  settings.proxies = proxies;
  return std::make_shared<HttpClient>(std::move(settings));
}

}  // namespace

ApiClient::ApiClient(std::optional<std::string> server, std::optional<std::string> token,
                     std::optional<std::filesystem::path> ca_cert, std::shared_ptr<HttpClient> client,
                     ProxySettings proxies, std::shared_ptr<core::Sleeper> sleeper)
    : server_(std::move(server)),
      token_(std::move(token)),
      ca_cert_(std::move(ca_cert)),
      client_(std::move(client)),
      proxies_(std::move(proxies)),
      sleeper_(sleeper ? std::move(sleeper) : std::make_shared<core::RealSleeper>()) {}

ApiClient::~ApiClient() = default;

core::Result<ApiResponse> ApiClient::send(ApiRequest request) {
  if (request.target.kind == ApiTarget::Kind::Server) {
    if (!server_) return core::fail("no server: run `corvctl login --server URL`, or set CORVCTL_SERVER");
    if (!token_) return core::fail("no API token: run `corvctl login`, or set CORVCTL_TOKEN");
    return client_->perform(request.method, *server_, request.path, token_, request.headers, request.body);
  }
  std::optional<std::string> base = request.target.agent_url ? request.target.agent_url : server_;
  if (!base) return core::fail("no agent URL");
  const std::string agent_base(core::trim_end_char(*base, '/'));
  if (request.identity) {
    auto dedicated = CV_TRY(make_http_client(ca_cert_, std::filesystem::path(request.identity->cert_path),
                                             std::filesystem::path(request.identity->key_path), proxies_));
    return dedicated->perform(request.method, agent_base, request.path, std::nullopt, request.headers, request.body);
  }
  return client_->perform(request.method, agent_base, request.path, std::nullopt, request.headers, request.body);
}

core::Result<std::shared_ptr<ApiClient>> build_api_client(std::optional<std::string> server,
                                                          std::optional<std::string> token,
                                                          const std::optional<std::filesystem::path>& ca_cert,
                                                          const ClientEnvironment& environment) {
  if (server) server = std::string(core::trim_end_char(*server, '/'));
  ProxySettings proxies = ProxySettings::from_environment(environment.env);
  auto client = CV_TRY(make_http_client(ca_cert, std::nullopt, std::nullopt, proxies));
  return std::make_shared<ApiClient>(std::move(server), std::move(token), ca_cert, std::move(client),
                                     std::move(proxies), environment.sleeper);
}

}  // namespace cv::corvctl
