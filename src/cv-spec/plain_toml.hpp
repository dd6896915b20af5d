// A plain TOML text of a value tree, for documents that have no canonical
// form (a layer the spec check refuses) and for texts other programs read:
// keys in ascending byte order, scalars and arrays first, then each nested
// table (and each table of an array of tables) under its own header.
#pragma once

#include <expected>
#include <string>

#include "cv-core/json_text.hpp"

namespace cv::spec {

/// The table as a TOML document, or why it has no TOML form: a null, an
/// integer above the signed 64-bit range, or a text or key that is not
/// UTF-8. Run json_to_toml_value first to prune nulls.
std::expected<std::string, std::string> write_plain_toml(const core::Json& table);

}  // namespace cv::spec
