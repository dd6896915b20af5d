/*
 * Turns a spec document's JSON form into canonical TOML text and puts the source comments back
 * beside their keys. write_canonical_toml builds a CanonicalWriter. The writer emits the
 * apiVersion and kind lines, then the metadata and spec tables. Each table is first planned:
 * plan_table gives every key a role (line, param line, sub-table or array of tables). write_table
 * then writes all lines before any sub-table and recurses. A PathStack keeps the current key path
 * as length-prefixed text, which is looked up in hash indexes built once from SourceComments.
 * Output stops once it passes the limit.
 */
#include "cv-spec/canonical.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cv-core/text.hpp"
#include "cv-core/toml.hpp"

namespace cv::spec {
namespace {

bool is_one_of(std::string_view key, std::span<const std::string_view> keys) {
  for (auto k : keys)
    if (k == key) return true;
  return false;
}

// Dereferences without checking, so the key must be present; callers only pass keys taken from
// canonical_key_order of the same table, which yields present keys only.
const core::Json& present_member(const core::Json& table, std::string_view key) { return *table.find(key); }

void append_canonical_value(std::string& out, const core::Json& value);

void append_canonical_key(std::string& out, std::string_view key);

void append_inline_entry(std::string& out, std::string_view key, const core::Json& value) {
  append_canonical_key(out, key);
  out += " = ";
  append_canonical_value(out, value);
}

// Keys come from canonical_key_order, e.g. {each = true, param = "p"} with the param reference
// order is written "{ param = "p", each = true }".
void append_ordered_inline_table(std::string& out, const core::Json& table, KeyOrder order) {
  out += "{ ";
  bool first = true;
  for (std::string_view k : canonical_key_order(table, order)) {
    if (!first) out += ", ";
    first = false;
    append_inline_entry(out, k, present_member(table, k));
  }
  out += " }";
}

void append_canonical_value(std::string& out, const core::Json& value) {
  switch (value.type()) {
    // TOML has no null, so null becomes an empty string.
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
        append_canonical_value(out, e);
      }
      out += ']';
      return;
    }
    case core::Json::value_t::object: {
      // Any table holding "param" or "each" takes the param reference order, even when "each" is
      // false and it is not a reference table.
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
      // Other tables keep the table's own iteration order, since no fixed order is given.
      append_ordered_inline_table(out, value, {});
      return;
    }
    default: out += "\"\""; return;
  }
}

// An empty object counts as plain, because is_reference_table rejects empty tables.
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

// Whether a table value stays inline; the candidate text is rendered only
// for the small tables of compact mode, and kept for writing.
bool stays_inline(std::string_view key, const core::Json& table, bool compact, std::string& rendered) {
  // These tables are inline whatever their size; the rest depends on compact mode.
  if (is_one_of(key, INLINE_TABLE_KEYS) || table.contains("secretRef") || table.empty()) return true;
  if (auto t = table.find("targets"); t != table.end() && t->is_string()) return true;
  // Outside compact mode, with five or more keys, or with nested tables, the value becomes its own
  // table.
  if (!compact || table.size() >= 5 || holds_nested_tables(table)) return false;
  // Appends to `rendered`, so it must arrive empty. On failure it is cleared so that
  // key_value_line does not mistake it for line text.
  append_canonical_value(rendered, table);
  if (rendered.size() <= 80) return true;
  rendered.clear();
  return false;
}

// How the first pass of a table's walk writes one entry.
enum class Role : std::uint8_t { line, param_line, table, array_of_tables };

// value points into the document's JSON, so a plan must not outlive it.
struct Planned {
  std::string_view key;
  const core::Json* value;
  Role role;
  std::string text;  // a line's value text when the inline test rendered it
};

using PathView = std::span<const std::string>;

// True for the table directly under a top-level key, e.g. ["spec", "params"].
bool is_params_path(PathView path) { return path.size() == 2 && path[1] == "params"; }

std::vector<Planned> plan_table(const core::Json& table, KeyOrder order, PathView path, bool compact) {
  std::vector<Planned> plan;
  plan.reserve(table.size());
  const bool params = is_params_path(path);
  for (std::string_view k : canonical_key_order(table, order)) {
    const core::Json& v = present_member(table, k);
    Planned p{k, &v, Role::line, {}};
    if (v.is_object()) {
      // Inside the params table, a small flat param is one line written in PARAM_KEY_ORDER.
      if (params && is_inline_param(v))
        p.role = Role::param_line;
      else if (!stays_inline(k, v, compact || k == "with", p.text))
        p.role = Role::table;
    } else if (is_array_of_plain_tables(v) && !is_one_of(k, INLINE_TABLE_KEYS) && k != "matchExpressions") {
      // Arrays of plain tables become [[...]] blocks unless their key keeps them inline.
      p.role = Role::array_of_tables;
    }
    plan.push_back(std::move(p));
  }
  return plan;
}

