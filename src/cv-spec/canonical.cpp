#include "cv-spec/canonical.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "cv-core/text.hpp"

namespace cv::spec {
namespace {

bool is_one_of(std::string_view key, std::span<const std::string_view> keys) {
  for (auto k : keys)
    if (k == key) return true;
  return false;
}

const core::Json& member(const core::Json& table, std::string_view key) { return *table.find(key); }

void append_value(std::string& out, const core::Json& value);

void append_inline_entry(std::string& out, std::string_view key, const core::Json& value) {
  out += format_toml_key(key);
  out += " = ";
  append_value(out, value);
}

void append_ordered_inline_table(std::string& out, const core::Json& table, KeyOrder order) {
  out += "{ ";
  bool first = true;
  for (std::string_view k : canonical_key_order(table, order)) {
    if (!first) out += ", ";
    first = false;
    append_inline_entry(out, k, member(table, k));
  }
  out += " }";
}

void append_value(std::string& out, const core::Json& value) {
  switch (value.type()) {
    case core::Json::value_t::null: out += "\"\""; return;
    case core::Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case core::Json::value_t::number_integer: fmt::format_to(std::back_inserter(out), "{}", value.get<std::int64_t>()); return;
    case core::Json::value_t::number_unsigned: fmt::format_to(std::back_inserter(out), "{}", value.get<std::uint64_t>()); return;
    case core::Json::value_t::number_float: out += core::float_text_positional(value.get<double>()); return;
    case core::Json::value_t::string: out += write_string_value(value.get_ref<const std::string&>()); return;
    case core::Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : value) {
        if (!first) out += ", ";
        first = false;
        append_value(out, e);
      }
      out += ']';
      return;
    }
    case core::Json::value_t::object: {
      if (value.contains("param") || value.contains("each")) {
        append_ordered_inline_table(out, value, PARAM_REFERENCE_KEY_ORDER);
        return;
      }
      if (auto t = value.find("targets"); t != value.end() && t->is_string()) {
        append_ordered_inline_table(out, value, TARGETS_REFERENCE_KEY_ORDER);
        return;
      }
      if (value.empty()) {
        out += "{}";
        return;
      }
      append_ordered_inline_table(out, value, {});
      return;
    }
    default: out += "\"\""; return;
  }
}

bool is_plain_table(const core::Json& v) { return v.is_object() && !is_reference_table(v); }

// A non-empty array of tables none of which is a reference: what becomes an
// array of tables, unless its key keeps it inline.
bool is_array_of_plain_tables(const core::Json& v) {
  if (!v.is_array() || v.empty()) return false;
  for (const auto& e : v)
    if (!is_plain_table(e)) return false;
  return true;
}

bool holds_nested_tables(const core::Json& table) {
  for (const auto& v : table)
    if (is_plain_table(v) || is_array_of_plain_tables(v)) return true;
  return false;
}

// The inline text of a table value when it stays inline, rendered at most
// once and only for the small tables of compact mode.
std::optional<std::string> kept_inline_text(std::string_view key, const core::Json& table, bool compact) {
  if (is_one_of(key, INLINE_TABLE_KEYS) || table.contains("secretRef") || table.empty())
    return write_canonical_value(table);
  if (auto t = table.find("targets"); t != table.end() && t->is_string()) return write_canonical_value(table);
  if (!compact || table.size() >= 5 || holds_nested_tables(table)) return std::nullopt;
  std::string text = write_canonical_value(table);
  if (text.size() > 80) return std::nullopt;
  return text;
}

// How the first pass of a table's walk writes one entry.
enum class Role : std::uint8_t { line, table, array_of_tables };

struct Planned {
  std::string_view key;
  const core::Json* value;
  Role role;
  std::string text;  // for a line: the value text
};

bool is_params_path(const KeyPath& path) { return path.size() == 2 && path[1] == "params"; }

