// The strict JSON reader: one value straight into a Json, with the error
// texts and positions users see ("trailing characters at line 1 column 3").
//
// Numbers: integers that fit go to int64 (negative) or uint64 (otherwise),
// "-0" to integer 0; a fraction, an exponent or a larger integer gives a
// double read exactly (a larger integer may be kept as a wide integer,
// JsonReadOptions). Duplicate object keys: the later value wins.
// Nesting deeper than 128 arrays or objects is refused ("recursion limit
// exceeded").
//
// JsonReader is also the cursor on which typed readers are built: it lets a
// caller walk objects and arrays member by member and report errors at the
// reader's own positions.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::core {

struct JsonReadError {
  std::string message;      // "expected value", "trailing characters", ...
  std::size_t line = 0;     // 1-based
  std::size_t column = 0;   // 1-based byte column; at the end of the text, the last line's length
  std::size_t offset = 0;   // byte offset of the offending byte (the text's length at its end)

  /// "{message} at line {line} column {column}".
  std::string text() const;
};

template <class T>
using JsonReadResult = std::expected<T, JsonReadError>;

/// Exactly one value; only space, tab, line feed and carriage return may
/// follow it.
JsonReadResult<Json> read_json(std::string_view text);

/// read_json with the error as an Error whose message is the error's text().
Result<Json> parse_json(std::string_view text);

/// How a JsonReader differs from read_json's rules.
struct JsonReadOptions {
  /// The deepest nesting read; one level more is refused.
  int depth_limit = 128;
  /// "-0" reads as the float -0.0 rather than the integer 0.
  bool negative_zero_float = false;
  /// An integer (no fraction, no exponent) beyond both 64-bit ranges reads
  /// as a wide_integer (json_values.hpp) rather than its nearest double.
  bool mark_wide_integers = false;
};

/// read_json with a reader's options.
JsonReadResult<Json> read_json(std::string_view text, const JsonReadOptions& options);

/// A cursor over one JSON text.
class JsonReader {
 public:
  /// The deepest nesting read; one level more is refused.
  static constexpr int kDepthLimit = 128;

  explicit JsonReader(std::string_view text, JsonReadOptions options = {});

  /// Skips white space; the next byte without consuming it, or nothing at
  /// the end of the text.
  std::optional<unsigned char> peek();
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  /// An error placed at the last byte consumed.
  JsonReadError error(std::string message) const;
  /// An error placed at the next byte (the end of the text when none).
  JsonReadError peek_error(std::string message) const;

  /// One whole value (after white space) into out.
  JsonReadResult<void> value(Json& out);
  /// One whole value passed over as serde_json ignores one: its syntax is
  /// checked, not its depth, number ranges, surrogate pairs or UTF-8.
  JsonReadResult<void> skip();
  /// A string whose opening quote peek() returned (consumes it).
  JsonReadResult<void> string(std::string& out);
  /// A literal null, true or false whose first letter peek() returned.
  JsonReadResult<void> ident(std::string_view word);

  /// Entering an array or object whose bracket peek() returned: counts the
  /// depth (refusing a level beyond the limit) and consumes the bracket.
  JsonReadResult<void> enter();
  void leave() { ++depth_left_; }

  /// Inside an array: true when another element follows (positioned at it),
  /// false at "]" (not consumed). `first` is cleared by the call.
  JsonReadResult<bool> next_element(bool& first);
  /// Inside an object: true with the key read when another member follows,
  /// false at "}" (not consumed).
  JsonReadResult<bool> next_key(bool& first, std::string& key);
  /// The ":" after a key.
  JsonReadResult<void> colon();
  /// After the last element a typed reader wants: "]" (consumed), else the
  /// error for what follows.
  JsonReadResult<void> end_array();
  /// After the last member: "}" (consumed), else the error.
  JsonReadResult<void> end_object();
  /// Nothing but white space may follow.
  JsonReadResult<void> finish();

 private:
  friend class JsonDomParser;
  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_left_ = kDepthLimit + 1;
  bool negative_zero_float_ = false;
  bool mark_wide_integers_ = false;
};

}  // namespace cv::core
