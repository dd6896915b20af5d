// Values of the Logstash configuration language as the parser yields them,
// with quoted texts kept as written (escapes unresolved).
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace cv::lscl {

/// A quoted string: every character between the quotes, unchanged.
struct LsclString {
  std::string text;
  char quote = '"';  // '"' or '\''
  bool operator==(const LsclString&) const = default;
};
struct LsclBareword {
  std::string text;
  bool operator==(const LsclBareword&) const = default;
};
/// A number exactly as written (sign, leading zeros, trailing point kept).
struct LsclNumber {
  std::string text;
  bool operator==(const LsclNumber&) const = default;
};

struct LsclValue;
struct LsclAttribute;
struct LsclHashEntry;

struct LsclPlugin {
  std::string name;
  std::vector<LsclAttribute> attributes;  // in written order, repeats kept
  std::size_t position = 0;               // byte offset of the name
  bool operator==(const LsclPlugin&) const;
};

using LsclArray = std::vector<LsclValue>;
using LsclHash = std::vector<LsclHashEntry>;  // in written order

struct LsclValue : std::variant<LsclPlugin, LsclBareword, LsclString, LsclNumber, LsclArray, LsclHash> {
  using variant::variant;
};

struct LsclAttribute {
  std::string name;  // a quoted name without its quotes, nothing unescaped
  LsclValue value;
  std::size_t position = 0;
  bool operator==(const LsclAttribute&) const;
};

struct LsclHashKey : std::variant<LsclNumber, LsclBareword, LsclString> {
  using variant::variant;
};

struct LsclHashEntry {
  LsclHashKey key;
  LsclValue value;
  bool operator==(const LsclHashEntry&) const;
};

/// With `escapes` on, each backslash pair \" \' \\ \n \r \t \0 becomes its
/// character; a backslash before anything else, or at the end, stays as it
/// is. With `escapes` off the text is returned unchanged.
std::string unescape_lscl_string(std::string_view text, bool escapes);

}  // namespace cv::lscl
