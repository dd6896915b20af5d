// The working-copy store: finding a working copy from a directory, its
// record of the base revision and of the last change set submitted from it
// (".corvane/base.json"), and the path filters of validation output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_read.hpp"

namespace cv::commands {

/// The change set last submitted from a working copy.
struct ChangeSetRef {
  std::string id;
  std::int64_t number = 0;  // shown as CS-{number}
  std::optional<std::string> state;

  bool operator==(const ChangeSetRef&) const = default;
};

/// The content of base.json.
struct BaseInfo {
  std::int64_t revision = 0;
  std::optional<ChangeSetRef> change_set;

  bool operator==(const BaseInfo&) const = default;
};

/// A working copy: the directory that holds ".corvane", exactly as the
/// search reached it (not made absolute, not resolved), and its record.
struct WorkingCopy {
  std::filesystem::path root;
  BaseInfo base;
};

/// Reads base.json text: exactly one value, an object (unknown members
/// ignored) or the array forms [revision, change_set] and [id, number,
/// state]. The error is the reader's, with its line and column.
core::JsonReadResult<BaseInfo> read_base_info(std::string_view text);

/// The base.json text: two-space pretty JSON, members "revision" then
/// "change_set" ("id", "number", "state"); absent values are left out, never
/// null; one final line feed.
std::string base_info_text(const BaseInfo& base);

/// The nearest directory, from `dir` up through its lexical parents, that
/// holds ".corvane/base.json" as a file; nothing when there is none. A
/// base.json that cannot be read or parsed ends the search with its error
/// ("reading {}: " and the reader's message for a parse failure).
core::Result<std::optional<WorkingCopy>> find_working_copy(const std::filesystem::path& dir);

/// find_working_copy, with "not in a working copy (run `corvctl spec pull`
/// first)" when there is none.
core::Result<WorkingCopy> require_working_copy(const std::filesystem::path& dir);

/// Writes the working copy's base.json (creating ".corvane").
core::Status write_base_info(const WorkingCopy& wc);

/// True when the path passes the path filters of validation output: no
/// filters, an empty filter, a filter equal to the path, or a filter that
/// (without its trailing "/") names a directory above the path.
bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters);

}  // namespace cv::commands
