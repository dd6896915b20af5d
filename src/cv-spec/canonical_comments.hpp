// The "#" comments of a spec file's source, attached to key paths so that the
// canonical writer puts each back next to its key wherever the canonical
// order and layout move it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/toml.hpp"

namespace cv::spec {

/// Keys from the document root; an element of an array of tables adds its
/// decimal index after the array's key.
using KeyPath = std::vector<std::string>;

/// Paths in order segment by segment, each in byte order; lookups take any
/// run of segments, so the writer looks up its path without copying it.
struct KeyPathLess {
  using is_transparent = void;
  bool operator()(std::span<const std::string> a, std::span<const std::string> b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
};

struct SourceComments {
  /// Comment lines on their own lines before a key or table header.
  std::map<KeyPath, std::vector<std::string>, KeyPathLess> leading;
  /// The comment at the end of a key/value line.
  std::map<KeyPath, std::string, KeyPathLess> inline_comments;
  /// Comment lines after the document's last entry.
  std::vector<std::string> trailing;
  bool operator==(const SourceComments&) const = default;
};

/// The comments of a source text; none when the text is no TOML.
SourceComments collect_source_comments(std::string_view text);
/// The same, from the text's parse.
SourceComments collect_source_comments(const core::toml::Document& doc);

/// Walks one table of the parse, path being the table's own.
void walk_source_table(const core::toml::Table& table, KeyPath& path, SourceComments& comments);

/// The next comment line of a decoration text from pos (trimmed, starting
/// with "#"), advancing pos; none at the end.
std::optional<std::string_view> next_comment_line(std::string_view text, std::size_t& pos);

}  // namespace cv::spec
