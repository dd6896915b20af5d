// The OpenSSL functions corvctl calls, from libcrypto and libssl loaded on
// first use (see shared_library.hpp): digests of plug-in modules, and the CA
// file and client identity of HTTPS requests. OpenSSL's headers give the
// types and constants.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "cv-core/error.hpp"

namespace cv::core {

struct OpensslApi {
  // libcrypto
  decltype(&::EVP_Digest) evp_digest;
  decltype(&::EVP_sha256) evp_sha256;
  decltype(&::EVP_MAC_fetch) evp_mac_fetch;
  decltype(&::EVP_MAC_free) evp_mac_free;
  decltype(&::EVP_MAC_CTX_new) evp_mac_ctx_new;
  decltype(&::EVP_MAC_CTX_free) evp_mac_ctx_free;
  decltype(&::EVP_MAC_init) evp_mac_init;
  decltype(&::EVP_MAC_update) evp_mac_update;
  decltype(&::EVP_MAC_final) evp_mac_final;
  decltype(&::OSSL_PARAM_construct_size_t) param_construct_size_t;
  decltype(&::OSSL_PARAM_construct_uint) param_construct_uint;
  decltype(&::OSSL_PARAM_construct_end) param_construct_end;
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&::BIO_free) bio_free;
  decltype(&::ERR_clear_error) err_clear_error;
  decltype(&::ERR_peek_last_error) err_peek_last_error;
  decltype(&::ERR_reason_error_string) err_reason_error_string;
  decltype(&::EVP_PKEY_free) evp_pkey_free;
  decltype(&::PEM_read_bio_PrivateKey) pem_read_bio_private_key;
  decltype(&::PEM_read_bio_X509) pem_read_bio_x509;
  decltype(&::X509_STORE_add_cert) x509_store_add_cert;
  decltype(&::X509_check_private_key) x509_check_private_key;
  decltype(&::X509_free) x509_free;
  // libssl
  decltype(&::SSL_CTX_ctrl) ssl_ctx_ctrl;
  decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store;
  decltype(&::SSL_CTX_use_PrivateKey) ssl_ctx_use_private_key;
  decltype(&::SSL_CTX_use_certificate) ssl_ctx_use_certificate;
};

/// Loads both libraries once per process; later calls give the same table
/// (or the same failure).
Result<const OpensslApi*> load_openssl();

/// The table, for callers that cannot report a failure: one that cannot be
/// loaded ends the process (exit_for_missing_library).
const OpensslApi& openssl();

}  // namespace cv::core
