/*
 * Removes nulls from value trees and checks that a document can be written as a TOML table.
 * convert_value_tree and prune_value_array call each other, so nested arrays and objects are
 * pruned at every level. json_to_toml_value first requires an object, then prunes it, then walks
 * the pruned tree with out_of_range_integer and reports the first integer TOML cannot hold, in
 * iteration order.
 */
#include "cv-spec/value_tree.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "cv-core/json_values.hpp"

namespace cv::spec {

core::Json convert_value_tree(core::Json value) {
  if (value.is_array()) {
    // The array is moved out of the value, pruned, and stored back in the same place.
    auto& elements = value.get_ref<core::Json::array_t&>();
    elements = prune_value_array(std::move(elements));
  } else if (value.is_object()) {
    auto& members = value.get_ref<core::Json::object_t&>();
    // The iterator is advanced by hand because erase returns the next member; a plain loop
    // increment after erase would use an invalidated iterator.
    for (auto it = members.begin(); it != members.end();) {
      // A member that only becomes empty stays: {"x": {"k": null}} gives {"x": {}}.
      if (it->second.is_null()) {
        it = members.erase(it);
      } else {
        it->second = convert_value_tree(std::move(it->second));
        ++it;
      }
    }
  }
  return value;
}

core::Json::array_t prune_value_array(core::Json::array_t elements) {
  core::Json::array_t out;
  out.reserve(elements.size());
  for (core::Json& element : elements) {
    if (element.is_null()) continue;
    // begin() on an object points at its first member's value. Only a one-member object qualifies,
    // so {"k": null, "j": null} falls through to convert_value_tree and becomes {}.
    if (element.is_object() && element.size() == 1 && element.begin()->is_null()) {
      *element.begin() = core::Json::object();
      out.push_back(std::move(element));
    } else {
      // Nested arrays reach prune_value_array again through here, so [[{"k": null}]] gives [[{"k":
      // {}}]].
      out.push_back(convert_value_tree(std::move(element)));
    }
  }
  return out;
}

namespace {

// Why the tree holds an integer TOML cannot: above int64 in uint64, or
// beyond both 64-bit ranges (a reader's wide integer); empty when none.
std::string_view out_of_range_integer(const core::Json& value) {
  // For example, 9223372036854775808 is held as unsigned and is one above the int64 maximum.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return "u64 value was too large";
  if (core::is_wide_integer(value))
    return core::wide_integer_double(value) < 0 ? "integer below the signed 64-bit range"
                                                : "integer above the signed 64-bit range";
  // Iterating an object yields its member values, so keys are never inspected.
  if (value.is_array() || value.is_object())
    for (const auto& element : value)
      if (const std::string_view why = out_of_range_integer(element); !why.empty()) return why;
  return {};
}

}  // namespace

std::expected<core::Json, std::string> json_to_toml_value(core::Json document) {
  // The check runs before pruning, so a top-level null is reported with its type name rather than
  // returned.
  if (!document.is_object()) return std::unexpected(fmt::format("invalid type: {}, expected a table", document.type_name()));
  document = convert_value_tree(std::move(document));
  if (const std::string_view why = out_of_range_integer(document); !why.empty()) return std::unexpected(std::string(why));
  return document;
}

}  // namespace cv::spec