std::vector<Planned> plan_table(const core::Json& table, KeyOrder order, const KeyPath& path, bool compact) {
  std::vector<Planned> plan;
  plan.reserve(table.size());
  const bool params = is_params_path(path);
  for (std::string_view k : canonical_key_order(table, order)) {
    const core::Json& v = member(table, k);
    if (v.is_object()) {
      if (params && is_inline_param(v)) {
        plan.push_back({k, &v, Role::line, write_ordered_inline_table(v, PARAM_KEY_ORDER)});
      } else if (auto text = kept_inline_text(k, v, compact || k == "with")) {
        plan.push_back({k, &v, Role::line, std::move(*text)});
      } else {
        plan.push_back({k, &v, Role::table, {}});
      }
    } else if (is_array_of_plain_tables(v) && !is_one_of(k, INLINE_TABLE_KEYS) && k != "matchExpressions") {
      plan.push_back({k, &v, Role::array_of_tables, {}});
    } else {
      plan.push_back({k, &v, Role::line, write_canonical_value(v)});
    }
  }
  return plan;
}

bool has_line(const std::vector<Planned>& plan) {
  return std::ranges::any_of(plan, [](const Planned& p) { return p.role == Role::line; });
}

class CanonicalWriter {
 public:
  explicit CanonicalWriter(const SourceComments& comments) : comments_(comments) {}

  std::string write(const core::Json& document, core::SpecKind kind) {
    if (!document.is_object()) return out_;
    for (const char* key : {"apiVersion", "kind"}) {
      if (auto it = document.find(key); it != document.end()) {
        comment_path_ = {key};
        key_value_line(key, write_canonical_value(*it));
      }
    }
    if (auto it = document.find("metadata"); it != document.end() && it->is_object()) {
      enter("metadata");
      separator();
      leading_comments();
      out_ += "[metadata]\n";
      write_table(plan_table(*it, METADATA_KEY_ORDER, comment_path_, false), false);
    }
    if (auto it = document.find("spec"); it != document.end() && it->is_object()) {
      enter("spec");
      separator();
      leading_comments();
      auto plan = plan_table(*it, SPEC_KEY_ORDERS[static_cast<std::size_t>(kind)], comment_path_, false);
      if (it->empty() || has_line(plan)) out_ += "[spec]\n";
      write_table(plan, false);
    }
    if (!comments_.trailing.empty()) {
      separator();
      for (const auto& line : comments_.trailing) (out_ += line) += '\n';
    }
    return std::move(out_);
  }

 private:
  void enter(const char* key) {
    header_path_ = {key};
    comment_path_ = {key};
  }

  // One empty line between sections, never two.
  void separator() {
    if (!out_.empty() && !out_.ends_with("\n\n")) out_ += '\n';
  }

  void leading_comments() {
    if (comments_.leading.empty()) return;
    if (auto it = comments_.leading.find(comment_path_); it != comments_.leading.end())
      for (const auto& line : it->second) (out_ += line) += '\n';
  }

  void key_value_line(std::string_view key, std::string_view text) {
    leading_comments();
    out_ += format_toml_key(key);
    out_ += " = ";
    out_ += text;
    if (!comments_.inline_comments.empty())
      if (auto it = comments_.inline_comments.find(comment_path_); it != comments_.inline_comments.end())
        (out_ += "  ") += it->second;
    out_ += '\n';
  }

  void header(std::string_view open, std::string_view close) {
    out_ += open;
    for (std::size_t i = 0; i < header_path_.size(); ++i) {
      if (i) out_ += '.';
      out_ += format_toml_key(header_path_[i]);
    }
    out_ += close;
    out_ += '\n';
  }