bool is_line(const Planned& p) { return p.role == Role::line || p.role == Role::param_line; }

bool has_line(const std::vector<Planned>& plan) { return std::ranges::any_of(plan, is_line); }

void append_canonical_key(std::string& out, std::string_view key) {
  if (core::toml::is_bare_key(key))
    out += key;
  else
    out += write_basic_string(key);
}

// A path as one text: each segment preceded by its length, so that no two
// paths share a text whatever bytes their keys hold.
void append_path_segment(std::string& out, std::string_view segment) {
  // The prefix is the four bytes of the length in native order. For example, ["a.b"] and ["a",
  // "b"] give different texts because their prefixes differ.
  const auto size = static_cast<std::uint32_t>(segment.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += segment;
}

// Must build the same bytes as PathStack::text for equal segments, since the indexes are built
// with this and searched with that.
std::string path_text(PathView path) {
  std::string out;
  for (const auto& segment : path) append_path_segment(out, segment);
  return out;
}

// The comment path being walked, as segments and as its text; the storage
// is reused from key to key.
class PathStack {
 public:
  // Reuses a slot's string storage when the stack has been deeper before. ends_ is cut to the
  // depth first so stale entries are dropped.
  void push(std::string_view segment) {
    if (depth_ < segments_.size())
      segments_[depth_].assign(segment);
    else
      segments_.emplace_back(segment);
    ends_.resize(depth_);
    ends_.push_back(text_.size());
    append_path_segment(text_, segment);
    ++depth_;
  }
  // Only text and depth shrink; segments_ keeps its strings for reuse, and view() reads just the
  // first depth_ of them.
  void pop() {
    --depth_;
    text_.resize(ends_[depth_]);
  }
  void reset() {
    depth_ = 0;
    text_.clear();
  }
  PathView view() const { return {segments_.data(), depth_}; }
  std::string_view text() const { return text_; }

 private:
  std::vector<std::string> segments_;
  std::vector<std::size_t> ends_;  // the text's size before each segment
  std::string text_;
  std::size_t depth_ = 0;
};

// Transparent hashing lets find take a string_view without building a std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class V>
using TextIndex = std::unordered_map<std::string, const V*, TextHash, std::equal_to<>>;

// The comments by path text: the writer looks up every path it writes, and
// long paths sharing long prefixes make ordered lookups slow.
template <class V>
TextIndex<V> index_by_text(const std::map<KeyPath, V, KeyPathLess>& map) {
  TextIndex<V> index;
  index.reserve(map.size());
  // The index stores pointers into `map`, which must outlive it.
  for (const auto& [path, value] : map) index.emplace(path_text(path), &value);
  return index;
}

template <class V>
const V* find_text(const TextIndex<V>& index, std::string_view text) {
  // An empty index is common, and this skips hashing the path.
  if (index.empty()) return nullptr;
  auto it = index.find(text);
  return it == index.end() ? nullptr : it->second;
}

class CanonicalWriter {
 public:
  // The indexes point into `comments`, so it must outlive the writer.
  CanonicalWriter(const SourceComments& comments, std::size_t limit)
      : comments_(comments),
        leading_(index_by_text(comments.leading)),
        inline_(index_by_text(comments.inline_comments)),
        limit_(limit) {}

  std::optional<std::string> write(const core::Json& document, core::SpecKind kind) {
    // A non-object document gives empty text.
    if (!document.is_object()) return std::move(out_);
    // Each top-level key starts a fresh path, so comments attach to ["apiVersion"] and ["kind"].
    for (const char* key : {"apiVersion", "kind"}) {
      if (auto it = document.find(key); it != document.end()) {
        enter(key);
        key_value_line(Planned{key, &*it, Role::line, {}});
      }
    }
    if (auto it = document.find("metadata"); it != document.end() && it->is_object()) {
      enter("metadata");
      separator();
      leading_comments();
      out_ += "[metadata]\n";
      write_table(plan_table(*it, METADATA_KEY_ORDER, path_.view(), false), false);
    }
    if (auto it = document.find("spec"); it != document.end() && it->is_object()) {
      enter("spec");
      separator();
      leading_comments();
      // kind indexes SPEC_KEY_ORDERS, so it must be below its 14 entries.
      auto plan = plan_table(*it, SPEC_KEY_ORDERS[static_cast<std::size_t>(kind)], path_.view(), false);
      // When spec holds only sub-tables, their own headers such as [spec.uses.x] define it, so no
      // bare [spec] header is written.
      if (it->empty() || has_line(plan)) out_ += "[spec]\n";
      write_table(plan, false);
    }
    if (!comments_.trailing.empty()) {
      separator();
      // Trailing comment lines are copied as they stand.
      for (const auto& line : comments_.trailing) (out_ += line) += '\n';
    }
    // write_table stops early, but the trailing comments are only checked here.
    if (too_long()) return std::nullopt;
    return std::move(out_);
  }

 private:
  void enter(const char* key) {
    // Resets both path stacks to just this top-level key.
    header_path_ = {key};
    path_.reset();
    path_.push(key);
  }

  // One empty line between sections, never two.
  void separator() {
    // Example: text ending "a = 1\n" gets a blank line, text ending "\n\n" gets nothing. Empty
    // text gets nothing, so the output never starts blank.
    if (!out_.empty() && !out_.ends_with("\n\n")) out_ += '\n';
  }

  void leading_comments() {
    if (const auto* lines = find_text(leading_, path_.text()))
      for (const auto& line : *lines) (out_ += line) += '\n';
  }

  // The line of a planned entry whose path is the current one.
  void key_value_line(const Planned& p) {
    // Leading comments go above the line and the inline comment two spaces after its value, both
    // found by the current path.
    leading_comments();
    append_canonical_key(out_, p.key);
    out_ += " = ";
    if (p.role == Role::param_line)
      append_ordered_inline_table(out_, *p.value, PARAM_KEY_ORDER);
    else if (!p.text.empty())
      out_ += p.text;
    else
      append_canonical_value(out_, *p.value);
    if (const auto* comment = find_text(inline_, path_.text())) (out_ += "  ") += *comment;
    out_ += '\n';
  }

  // Example: header_path_ {"spec", "uses", "a b"} with "[" and "]" gives [spec.uses."a b"].
  void header(std::string_view open, std::string_view close) {
    out_ += open;
    for (std::size_t i = 0; i < header_path_.size(); ++i) {
      if (i) out_ += '.';
      append_canonical_key(out_, header_path_[i]);
    }
    out_ += close;
    out_ += '\n';
  }

  // Past the limit nothing more is written: each line and header is
  // checked once it is out, so the text passes the limit by one line at most.
  bool too_long() const { return out_.size() > limit_; }

  // The lines of a table, then its sub-tables and arrays of tables, each in
  // key order; the paths name the table itself.
  void write_table(const std::vector<Planned>& plan, bool compact) {
    // Lines must come before any header, because TOML assigns key lines after a header to that
    // header's table.
    for (const Planned& p : plan) {
      if (!is_line(p)) continue;
      if (too_long()) return;
      path_.push(p.key);
      key_value_line(p);
      path_.pop();
    }
    for (const Planned& p : plan) {
      if (is_line(p)) continue;
      if (too_long()) return;
      path_.push(p.key);
      header_path_.push_back(p.key);
      // Compact mode passes down to every table below a compact key.
      const bool child_compact = compact || is_one_of(p.key, COMPACT_TABLE_KEYS);
      if (p.role == Role::table) {
        const PathView path = path_.view();
        KeyOrder order;
        // Tables directly under spec.uses or spec.alerts, a path like ["spec", "uses", "x"], get
        // the use or alert key order.
        if (path.size() == 3 && path[1] == "uses") order = USE_KEY_ORDER;
        if (path.size() == 3 && path[1] == "alerts") order = ALERT_KEY_ORDER;
        auto child = plan_table(*p.value, order, path, child_compact);
        // A table with no lines gets no header, since its sub-tables' headers define it; its
        // leading comments are still written.
        if (has_line(child)) {
          separator();
          leading_comments();
          header("[", "]");
        } else {
          leading_comments();
        }
        write_table(child, child_compact);
      } else {
        // Only elements of "stages" get a fixed order; other arrays of tables keep their elements'
        // own key order.
        const KeyOrder order = p.key == "stages" ? KeyOrder(STAGE_KEY_ORDER) : KeyOrder();
        std::size_t i = 0;
        for (const core::Json& element : *p.value) {
          if (too_long()) break;
          // The element index becomes a comment path segment but not a header segment, so every
          // element repeats [[spec.stages]] while keeping its own comments.
          path_.push(std::to_string(i++));
          separator();
          leading_comments();
          header("[[", "]]");
          write_table(plan_table(element, order, path_.view(), child_compact), child_compact);
          path_.pop();
        }
      }
      // Pops in reverse of the pushes so both stacks are back at the parent.
      header_path_.pop_back();
      path_.pop();
    }
  }

  const SourceComments& comments_;
  const TextIndex<std::vector<std::string>> leading_;
  const TextIndex<std::string> inline_;
  const std::size_t limit_;
  std::string out_;
  // Views into document keys and string literals, valid while the document is.
  std::vector<std::string_view> header_path_;
  PathStack path_;
};

}  // namespace

