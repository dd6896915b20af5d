// Building request paths and short texts of server values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Percent-encodes a text for a query value: A-Z a-z 0-9 * - . _ kept, every
/// other byte as %XX (upper case); a space gives "%20", a plus "%2B".
std::string encode_query_value(std::string_view text);

using QueryPairs = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The path with "?" and the present pairs form-encoded (a space as "+"),
/// joined by "&"; the path alone when no pair is present.
std::string path_with_query(std::string_view path, const QueryPairs& pairs);

/// "r{revision} {hash12}", or the short hash alone without a revision; "-"
/// for a missing hash.
std::string format_revision_hash(const core::Json& value);

}  // namespace cv::commands
