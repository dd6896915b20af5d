/*
 * Encodes bytes as standard padded base64 and decodes such text strictly, reporting the first
 * fault by kind and offset. Decoding takes the text in 4-character blocks through a byte-to-value
 * table. A block of four alphabet symbols decodes at once; any other block goes through the
 * padding checks first. Both paths append their bytes through decode_symbols.
 */
#include "cv-core/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace cv::core {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Maps each byte to its 6-bit symbol value; every byte outside the alphabet, "=" included, keeps
// kInvalid, so a padded block always takes the slow path.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}();

std::uint8_t value_of(char c) { return kValues[static_cast<unsigned char>(c)]; }

// Appends the bytes of `n` (2 to 4) valid symbols.
void decode_symbols(std::string_view block, std::string& out) {
  std::uint32_t v = 0;
  // Packs four 6-bit values into 24 bits, with zero for absent symbols; two symbols give one byte,
  // three give two, four give three.
  for (std::size_t i = 0; i < 4; ++i) v = v << 6 | (i < block.size() ? value_of(block[i]) : 0);
  out += static_cast<char>(v >> 16);
  if (block.size() > 2) out += static_cast<char>((v >> 8) & 0xFF);
  if (block.size() > 3) out += static_cast<char>(v & 0xFF);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Each 3 bytes, or a final one or two, take 4 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (std::size_t rest = bytes.size() - i) {
    // Example: the lone byte "a" (0x61) gives the values 24 and 16, so the text is "YQ==".
    std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string_view base64_error_kind_text(Base64ErrorKind kind) {
  switch (kind) {
    case Base64ErrorKind::Length: return "invalid length";
    case Base64ErrorKind::Symbol: return "invalid symbol";
    case Base64ErrorKind::Trailing: return "non-zero trailing bits";
    case Base64ErrorKind::Padding: return "invalid padding length";
  }
  // Reached only for a value outside the four enumerators.
  return "invalid length";
}

std::string Base64Error::text() const { return fmt::format("{} at {}", base64_error_kind_text(kind), position); }

std::expected<std::string, Base64Error> base64_decode(std::string_view text) {
  // Example: "YWJjZ" is 5 characters, one past a whole block, so the error sits at 4.
  if (std::size_t rest = text.size() % 4)
    return std::unexpected(Base64Error{text.size() - rest, Base64ErrorKind::Length});
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::string_view block = text.substr(at, 4);
    if (value_of(block[0]) != kInvalid && value_of(block[1]) != kInvalid && value_of(block[2]) != kInvalid &&
        value_of(block[3]) != kInvalid) {
      decode_symbols(block, out);
      continue;
    }
    // A block with a character outside the alphabet: its trailing "=" are
    // padding, of which a block may hold one or two, and what comes before
    // them must be symbols whose dropped bits are zero.
    std::size_t kept = 4;
    while (kept > 0 && block[kept - 1] == '=') --kept;
    // Fewer than two symbols before the padding (three or four "=") cannot hold a byte; the
    // position is the first "=".
    if (kept < 2) return std::unexpected(Base64Error{at + kept, Base64ErrorKind::Padding});
    for (std::size_t i = 0; i < kept; ++i)
      if (value_of(block[i]) == kInvalid) return std::unexpected(Base64Error{at + i, Base64ErrorKind::Symbol});
    // Two symbols carry 12 bits for one byte, so the last one's low 4 bits are dropped; three
    // carry 18 bits for two bytes, dropping 2. Example: in "YR==", R is 17, whose low bits are
    // set, so Trailing at 1.
    const std::uint8_t dropped_bits = kept == 2 ? 0x0F : 0x03;
    if (kept < 4 && (value_of(block[kept - 1]) & dropped_bits) != 0)
      return std::unexpected(Base64Error{at + kept - 1, Base64ErrorKind::Trailing});
    decode_symbols(block.substr(0, kept), out);
  }
  return out;
}

}  // namespace cv::core