std::vector<std::string_view> canonical_key_order(const core::Json& table, KeyOrder order) {
  std::vector<std::string_view> keys;
  // A non-object gives no keys.
  if (!table.is_object()) return keys;
  keys.reserve(table.size());
  for (std::string_view k : order)
    if (table.contains(k)) keys.push_back(k);
  for (auto it = table.begin(); it != table.end(); ++it)
    if (!is_one_of(it.key(), order)) keys.push_back(it.key());
  return keys;
}

std::optional<std::string> write_canonical_toml(const core::Json& document, core::SpecKind kind,
                                                const SourceComments& comments, std::size_t limit) {
  return CanonicalWriter(comments, limit).write(document, kind);
}

bool is_reference_table(const core::Json& table) {
  if (!table.is_object() || table.empty()) return false;
  if (table.contains("secretRef") || table.contains("param")) return true;
  // "each" marks a reference only as boolean true; a lone "label" only when it is the sole key.
  if (auto each = table.find("each"); each != table.end() && each->is_boolean() && each->get<bool>()) return true;
  if (table.size() == 1 && table.contains("label")) return true;
  auto targets = table.find("targets");
  return targets != table.end() && targets->is_string();
}

bool is_inline_param(const core::Json& table) {
  for (const auto& v : table)
    if (v.is_object() || is_array_of_plain_tables(v)) return false;
  // The measured text may use another key order than PARAM_KEY_ORDER, but holds the same entries,
  // so its length matches what is written.
  return write_canonical_value(table).size() <= 120;
}

