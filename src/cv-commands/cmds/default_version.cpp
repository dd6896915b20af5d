/*
 * Picks the default version from a server summary grouped by version. most_common_version_of walks
 * "groups", turns each into a row with version_count_row (skipping any without a non-empty text
 * version), and folds the rows with most_common_version. The fold keeps the higher count, and on a
 * tie the greater version string.
 */
#include "cv-commands/cmds/default_version.hpp"

#include <utility>

#include "cv-commands/output/cells.hpp"

namespace cv::commands {

using core::Json;

std::optional<VersionCount> version_count_row(const Json& group) {
  // A group with no "key" or no "version" yields a non-string here and is skipped.
  const Json& version = member(member(group, "key"), "version");
  if (!version.is_string() || version.get_ref<const std::string&>().empty()) return std::nullopt;
  // A count that is not an integer becomes 0; for example, 1.5 gives 0.
  return VersionCount{int64_or_zero(member(group, "count")), version.get<std::string>()};
}

VersionCount most_common_version(VersionCount best, VersionCount next) {
  // Versions compare as plain strings, so "1.9" beats "1.10". With 5 each, "1.30.0" beats
  // "1.29.4".
  const bool best_greater =
      best.count > next.count || (best.count == next.count && best.version > next.version);
  return best_greater ? std::move(best) : std::move(next);
}

std::optional<std::string> most_common_version_of(const Json& summary) {
  std::optional<VersionCount> best;
  const Json& groups = member(summary, "groups");
  if (!groups.is_array()) return std::nullopt;
  for (const auto& g : groups) {
    auto row = version_count_row(g);
    if (!row) continue;
    // The first usable row seeds best; each later row is folded in.
    best = best ? most_common_version(std::move(*best), std::move(*row)) : std::move(*row);
  }
  if (!best) return std::nullopt;
  return best->version;
}

}  // namespace cv::commands
