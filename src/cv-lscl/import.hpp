// `import logstash`: a pipeline file, or a directory of them (one
// pipeline), into one layer per file. Plugins become instances
// "{section}.{plugin}.{id}" with unique ids across the whole import; the
// conditions around a plugin become its "when" option and a filter's place
// in the pipeline its "order".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::lscl {

/// Shared by every file of one import.
struct LogstashIdRegistry {
  std::set<std::string, std::less<>> used_ids;
  std::uint64_t filter_count = 0;
  /// Per base id, the first suffix not yet known to be taken: ids are only
  /// ever added, so the search for a free "{base}-{n}" resumes there
  /// instead of trying 2, 3, ... again for every plugin.
  std::map<std::string, std::uint64_t, std::less<>> next_suffix;
};

/// One condition that holds at a plugin: a clause's condition as written,
/// negated for an earlier clause of the same branch.
struct LogstashCondition {
  std::string text;
  bool negated = false;
};

/// The layers of PATH (already joined to the current directory), one per
/// file in name order; layers whose paths collide are made unique. A file
/// of a directory that holds no plugin at all (only comments, blank lines
/// or empty sections) is passed over with the warning "{file}: no plugins;
/// passed over" under the first layer; a directory of only such files is
/// the error "{PATH}: no plugins".
core::Result<std::vector<spec::ImportedLayer>> import_logstash(const std::filesystem::path& path,
                                                               const spec::ImportOptions& options, bool escapes);

/// One pipeline text as a layer; a text that yields no instance is the
/// error "{source}: no plugins".
core::Result<spec::ImportedLayer> convert_logstash_file(LogstashIdRegistry& registry, std::string_view source,
                                                        std::string_view text, const spec::ImportOptions& options,
                                                        bool escapes);

/// The "when" text: a lone condition as written, else each "({})" or
/// "!({})" joined with " and ".
std::string join_conditions(const std::vector<LogstashCondition>& conditions);

}  // namespace cv::lscl
