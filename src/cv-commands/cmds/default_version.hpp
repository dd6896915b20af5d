// The default version of an agent kind: the most common one among the
// agents the server summarises by version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cv-core/json_text.hpp"

namespace cv::commands {

struct VersionCount {
  std::int64_t count = 0;
  std::string version;
  bool operator==(const VersionCount&) const = default;
};

/// A row of a version group: "key"."version" when a non-empty text, with
/// "count" as a signed integer (0 when missing or not one).
std::optional<VersionCount> version_count_row(const core::Json& group);
/// The better of two rows: the higher count, then the greater version;
/// the next row wins unless the best is strictly greater.
VersionCount most_common_version(VersionCount best, VersionCount next);
/// The most common version of an agents summary grouped by version.
std::optional<std::string> most_common_version_of(const core::Json& summary);

}  // namespace cv::commands
