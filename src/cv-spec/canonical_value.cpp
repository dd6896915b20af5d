/*
 * Writes a JSON value as canonical TOML value text. write_value walks the tree recursively and
 * appends everything to one output string, handing strings and keys to the public string and key
 * writers below. An object with a "param" or "each" key, or with a string "targets", is written as
 * an inline table: the keys in its fixed order come first, then the rest in the object's iteration
 * order. Other objects keep that iteration order. Null and unknown types become an empty basic
 * string.
 */
#include "cv-spec/canonical_value.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "cv-core/utf8.hpp"

namespace cv::spec {
namespace {

// Keys found in these lists are written first, in this order, before any other key of the table.
constexpr std::array<std::string_view, 3> param_reference_order{"param", "each", "format"};
constexpr std::array<std::string_view, 3> targets_reference_order{"targets", "where", "format"};

void write_value(std::string& out, const core::Json& value);

void write_inline_entry(std::string& out, std::string_view key, const core::Json& value) {
  out += format_toml_key(key);
  out += " = ";
  write_value(out, value);
}

// Builds the key list in two passes: first the listed keys the table has, then every unlisted key
// in iteration order. With the param order, {format, x, param} gives param, format, x. Each key is
// then found again in the table, which always succeeds because every key came from it.
void write_ordered_inline_table(std::string& out, const core::Json& table, std::span<const std::string_view> order) {
  std::vector<std::string_view> keys;
  for (auto k : order)
    if (table.contains(k)) keys.push_back(k);
  for (const auto& [k, v] : table.items()) {
    bool listed = false;
    for (auto o : order) listed = listed || o == k;
    if (!listed) keys.push_back(k);
  }
  out += "{ ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    write_inline_entry(out, keys[i], table.find(keys[i]).value());
  }
  out += " }";
}

void write_value(std::string& out, const core::Json& value) {
  switch (value.type()) {
    case core::Json::value_t::null: out += "\"\""; return;
    case core::Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case core::Json::value_t::number_integer: out += fmt::format("{}", value.get<std::int64_t>()); return;
    case core::Json::value_t::number_unsigned: out += fmt::format("{}", value.get<std::uint64_t>()); return;
    case core::Json::value_t::number_float: out += core::float_text_positional(value.get<double>()); return;
    case core::Json::value_t::string: out += write_string_value(value.get_ref<const std::string&>()); return;
    case core::Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : value) {
        if (!first) out += ", ";
        first = false;
        write_value(out, e);
      }
      out += ']';
      return;
    }
    case core::Json::value_t::object: {
      // A param or each key picks the param order even when a string targets is also present;
      // targets alone needs a string value to pick its order.
      if (value.contains("param") || value.contains("each")) {
        write_ordered_inline_table(out, value, param_reference_order);
        return;
      }
      if (auto t = value.find("targets"); t != value.end() && t->is_string()) {
        write_ordered_inline_table(out, value, targets_reference_order);
        return;
      }
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{ ";
      bool first = true;
      for (const auto& [k, v] : value.items()) {
        if (!first) out += ", ";
        first = false;
        write_inline_entry(out, k, v);
      }
      out += " }";
      return;
    }
    default: out += "\"\""; return;
  }
}

}  // namespace

std::string write_basic_string(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // utf8_next moves pos past one code point; start keeps its first byte so the source bytes can
    // be copied unchanged.
    char32_t c = core::utf8_next(text, pos);
    switch (c) {
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
    else if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD")
      out += "\xEF\xBF\xBD";
    else
      out.append(text.substr(start, pos - start));
  }
  out += '"';
  return out;
}

std::string write_string_value(std::string_view text) {
  // A text with no line feed, with ''' inside, or ending in a quote that would run into the
  // closing ''' stays a basic string.
  if (text.find('\n') == std::string_view::npos || text.find("'''") != std::string_view::npos ||
      text.ends_with('\''))
    return write_basic_string(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = core::utf8_next(text, pos);
    // Literal strings have no escapes, so any control other than tab and line feed, or DEL or C1,
    // falls back to a basic string; a carriage return does too.
    if ((c <= 0x08) || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return write_basic_string(text);
  }
  // TOML drops a line feed right after the opening ''', so the text's first line starts on the
  // next line unchanged.
  return "'''\n" + std::string(text) + "'''";
}

std::string format_toml_key(std::string_view key) {
  // An empty key is never bare, so it gets the quoted form.
  bool bare = !key.empty();
  for (char c : key)
    bare = bare && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  return bare ? std::string(key) : write_basic_string(key);
}

std::string write_canonical_value(const core::Json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace cv::spec
