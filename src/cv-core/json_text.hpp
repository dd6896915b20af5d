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

/// The program's JSON value: nlohmann's, with its nodes from the JSON node
/// pool.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, double,
                                  JsonAllocator>;

}  // namespace cv::core

/// Values are torn down depth first, as plain destructors would, down to a
/// bounded depth and iteratively below it (json_destroy.cpp): the library's
/// own teardown first moves every value of a tree onto a stack of its own,
/// which costs twice as much for the long lists the pager joins.
template <>
void cv::core::Json::json_value::destroy(nlohmann::detail::value_t t);

namespace cv::core {

/// Pretty form: two-space indent, ": " after keys, keys in byte order, no
/// final newline.
std::string json_pretty(const Json& value);
/// Compact form: no white space at all.
std::string json_compact(const Json& value);

/// Appends a JSON string literal. Invalid UTF-8 is written as U+FFFD, never
/// an abort.
void append_json_string(std::string& out, std::string_view text);

/// Shortest round-trip text of a double: "0.0", positional from 1e-5 up to
/// below 1e16 with ".0" on whole values, else "1e16" / "1.5e-7" style.
std::string float_text(double value);
/// Shortest round-trip text in positional notation only ("1e21" gives a 1,
/// twenty-one zeros and ".0").
std::string float_text_positional(double value);

/// Decodes UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace cv::core