  // The lines of a table, then its sub-tables and arrays of tables, each in
  // key order; the paths name the table itself.
  void write_table(const std::vector<Planned>& plan, bool compact) {
    for (const Planned& p : plan) {
      if (p.role != Role::line) continue;
      comment_path_.emplace_back(p.key);
      key_value_line(p.key, p.text);
      comment_path_.pop_back();
    }
    for (const Planned& p : plan) {
      if (p.role == Role::line) continue;
      comment_path_.emplace_back(p.key);
      header_path_.push_back(p.key);
      const bool child_compact = compact || is_one_of(p.key, COMPACT_TABLE_KEYS);
      if (p.role == Role::table) {
        KeyOrder order;
        if (comment_path_.size() == 3 && comment_path_[1] == "uses") order = USE_KEY_ORDER;
        if (comment_path_.size() == 3 && comment_path_[1] == "alerts") order = ALERT_KEY_ORDER;
        auto child = plan_table(*p.value, order, comment_path_, child_compact);
        if (has_line(child)) {
          separator();
          leading_comments();
          header("[", "]");
        } else {
          leading_comments();
        }
        write_table(child, child_compact);
      } else {
        const KeyOrder order = p.key == "stages" ? KeyOrder(STAGE_KEY_ORDER) : KeyOrder();
        std::size_t i = 0;
        for (const core::Json& element : *p.value) {
          comment_path_.push_back(std::to_string(i++));
          separator();
          leading_comments();
          header("[[", "]]");
          write_table(plan_table(element, order, comment_path_, child_compact), child_compact);
          comment_path_.pop_back();
        }
      }
      header_path_.pop_back();
      comment_path_.pop_back();
    }
  }

  const SourceComments& comments_;
  std::string out_;
  std::vector<std::string_view> header_path_;
  KeyPath comment_path_;
};

}  // namespace

std::vector<std::string_view> canonical_key_order(const core::Json& table, KeyOrder order) {
  std::vector<std::string_view> keys;
  if (!table.is_object()) return keys;
  keys.reserve(table.size());
  for (std::string_view k : order)
    if (table.contains(k)) keys.push_back(k);
  for (auto it = table.begin(); it != table.end(); ++it)
    if (!is_one_of(it.key(), order)) keys.push_back(it.key());
  return keys;
}

std::string write_canonical_toml(const core::Json& document, core::SpecKind kind, const SourceComments& comments) {
  return CanonicalWriter(comments).write(document, kind);
}

std::string write_ordered_inline_table(const core::Json& table, KeyOrder order) {
  std::string out;
  append_ordered_inline_table(out, table, order);
  return out;
}

bool is_reference_table(const core::Json& table) {
  if (!table.is_object() || table.empty()) return false;
  if (table.contains("secretRef") || table.contains("param")) return true;
  if (auto each = table.find("each"); each != table.end() && each->is_boolean() && each->get<bool>()) return true;
  if (table.size() == 1 && table.contains("label")) return true;
  auto targets = table.find("targets");
  return targets != table.end() && targets->is_string();
}

bool keeps_table_inline(std::string_view key, const core::Json& table, bool compact) {
  return kept_inline_text(key, table, compact).has_value();
}

bool is_inline_param(const core::Json& table) {
  for (const auto& v : table)
    if (v.is_object() || is_array_of_plain_tables(v)) return false;
  return write_canonical_value(table).size() <= 120;
}

std::string write_basic_string(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = core::next_code_point(text, pos);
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
  if (text.find('\n') == std::string_view::npos || text.find("'''") != std::string_view::npos ||
      text.ends_with('\''))
    return write_basic_string(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = core::next_code_point(text, pos);
    if ((c <= 0x08) || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return write_basic_string(text);
    // Invalid UTF-8 cannot stand in a literal string; the basic string replaces it.
    if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") return write_basic_string(text);
  }
  return "'''\n" + std::string(text) + "'''";
}

std::string format_toml_key(std::string_view key) {
  bool bare = !key.empty();
  for (char c : key)
    bare = bare && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  return bare ? std::string(key) : write_basic_string(key);
}

std::string write_canonical_value(const core::Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace cv::spec
