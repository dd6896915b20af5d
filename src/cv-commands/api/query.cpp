/*
 * Turns texts into query strings and short labels. append_form_encoded does the byte-by-byte form
 * encoding both encoders share; encode_query_value rewrites its "+" as "%20", and path_with_query
 * keeps the form output as it is. format_revision_hash builds one label from a JSON object's hash
 * and revision.
 */
#include "cv-commands/api/query.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {
namespace {

// application/x-www-form-urlencoded: a space becomes "+".
void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool keep = core::is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      // A byte is split into its high and low nibble to index kHex, so '/' (0x2F) gives "%2F";
      // each byte of a multibyte UTF-8 character is escaped on its own.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace

std::string encode_query_value(std::string_view text) {
  std::string form;
  append_form_encoded(form, text);
  std::string out;
  out.reserve(form.size());
  for (char c : form) {
    // Every '+' here came from a space, since a literal plus was already escaped to "%2B", so this
    // rewrite never alters a plus of the input.
    if (c == '+') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

std::string path_with_query(std::string_view path, const QueryPairs& pairs) {
  std::string query;
  for (const auto& [key, value] : pairs) {
    // A pair without a value is skipped with its key, and the '&' only goes between pairs actually
    // written.
    if (!value) continue;
    if (!query.empty()) query += '&';
    append_form_encoded(query, key);
    query += '=';
    append_form_encoded(query, *value);
  }
  if (query.empty()) return std::string(path);
  return fmt::format("{}?{}", path, query);
}

std::string format_revision_hash(const core::Json& value) {
  std::string hash = "-";
  if (value.is_object()) {
    auto h = value.find("hash");
    // utf8_prefix cuts at 12 characters, not bytes, so a multibyte hash is never split inside a
    // character.
    if (h != value.end() && h->is_string()) hash = std::string(core::utf8_prefix(h->get_ref<const std::string&>(), 12));
    auto r = value.find("revision");
    // A float such as 3.0 is not an integer here, so only the hash is shown.
    if (r != value.end() && r->is_number_integer()) {
      // An unsigned value above the signed range does not fit.
      if (r->is_number_unsigned() && r->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return hash;
      return fmt::format("r{} {}", r->get<std::int64_t>(), hash);
    }
  }
  return hash;
}

}  // namespace cv::commands
