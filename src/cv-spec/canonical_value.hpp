// The canonical TOML text of one value, as written after "=" in a canonical
// spec file. The canonical document writer builds on the same rules.
#pragma once

#include <string>
#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::spec {

/// null as "", booleans, integers, floats in positional form with ".0" on
/// whole values, strings as basic or multi-line literal strings, arrays on
/// one line, tables inline ("{ k = v }", reference tables in their fixed key
/// order, "{}" when empty).
std::string write_canonical_value(const core::Json& value);

/// A basic string: escapes for control characters, quote and backslash.
std::string write_basic_string(std::string_view text);
/// A basic string, or a multi-line literal string for a text with a line
/// feed that a literal string can hold.
std::string write_string_value(std::string_view text);
/// A bare key when it is [A-Za-z0-9_-]+, else a basic string.
std::string format_toml_key(std::string_view key);

}  // namespace cv::spec
