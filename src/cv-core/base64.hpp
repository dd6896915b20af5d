// Base64 of RFC 4648 section 4: the standard alphabet with "=" padding.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace cv::core {

/// The standard base64 text of the bytes, padded, without line breaks.
std::string base64_encode(std::string_view bytes);

/// Why a base64 text was refused.
enum class Base64ErrorKind {
  Length,    // "invalid length": not a whole number of 4-character blocks
  Symbol,    // "invalid symbol": a character outside the alphabet
  Trailing,  // "non-zero trailing bits": bits the padding drops are set
  Padding,   // "invalid padding length": one or three characters of a block padded, or all four
};

struct Base64Error {
  /// The byte offset of the fault in the text: for Length the longest
  /// length that would be whole blocks, for Padding the first "=" of the
  /// block, for Trailing the character that holds the set bits.
  std::size_t position = 0;
  Base64ErrorKind kind = Base64ErrorKind::Length;

  /// "{kind} at {position}", e.g. "invalid symbol at 3".
  std::string text() const;
  bool operator==(const Base64Error&) const = default;
};

/// "invalid length", "invalid symbol", "non-zero trailing bits" or
/// "invalid padding length".
std::string_view base64_error_kind_text(Base64ErrorKind kind);

/// The bytes of a standard base64 text. Strict: no white space, no missing
/// padding, no set trailing bits. A padded block may be followed by further
/// blocks, so that concatenated encodings decode to the concatenated bytes.
std::expected<std::string, Base64Error> base64_decode(std::string_view text);

}  // namespace cv::core
