// The one JSON text writer of the program: fixed layout and number text, so
// that every output is byte-for-byte stable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cv-core/json_alloc.hpp"

namespace cv::core {

/// Byte order of keys, as std::less on strings gives it. Most keys differ
/// within their first bytes, which are compared here in line; the library
/// call that a string comparison makes costs more than the comparison
/// itself for keys this short.
struct JsonKeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    constexpr std::size_t kInline = 8;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const std::size_t m = n < kInline ? n : kInline;
    for (std::size_t i = 0; i < m; ++i)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    if (n <= kInline) return a.size() < b.size();
    return a.substr(kInline) < b.substr(kInline);
  }
};

/// The map of a JSON object: std::map, ordered by JsonKeyLess.
template <class Key, class Value, class /*library's comparator*/, class Allocator>
using JsonObjectMap = std::map<Key, Value, JsonKeyLess, Allocator>;

/// The program's JSON value: nlohmann's, with its nodes from the JSON node
/// pool.
using Json = nlohmann::basic_json<JsonObjectMap, std::vector, std::string, bool, std::int64_t, std::uint64_t, double,
                                  JsonAllocator>;

}  // namespace cv::core

/// Values are torn down depth first, as plain destructors would, down to a
/// bounded depth and iteratively below it (json_destroy.cpp): the library's
/// own teardown first moves every value of a tree onto a stack of its own,
/// which costs twice as much for the long lists the pager joins.
namespace cv::core::json_detail {
/// The teardown of an array, object or binary value (json_destroy.cpp):
/// `container` is its array_t, object_t or binary_t.
void destroy_container(void* container, nlohmann::detail::value_t type);
}  // namespace cv::core::json_detail

/// In line for the leaves, which are most values: nothing to do, or one
/// string to free.
template <>
inline void cv::core::Json::json_value::destroy(nlohmann::detail::value_t t) {
  using nlohmann::detail::value_t;
  if (t == value_t::string) {
    using Allocator = cv::core::JsonAllocator<std::string>;
    Allocator alloc;
    std::allocator_traits<Allocator>::destroy(alloc, string);
    std::allocator_traits<Allocator>::deallocate(alloc, string, 1);
    return;
  }
  if (t == value_t::array) cv::core::json_detail::destroy_container(array, t);
  else if (t == value_t::object) cv::core::json_detail::destroy_container(object, t);
  else if (t == value_t::binary) cv::core::json_detail::destroy_container(binary, t);
}

namespace cv::core {

/// How strings are written: with the escapes JSON requires (`plain`), or
/// with every character that the one rule for outside texts escapes
/// (core::shown_text: C1 and the other controls, bidi and other format
/// characters, default-ignorable characters, line and paragraph separators,
/// private-use and unassigned code points) written as a \u escape too
/// (`shown`): the same JSON value, and nothing in its text that a terminal
/// acts on or hides. JSON output for people is written the second way.
enum class JsonStrings : std::uint8_t { plain, shown };

/// Pretty form: two-space indent, ": " after keys, keys in byte order, no
/// final newline.
std::string json_pretty(const Json& value, JsonStrings strings = JsonStrings::plain);
/// Compact form: no white space at all.
std::string json_compact(const Json& value, JsonStrings strings = JsonStrings::plain);

/// Appends a JSON string literal. Invalid UTF-8 is written as U+FFFD, never
/// an abort.
void append_json_string(std::string& out, std::string_view text, JsonStrings strings = JsonStrings::plain);

/// Shortest round-trip text of a double: "0.0", positional from 1e-5 up to
/// below 1e16 with ".0" on whole values, else "1e16" / "1.5e-7" style.
std::string float_text(double value);
/// Shortest round-trip text in positional notation only ("1e21" gives a 1,
/// twenty-one zeros and ".0").
std::string float_text_positional(double value);

/// Decodes UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace cv::core
