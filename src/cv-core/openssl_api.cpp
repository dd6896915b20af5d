/*
 * Resolves a fixed list of OpenSSL 3 entry points from libcrypto and libssl into one OpensslApi
 * table, once per process. load_once binds each symbol through a SharedLibrary and stops at the
 * first library whose status reports a failure. load_openssl caches that outcome, table or error,
 * in a function-local static, so every later caller shares it. openssl() turns a failure into
 * process exit.
 */
#include "cv-core/openssl_api.hpp"

#include "cv-core/shared_library.hpp"

namespace cv::core {

namespace {

// The sonames of the OpenSSL 3 ABI that the headers describe.
constexpr const char* kCrypto = "libcrypto.so.3";
constexpr const char* kSsl = "libssl.so.3";

Result<OpensslApi> load_once() {
  OpensslApi api{};
  // The binds are not checked one by one. The CV_TRY on status() after the batch decides whether
  // loading goes on, and libssl is opened only when libcrypto succeeded.
  SharedLibrary crypto(kCrypto);
  crypto.bind(api.evp_digest, "EVP_Digest");
  crypto.bind(api.evp_sha256, "EVP_sha256");
  crypto.bind(api.evp_mac_fetch, "EVP_MAC_fetch");
  crypto.bind(api.evp_mac_free, "EVP_MAC_free");
  crypto.bind(api.evp_mac_ctx_new, "EVP_MAC_CTX_new");
  crypto.bind(api.evp_mac_ctx_free, "EVP_MAC_CTX_free");
  crypto.bind(api.evp_mac_init, "EVP_MAC_init");
  crypto.bind(api.evp_mac_update, "EVP_MAC_update");
  crypto.bind(api.evp_mac_final, "EVP_MAC_final");
  crypto.bind(api.param_construct_size_t, "OSSL_PARAM_construct_size_t");
  crypto.bind(api.param_construct_uint, "OSSL_PARAM_construct_uint");
  crypto.bind(api.param_construct_end, "OSSL_PARAM_construct_end");
  crypto.bind(api.bio_new_mem_buf, "BIO_new_mem_buf");
  crypto.bind(api.bio_free, "BIO_free");
  crypto.bind(api.err_clear_error, "ERR_clear_error");
  crypto.bind(api.err_peek_last_error, "ERR_peek_last_error");
  crypto.bind(api.err_reason_error_string, "ERR_reason_error_string");
  crypto.bind(api.evp_pkey_free, "EVP_PKEY_free");
  crypto.bind(api.pem_read_bio_private_key, "PEM_read_bio_PrivateKey");
  crypto.bind(api.pem_read_bio_x509, "PEM_read_bio_X509");
  crypto.bind(api.x509_store_add_cert, "X509_STORE_add_cert");
  crypto.bind(api.x509_check_private_key, "X509_check_private_key");
  crypto.bind(api.x509_free, "X509_free");
  CV_TRY(crypto.status());
  SharedLibrary ssl(kSsl);
  ssl.bind(api.ssl_ctx_ctrl, "SSL_CTX_ctrl");
  ssl.bind(api.ssl_ctx_get_cert_store, "SSL_CTX_get_cert_store");
  ssl.bind(api.ssl_ctx_use_private_key, "SSL_CTX_use_PrivateKey");
  ssl.bind(api.ssl_ctx_use_certificate, "SSL_CTX_use_certificate");
  CV_TRY(ssl.status());
  return api;
}

}  // namespace

Result<const OpensslApi*> load_openssl() {
  // A function-local static: loaded once, safe against concurrent first use.
  static const Result<OpensslApi> loaded = load_once();
  if (!loaded) return fail(loaded.error());
  // Points into the static, which lives until process exit, so callers may keep the pointer for as
  // long as they like.
  return &*loaded;
}

const OpensslApi& openssl() {
  auto api = load_openssl();
  if (!api) exit_for_missing_library(api.error());
  return **api;
}

}  // namespace cv::core
