// Small operations on JSON values: canonical member order and the builders
// of string maps and lists.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::core {

/// A deep copy with the members of every object in ascending byte order of
/// the keys; arrays keep their order, numbers their form.
Json canonical_json(const Json& value);

/// The members of an object, ascending by key (byte order); refers to the
/// object's keys and values, copies nothing. Empty for anything else.
std::vector<std::pair<std::string_view, const Json*>> sorted_object_entries(const Json& object);

/// A JSON object with one string member per entry.
Json spec_string_map_to_json(const std::map<std::string, std::string>& map);
/// A JSON array of strings in list order.
Json strings_to_json_array(const std::vector<std::string>& texts);
/// The string elements of an array, in order; other elements and any value
/// that is not an array give nothing.
std::vector<std::string> collect_json_texts(const Json& value);

/// The member of an object, or null when the value is no object or has no
/// such member.
const Json* find_member(const Json& object, std::string_view key);
/// The member's text when the value is an object whose member is a string.
std::optional<std::string> text_member(const Json& object, std::string_view key);
/// The same as a view into the value, for a text that may be long.
std::optional<std::string_view> text_member_view(const Json& object, std::string_view key);
/// Whether the member is the JSON value true (a text "true" is not).
bool member_is_true(const Json& object, std::string_view key);

/// An integer beyond both 64-bit ranges (below int64's least, above
/// uint64's greatest) as the readers keep it when asked to
/// (JsonReadOptions::mark_wide_integers, YamlOptions::mark_wide_integers):
/// a value of its own kind (a binary value of a subtype of ours), no number,
/// carrying its nearest double. A double would pass for a float where the
/// source wrote an integer no 64-bit field holds; the importers refuse it.
Json wide_integer(double nearest);
bool is_wide_integer(const Json& value);
/// The nearest double of a wide integer; 0 for any other value.
double wide_integer_double(const Json& value);

}  // namespace cv::core
