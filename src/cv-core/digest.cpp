/*
 * Computes SHA-256, its hex text and SipHash-1-3 through the function table openssl() returns. The
 * process aborts when any OpenSSL call fails, so callers get a plain value with no error case.
 */
#include "cv-core/digest.hpp"

#include <openssl/core_names.h>

#include <cstdlib>
#include <memory>

#include "cv-core/openssl_api.hpp"
#include "cv-core/text.hpp"

namespace cv::core {

Sha256 sha256(std::string_view bytes) {
  const OpensslApi& ssl = openssl();
  Sha256 out{};
  unsigned int size = 0;
  // One-shot digests of memory cannot fail short of an allocation failure.
  if (!ssl.evp_digest(bytes.data(), bytes.size(), out.data(), &size, ssl.evp_sha256(), nullptr)) std::abort();
  return out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // Two digits per byte, high half first: 0xab gives "ab" and 0x0f gives "0f".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256(bytes)); }

bool is_sha256_hex(std::string_view text) {
  // Only lower case passes, so each digest has one spelling; upper case or any other length gives
  // false.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!(is_ascii_digit(c) || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::uint64_t siphash13_zero_key(std::string_view bytes) {
  const OpensslApi& ssl = openssl();
  // One deleter type serves both handles and frees through the same table. ctx is declared after
  // mac, so it is freed first, while the MAC it came from still exists.
  struct MacFree {
    const OpensslApi* ssl;
    void operator()(EVP_MAC* m) const { ssl->evp_mac_free(m); }
    void operator()(EVP_MAC_CTX* c) const { ssl->evp_mac_ctx_free(c); }
  };
  std::unique_ptr<EVP_MAC, MacFree> mac(ssl.evp_mac_fetch(nullptr, "SIPHASH", nullptr), MacFree{&ssl});
  if (!mac) std::abort();
  std::unique_ptr<EVP_MAC_CTX, MacFree> ctx(ssl.evp_mac_ctx_new(mac.get()), MacFree{&ssl});
  if (!ctx) std::abort();
  const unsigned char key[16] = {};
  std::size_t size = 8;
  unsigned int c_rounds = 1;
  unsigned int d_rounds = 3;
  // An 8-byte output with 1 compression round and 3 finalization rounds makes the MAC SipHash-1-3.
  OSSL_PARAM params[] = {ssl.param_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                         ssl.param_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                         ssl.param_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), ssl.param_construct_end()};
  unsigned char out[8];
  std::size_t n = 0;
  if (!ssl.evp_mac_init(ctx.get(), key, sizeof key, params) ||
      !ssl.evp_mac_update(ctx.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ||
      !ssl.evp_mac_final(ctx.get(), out, &n, sizeof out) || n != 8)
    std::abort();
  std::uint64_t value = 0;
  // The bytes are read as little-endian, so out[0] is the lowest byte: out = {1, 0, ..., 0} gives
  // 1.
  for (int i = 7; i >= 0; --i) value = value << 8 | out[i];
  return value;
}

}  // namespace cv::core
