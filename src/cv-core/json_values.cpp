/*
 * Helpers over Json values: a deep copy with sorted object members, lookups that give null or
 * nullopt for a missing or mistyped member, builders from string maps and lists, and a marker for
 * integers outside both 64-bit ranges. find_member underlies text_member_view, text_member and
 * member_is_true; canonical_json recurses through sorted_object_entries. Wide integers are binary
 * values of one fixed subtype holding the eight bytes of a double, so wide_integer,
 * is_wide_integer and wide_integer_double must agree on that subtype and size.
 */
#include "cv-core/json_values.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cv::core {

Json canonical_json(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(canonical_json(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    // Each member value is made canonical before insertion, so nested objects at any depth come
    // out sorted too.
    for (const auto& [key, member] : sorted_object_entries(value)) out[std::string(key)] = canonical_json(*member);
    return out;
  }
  return value;
}

std::vector<std::pair<std::string_view, const Json*>> sorted_object_entries(const Json& object) {
  std::vector<std::pair<std::string_view, const Json*>> out;
  if (!object.is_object()) return out;
  out.reserve(object.size());
  // The views point into the object's own keys, so the result stays valid only while the object
  // lives unchanged.
  for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(it.key(), &it.value());
  // std::string_view compares with char_traits<char>, i.e. as unsigned bytes.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

Json spec_string_map_to_json(const std::map<std::string, std::string>& map) {
  Json out = Json::object();
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

Json strings_to_json_array(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const auto& t : texts) out.push_back(t);
  return out;
}

const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  // The library's object iterator dereferences to the member value, not to a key-value pair.
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const auto text = text_member_view(object, key);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> text_member_view(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (!member || !member->is_string()) return std::nullopt;
  // The view refers to the stored string, so it lasts only as long as the member does.
  return member->get_ref<const std::string&>();
}

bool member_is_true(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  // Only a boolean true counts; a missing member, a string or a number gives false.
  return member && member->is_boolean() && member->get<bool>();
}

std::vector<std::string> collect_json_texts(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& e : value)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

namespace {
// "W": a subtype no other binary value of the program has.
constexpr std::uint8_t kWideIntegerSubtype = 0x57;
}  // namespace

Json wide_integer(double nearest) {
  std::vector<std::uint8_t> bytes(sizeof nearest);
  // The double's bytes are stored as they lie in memory; wide_integer_double reads them back with
  // the same memcpy.
  std::memcpy(bytes.data(), &nearest, sizeof nearest);
  return Json::binary(std::move(bytes), kWideIntegerSubtype);
}

bool is_wide_integer(const Json& value) {
  if (!value.is_binary()) return false;
  const auto& bytes = value.get_binary();
  // All three checks guard the memcpy in wide_integer_double: a binary value of another subtype or
  // size yields false.
  return bytes.has_subtype() && bytes.subtype() == kWideIntegerSubtype && bytes.size() == sizeof(double);
}

double wide_integer_double(const Json& value) {
  double out = 0;
  // Any value that is not a wide integer leaves out at 0.
  if (is_wide_integer(value)) std::memcpy(&out, value.get_binary().data(), sizeof out);
  return out;
}

}  // namespace cv::core
