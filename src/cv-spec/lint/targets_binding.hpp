// Template parameters bound to a target set: a `with` value such as
// { targets = "edge-routers", where = { site = "fra1" }, format = "{address}:161" }
// and the format text that turns each member into the parameter's text.
// Only the form is judged here; nothing looks up the named target set.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// One entry of `where`: the attribute and the text it must equal, or the
/// label key whose value it must equal.
struct WhereClause {
  std::string attribute;
  bool from_label = false;
  std::string text;
  bool operator==(const WhereClause&) const = default;
};

/// A piece of a format: literal text (escapes resolved) or a field name.
struct FormatPiece {
  std::string text;
  bool is_field = false;
  bool operator==(const FormatPiece&) const = default;
};

struct TargetsBinding {
  std::string targets;
  std::vector<WhereClause> where;   // in byte order of the attributes
  std::vector<FormatPiece> format;  // at least one field
  bool operator==(const TargetsBinding&) const = default;
};

/// The label key of a value written { label = "<key>" } (one entry, a
/// string), else nothing.
const std::string* label_reference(const SpecValue& value);

/// Nothing when the value is no binding (not a table, or no "targets" key),
/// the binding, or the message of the first problem.
std::expected<std::optional<TargetsBinding>, std::string> read_targets_binding(const SpecValue& value);

/// The pieces of a format text ("{{" and "}}" stand for braces, "{name}" is
/// a field), or the message of the first problem.
std::expected<std::vector<FormatPiece>, std::string> check_format_string(std::string_view format);

}  // namespace cv::spec
