// Cell texts: how one JSON value of a server answer shows in a table cell or
// a field value. Never fails: a missing or odd value shows as "-".
//
// Text and table output show the texts of answers by the one rule for texts
// the program did not write itself (core::shown_text: control, bidi and
// invisible characters as escapes): here for every cell text, in the table
// printer for every cell, in field blocks for every value, and by the views
// for the texts they place in lines of their own. JSON output shows the
// answer as it came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::commands {

using core::Json;

/// null "-", booleans "yes"/"no", numbers as the JSON writer prints them,
/// strings themselves ("" gives "-"), arrays joined by ",", objects by their
/// string "display_name" or as key=value pairs joined by ","; strings and
/// keys shown by core::shown_text.
std::string cell_text(const Json& value);

/// "{key}={cell_text(value)}" per member, in key order.
std::vector<std::string> object_entry_texts(const Json& object);

/// Resolves an RFC 6901 pointer ("" is the whole value). Never throws:
/// a malformed pointer, a missing member or a bad index give nullptr.
const Json* json_pointer_find(const Json& root, std::string_view pointer);

/// The value a column key selects: a pointer when the key begins with "/",
/// else the member of that name (nullptr when item is not an object).
const Json* find_key(const Json& item, std::string_view key);

/// The member, or a shared null when missing or when item is no object.
const Json& member(const Json& item, std::string_view key);

/// cell_text of what the key selects; "-" when nothing is found.
std::string cell_at(const Json& item, std::string_view key);

/// True for a key ending in "_url": its value shows as core::shown_url
/// makes it, without the password, in tables and field blocks alike.
bool is_url_key(std::string_view key);

/// cell_at, shortened to whole seconds in UTC: a text of 20 bytes or more
/// with "T" at index 10 gives "YYYY-MM-DDTHH:MM:SSZ", converted to UTC when
/// it carries a numeric offset; every other text unchanged.
std::string cell_time(const Json& item, std::string_view key);
std::string shorten_timestamp(std::string_view text);

/// The compact JSON text of a value as text output shows it: JSON escapes
/// control characters but no bidi or invisible one, so core::shown_text
/// applies too.
std::string compact_text(const Json& value);
/// compact_text of the member ("null" when missing).
std::string compact_at(const Json& item, std::string_view key);

/// The member's string, or the empty text when it is no string.
std::string text_at(const Json& item, std::string_view key);
/// text_at as text output shows it, in a line of a view's own
/// (core::shown_text).
std::string shown_at(const Json& item, std::string_view key);
/// The member's string, or nullptr when it is no string.
const std::string* string_at(const Json& item, std::string_view key);

/// The value as a signed 64-bit integer when it is a JSON integer that fits.
std::optional<std::int64_t> as_int64(const Json& value);
/// as_int64, else 0.
std::int64_t int64_or_zero(const Json& value);

}  // namespace cv::commands
