// The value trees the importers carry over from an agent's configuration
// into spec layers hold nulls (a YAML key with no value, a list item that
// is only a key); TOML has none, so the trees are pruned before writing.
#pragma once

#include <expected>
#include <string>

#include "cv-core/json_text.hpp"

namespace cv::spec {

/// The tree without its nulls: an array through prune_value_array, an
/// object without its null members and with every other member converted,
/// anything else unchanged (a null at the top stays null). No depth limit of
/// its own: the readers of the trees bound their nesting.
core::Json convert_value_tree(core::Json value);

/// The elements less the nulls; an element that is an object with one member
/// whose value is null becomes that key with an empty table (a YAML list item
/// "- add_cloud_metadata:" names a step with no settings); every other
/// element goes through convert_value_tree.
core::Json::array_t prune_value_array(core::Json::array_t elements);

/// A document as a TOML table: an object, pruned by convert_value_tree,
/// whose integers all fit 64 signed bits. Otherwise the reason: "invalid
/// type: {}, expected a table" for a document that is not an object, "u64
/// value was too large" for an integer above 9223372036854775807 held in 64
/// bits, "integer above the signed 64-bit range" or "integer below the
/// signed 64-bit range" for a wide integer (core::wide_integer).
std::expected<core::Json, std::string> json_to_toml_value(core::Json document);

}  // namespace cv::spec
