// Digests of byte strings: SHA-256 (content addresses of plug-in modules)
// and SipHash-1-3 (short fingerprints), both from OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cv::core {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::string_view bytes);
/// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
/// Bytes as lower-case hexadecimal digits, two a byte.
std::string hex_lower(std::span<const std::uint8_t> bytes);
/// True for exactly 64 lower-case hexadecimal digits.
bool is_sha256_hex(std::string_view text);

/// SipHash-1-3 with both 64-bit keys 0 (the hash CPython gives bytes with
/// PYTHONHASHSEED=0).
std::uint64_t siphash13_zero_key(std::string_view bytes);

}  // namespace cv::core
