// The options of Telegraf's SNMP input for chosen objects, as TOML arrays of
// tables under spec.instances.KEY.options of a spec layer.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cv-mib/compile.hpp"

namespace cv::mib {

/// The field and table blocks for the requested names (scalars first, then
/// tables by name), or the names no object has.
std::expected<std::string, UnknownObjects> render_snmp_options(const MibCompilation& compilation,
                                                               const std::vector<std::string>& names,
                                                               std::string_view instance);

/// Appends one field block: header, name, OID (".0" appended for a scalar),
/// is_tag (columns of a display string), conversion, the comment of syntax
/// and units, and an empty line.
void write_snmp_field(std::string& out, std::string_view header, const MibObject& object, bool scalar, bool column);

/// A double-quoted string literal with JSON's escapes, U+007F escaped too:
/// also a TOML basic string.
std::string quote_string(std::string_view text);

/// The text with every control character (U+0000-U+001F, U+007F-U+009F)
/// as a space: for one-line places (table cells, TOML comments).
std::string without_control_characters(std::string_view text);
/// The same without a copy when nothing changes: `text` itself, or the
/// changed text in `scratch`.
std::string_view without_control_characters(std::string_view text, std::string& scratch);

}  // namespace cv::mib
