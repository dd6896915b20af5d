/*
 * Turns JSON values from server answers into cell texts and finds the values that column keys
 * select. append_cell is the recursive core: cell_text wraps it, and object_entry_texts calls it
 * per member while the object case calls object_entry_texts, so nested values flatten into comma
 * and key=value lists. Lookups return pointers into the caller's value, or the shared static null,
 * so results last only as long as the input. shorten_timestamp parses RFC 3339 to print whole UTC
 * seconds and falls back to a byte cut.
 */
#include "cv-commands/output/cells.hpp"

#include <fmt/format.h>

#include <limits>

#include "cv-core/json_values.hpp"
#include "cv-core/rfc3339.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {
namespace {

// A function-local static lets member return a reference for a missing key. It is built once, on
// first use.
const Json& null_json() {
  static const Json null;
  return null;
}

// A text of the answer in a cell: shown by the one rule, without a
// copy when it holds none.
void append_shown(std::string& out, std::string_view text) {
  std::string scratch;
  out += core::shown_text(text, scratch);
}

void append_cell(std::string& out, const Json& value);

void append_cell(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += '-';
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "yes" : "no";
      return;
    case Json::value_t::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += fmt::format("{}", value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      // Floats go through core::float_text; for example 1e2 prints as "100.0" and 1e16 as "1e16".
      out += core::float_text(value.get<double>());
      return;
    case Json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      // An empty string shows "-", the same as null.
      if (s.empty())
        out += '-';
      else
        append_shown(out, s);
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += '-';
        return;
      }
      bool first = true;
      // Elements are joined by "," with no escaping, and nested arrays flatten: [[1,2],[]] gives
      // "1,2,-".
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_cell(out, element);
      }
      return;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += '-';
        return;
      }
      auto it = value.find("display_name");
      // display_name is used only when it is a string. An empty one yields an empty cell, not "-".
      if (it != value.end() && it->is_string()) {
        append_shown(out, it->get_ref<const std::string&>());
        return;
      }
      // Otherwise the members are listed in the object's key order, for example {"b":true,"a":1}
      // gives "a=1,b=yes".
      out += core::join_strings(object_entry_texts(value), ",");
      return;
    }
    // Any other value type shows "-".
    default:
      out += '-';
      return;
  }
}

// Whole seconds in UTC of an RFC 3339 date-time, or nothing when the text
// is not one or its UTC form leaves the four-digit years.
std::optional<std::string> utc_form(std::string_view t) {
  auto parsed = core::parse_rfc3339(t);
  // These bounds keep the output to four-digit years. Text outside them falls back to the byte cut
  // in shorten_timestamp.
  constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  if (!parsed || parsed->unix_seconds < kFirst || parsed->unix_seconds > kLast) return std::nullopt;
  return core::format_rfc3339_utc(parsed->unix_seconds, 0);
}

}  // namespace

std::string cell_text(const Json& value) {
  std::string out;
  append_cell(out, value);
  return out;
}

std::vector<std::string> object_entry_texts(const Json& object) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items()) {
    std::string text = core::shown_text(key);
    text += '=';
    append_cell(text, value);
    out.push_back(std::move(text));
  }
  return out;
}

const Json* json_pointer_find(const Json& root, std::string_view pointer) {
  // The empty pointer selects the whole value.
  if (pointer.empty()) return &root;
  if (pointer.front() != '/') return nullptr;
  const Json* current = &root;
  std::size_t pos = 1;
  while (true) {
    std::size_t end = pointer.find('/', pos);
    // A segment runs to the next '/' or to the end, so "/" yields one empty segment, which selects
    // the key "".
    std::string_view raw = pointer.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    std::string segment;
    segment.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '~') {
        segment += raw[i];
        continue;
      }
      // Escapes are decoded after splitting, so "~1" adds a '/' to the key instead of ending the
      // segment. A trailing '~' or '~' followed by any other character gives nullptr.
      if (i + 1 >= raw.size()) return nullptr;
      if (raw[i + 1] == '0')
        segment += '~';
      else if (raw[i + 1] == '1')
        segment += '/';
      else
        return nullptr;
      ++i;
    }
    if (current->is_object()) {
      auto it = current->find(segment);
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      // Indices have no leading zero and at most 19 digits, so index*10+digit cannot overflow 64
      // bits. "-" fails the digit check.
      if (segment.empty() || segment.size() > 19 || (segment.size() > 1 && segment[0] == '0')) return nullptr;
      std::uint64_t index = 0;
      for (char c : segment) {
        if (!core::is_ascii_digit(c)) return nullptr;
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
      }
      // The index must be below the array's size.
      if (index >= current->size()) return nullptr;
      current = &(*current)[static_cast<std::size_t>(index)];
    } else {
      // A scalar, including null, has no children, so "/version/count" fails when version is null.
      return nullptr;
    }
    if (end == std::string_view::npos) return current;
    pos = end + 1;
  }
}

const Json* find_key(const Json& item, std::string_view key) {
  // A key that begins with '/' is always read as a pointer. A member named "/x" is reached as
  // "/~1x".
  if (!key.empty() && key.front() == '/') return json_pointer_find(item, key);
  return core::find_member(item, key);
}

const Json& member(const Json& item, std::string_view key) {
  const Json* found = core::find_member(item, key);
  return found ? *found : null_json();
}

std::string cell_at(const Json& item, std::string_view key) {
  const Json* found = find_key(item, key);
  // Nothing found shows "-", the same as a null value.
  return found ? cell_text(*found) : std::string("-");
}

bool is_url_key(std::string_view key) { return key.size() >= 4 && key.ends_with("_url"); }

std::string shorten_timestamp(std::string_view t) {
  // Text shorter than 20 bytes or without 'T' at index 10 is left alone; for example
  // "2024-05-01T12:34:56" has only 19 bytes.
  if (t.size() < 20 || t[10] != 'T') return std::string(t);
  if (auto utc = utc_form(t)) return *utc;
  // Not a date-time we can read: keep whole seconds as written, but never cut
  // a character in two.
  if (!core::utf8_is_boundary(t, 19)) return std::string(t);
  // The offset is dropped here, so "2024-05-01T12:34:56+0200" becomes "2024-05-01T12:34:56Z".
  return std::string(t.substr(0, 19)) + "Z";
}

// A missing key gives "-", which is too short to change.
std::string cell_time(const Json& item, std::string_view key) { return shorten_timestamp(cell_at(item, key)); }

std::string compact_text(const Json& value) { return core::shown_text(core::json_compact(value)); }

// A missing member is the shared null, so it prints "null".
std::string compact_at(const Json& item, std::string_view key) { return compact_text(member(item, key)); }

std::string text_at(const Json& item, std::string_view key) {
  const Json& v = member(item, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string shown_at(const Json& item, std::string_view key) {
  return core::shown_text(text_at(item, key));
}

const std::string* string_at(const Json& item, std::string_view key) {
  const Json& v = member(item, key);
  // The pointer refers into item and is valid only while item is.
  return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // Unsigned values above the signed maximum, such as 9223372036854775808, give nothing. Floats
    // such as 2.0 and strings fall through and give nothing too.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Zero stands for missing, non-integer and out-of-range values alike.
std::int64_t int64_or_zero(const Json& value) { return as_int64(value).value_or(0); }

}  // namespace cv::commands
