// The record of a working copy's base revision and of the change set last
// submitted from it (".corvane/base.json"): its reading and its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

/// Reads base.json text: exactly one value, an object (unknown members
/// ignored) or the array forms [revision, change_set] and [id, number,
/// state]. The error is the reader's, with its line and column.
core::JsonReadResult<BaseInfo> read_base_info(std::string_view text);

/// The base.json text: two-space pretty JSON, members "revision" then
/// "change_set" ("id", "number", "state"); absent values are left out, never
/// null; one final line feed.
std::string base_info_text(const BaseInfo& base);

}  // namespace cv::commands