namespace {

// Printable ASCII without a quote or a backslash stands as it is: most
// texts, copied whole rather than a character at a time.
bool needs_no_escape(std::string_view text) {
  // Bytes of 0x80 and above fail whether char is signed or not, so any non-ASCII text takes the
  // escaping walk.
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// The basic string of `text`, given piece by piece to `put` (a string
// view each): its one walk serves writing and measuring alike.
template <class Put>
void basic_string_pieces(std::string_view text, Put&& put) {
  put("\"");
  if (needs_no_escape(text)) {
    put(text);
    put("\"");
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // Decodes one code point and moves pos past its bytes; start keeps where it began.
    char32_t c = core::next_code_point(text, pos);
    switch (c) {
      case 0x08: put("\\b"); continue;
      case 0x09: put("\\t"); continue;
      case 0x0A: put("\\n"); continue;
      case 0x0C: put("\\f"); continue;
      case 0x0D: put("\\r"); continue;
      case '"': put("\\\""); continue;
      case '\\': put("\\\\"); continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      put(fmt::format("\\u{:04X}", static_cast<unsigned>(c)));
    else if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD")
      put("\xEF\xBF\xBD");
    else
      put(text.substr(start, pos - start));
  }
  put("\"");
}

}  // namespace

void append_basic_string(std::string& out, std::string_view text) {
  basic_string_pieces(text, [&](std::string_view piece) { out += piece; });
}

std::size_t basic_string_size(std::string_view text) {
  std::size_t size = 0;
  // The same walk as append_basic_string, summing lengths, so the two always agree.
  basic_string_pieces(text, [&](std::string_view piece) { size += piece.size(); });
  return size;
}

std::string write_basic_string(std::string_view text) {
  std::string out;
  out.reserve(basic_string_size(text));
  append_basic_string(out, text);
  return out;
}

std::string write_string_value(std::string_view text) {
  // No line feed needs no multi-line form. A ''' inside would close a literal string early, and a
  // final ' would merge with the closing delimiter, so these cases use a basic string.
  if (text.find('\n') == std::string_view::npos || text.find("'''") != std::string_view::npos ||
      text.ends_with('\''))
    return write_basic_string(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = core::next_code_point(text, pos);
    // Controls other than tab and line feed cannot stand in a literal string; carriage return
    // falls in this range too.
    if ((c <= 0x08) || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return write_basic_string(text);
    // Invalid UTF-8 cannot stand in a literal string; the basic string replaces it.
    if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") return write_basic_string(text);
  }
  // TOML drops the line feed right after the opening delimiter, so "a\nb" becomes '''\na\nb''' and
  // reads back unchanged.
  return "'''\n" + std::string(text) + "'''";
}

std::string format_toml_key(std::string_view key) {
  std::string out;
  append_canonical_key(out, key);
  return out;
}

std::string write_canonical_value(const core::Json& value) {
  std::string out;
  append_canonical_value(out, value);
  return out;
}

}  // namespace cv::spec
