/*
 * Shared helpers for command bodies: building API requests and escaped object paths, picking and
 * filtering items out of JSON answers, shaping file maps into JSON rows, and small text and path
 * splitting. The JSON helpers check each member's type before use and give an empty or absent
 * result when an expected array or string is missing, rather than failing. Results that can fail
 * travel as core::Result, and CV_TRY hands the first error back unchanged.
 */
#include "cv-commands/helpers.hpp"

#include "cv-commands/cmds/errors.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cv-commands/api/query.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/workcopy/store.hpp"

namespace cv::commands {
namespace {

// Folds only A to Z. Every other byte, UTF-8 bytes included, stays as it is.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes are compared first: "Ann" and "ANN" are equal, while "Ann" and "Anna" fail on size alone.
bool equal_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// A missing or non-string member counts as no match, never as an error.
bool string_member_is(const Json& item, std::string_view key, std::string_view wanted) {
  const Json& v = member(item, key);
  return v.is_string() && v.get_ref<const std::string&>() == wanted;
}

// An empty, '.' or '..' name fails with encode_path_segment's usage error. Otherwise the encoded
// name is appended to the prefix, which ends in '/'.
core::Result<std::string> object_path(std::string_view prefix, std::string_view name) {
  std::string segment = CV_TRY(encode_path_segment(name));
  return std::string(prefix) + segment;
}

}  // namespace

// The target is always the server, and headers stay empty until request_param adds some.
ApiRequest request_new(ApiMethod method, std::string_view path) {
  ApiRequest r;
  r.method = method;
  r.path = std::string(path);
  r.target = ApiTarget::server();
  return r;
}

// Takes the request by value and returns it, so calls chain. Each parameter is appended as a
// header, and repeated names are all kept in order.
ApiRequest request_param(ApiRequest request, std::string_view name, std::string value) {
  request.headers.emplace_back(std::string(name), std::move(value));
  return request;
}

ApiRequest request_param_str(ApiRequest request, std::string_view name, std::string_view value) {
  return request_param(std::move(request), name, std::string(value));
}

core::Error error_from_text(std::string_view message) { return core::usage_error(std::string(message)); }

// '.' and '..' would name the collection itself or its parent in a URL path, so they are refused
// before encoding.
core::Result<std::string> encode_path_segment(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return core::fail(core::usage_error(fmt::format("invalid name \"{}\": a name cannot be empty, \".\" or \"..\"", name)));
  return encode_query_value(name);
}

// connection_path("db") gives "/api/v1/connections/" followed by "db" encoded.
core::Result<std::string> connection_path(std::string_view name) { return object_path("/api/v1/connections/", name); }
core::Result<std::string> targets_path(std::string_view name) { return object_path("/api/v1/targets/", name); }
core::Result<std::string> rollout_path(std::string_view id) { return object_path("/api/v1/rollouts/", id); }
core::Result<std::string> change_set_path(std::string_view reference) {
  return object_path("/api/v1/change-sets/", reference);
}

// An explicit reference is returned without touching the disk. Otherwise the change set number of
// the working copy found from start is used, as decimal text. No working copy, or one without a
// change set, gives no_change_set_error.
core::Result<std::string> resolve_change_set_ref(const std::filesystem::path& start,
                                                 const std::optional<std::string>& reference) {
  if (reference) return *reference;
  std::optional<WorkingCopy> wc = CV_TRY(find_working_copy(start));
  if (wc && wc->base.change_set) return std::to_string(wc->base.change_set->number);
  return std::unexpected(no_change_set_error());
}

// The pointers point into items and are valid only while items lives unchanged.
std::vector<const Json*> filter_json_by_kind(const Json& items, std::string_view kind) {
  std::vector<const Json*> out;
  if (!items.is_array()) return out;
  for (const auto& item : items)
    if (string_member_is(item, "kind", kind)) out.push_back(&item);
  return out;
}

// With no kind, the items come back untouched. Otherwise only items whose "kind" equals the kind's
// text stay, in their order.
std::vector<Json> agent_kinds_from_json(std::vector<Json> items, std::optional<core::AgentKind> kind) {
  if (!kind) return items;
  const std::string_view name = core::agent_kind_text(*kind);
  std::erase_if(items, [&](const Json& item) { return !string_member_is(item, "kind", name); });
  return items;
}

// Drops the items whose "result" is "passed". Items with any other result, or none, stay.
std::vector<Json> collect_result_items(std::vector<Json> items) {
  std::erase_if(items, [](const Json& item) { return string_member_is(item, "result", "passed"); });
  return items;
}

bool match_action_id(const Json& item, std::string_view wanted) { return string_member_is(item, "action_id", wanted); }

// The argument must equal one of the three members whole, ignoring ASCII case; a substring is not
// enough.
bool member_matches(const Json& item, std::string_view argument) {
  for (std::string_view key : {"subject", "email", "display_name"}) {
    const Json& v = member(item, key);
    if (v.is_string() && equal_ascii_ci(v.get_ref<const std::string&>(), argument)) return true;
  }
  return false;
}

std::vector<const Json*> collect_filtered_refs(const Json& answer, std::string_view argument) {
  std::vector<const Json*> out;
  const Json& items = member(answer, "items");
  if (!items.is_array()) return out;
  for (const auto& item : items)
    if (member_matches(item, argument)) out.push_back(&item);
  return out;
}

// The set sorts the kinds and drops repeats, and kinds that are not strings are skipped.
std::set<std::string> sort_texts_dedup(const Json& items) {
  std::set<std::string> out;
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    const Json& kind = member(item, "kind");
    if (kind.is_string()) out.insert(kind.get<std::string>());
  }
  return out;
}

std::vector<std::string> collect_json_texts(const Json& value) { return string_items(value); }

std::vector<std::string> agent_kind_names(const std::vector<core::AgentKind>& kinds) {
  std::vector<std::string> out;
  for (auto k : kinds) out.emplace_back(core::agent_kind_text(k));
  return out;
}

// Absent when agent_kind differs or the version is not a string.
std::optional<std::string> bundle_version_of_kind(const Json& item, core::AgentKind kind) {
  if (!string_member_is(item, "agent_kind", core::agent_kind_text(kind))) return std::nullopt;
  const Json& v = member(item, "version");
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// A group with an empty or non-string version is skipped, and a missing count reads as 0.
std::optional<VersionCount> version_count_row(const Json& group) {
  const Json& version = member(member(group, "key"), "version");
  if (!version.is_string() || version.get_ref<const std::string&>().empty()) return std::nullopt;
  return VersionCount{int64_or_zero(member(group, "count")), version.get<std::string>()};
}

// The higher count wins. A tie goes to the greater version string, compared bytewise: {3,"1.2"}
// beats {3,"1.10"} because '2' > '1'.
VersionCount most_common_version(VersionCount best, VersionCount next) {
  const bool best_greater =
      best.count > next.count || (best.count == next.count && best.version > next.version);
  return best_greater ? std::move(best) : std::move(next);
}

// The comparison is a total order on count and version, so the result does not depend on group
// order. Absent when no group is usable.
std::optional<std::string> most_common_version_of(const Json& summary) {
  std::optional<VersionCount> best;
  const Json& groups = member(summary, "groups");
  if (!groups.is_array()) return std::nullopt;
  for (const auto& g : groups) {
    auto row = version_count_row(g);
    if (!row) continue;
    best = best ? most_common_version(std::move(*best), std::move(*row)) : std::move(*row);
  }
  if (!best) return std::nullopt;
  return best->version;
}

// Map order puts the rows in sorted path order, and an absent text becomes JSON null.
std::vector<Json> file_content_items(const std::map<std::string, std::optional<std::string>>& files) {
  std::vector<Json> out;
  for (const auto& [path, text] : files)
    out.push_back(Json{{"path", path}, {"content", text ? Json(*text) : Json(nullptr)}});
  return out;
}

std::vector<Json> file_change_items(const std::map<std::string, std::string>& changes) {
  std::vector<Json> out;
  for (const auto& [path, change] : changes) out.push_back(Json{{"path", path}, {"change", change}});
  return out;
}

// A path missing from base diffs from empty text, and a change without new text diffs to empty
// text, so added and deleted files still get a unified diff. change.first is the change label.
std::vector<Json> file_diff_items(
    const std::map<std::string, std::pair<std::string, std::optional<std::string>>>& changes,
    const std::map<std::string, std::string>& base, const FileDiffMaker& unified_diff) {
  std::vector<Json> out;
  for (const auto& [path, change] : changes) {
    auto old_text = base.find(path);
    std::string_view before = old_text == base.end() ? std::string_view() : std::string_view(old_text->second);
    std::string_view after = change.second ? std::string_view(*change.second) : std::string_view();
    out.push_back(Json{{"path", path}, {"change", change.first}, {"unified", unified_diff(path, before, after)}});
  }
  return out;
}

// The set sorts and drops repeats. The first argument that fails ends the call with its error, and
// later ones are not converted.
core::Result<std::set<std::string>> collect_or_first_error(const std::vector<std::string>& arguments,
                                                           const RelativePath& relative) {
  std::set<std::string> out;
  for (const auto& a : arguments) out.insert(CV_TRY(relative(a)));
  return out;
}

// Only paths that keep accepts are copied. Deleted entries stay deleted, and when canonical gives
// nothing the original text is kept.
SpecTreeView canonical_tree_view(const SpecTreeView& tree, const PathFilter& keep, const Canonicalize& canonical) {
  SpecTreeView out;
  for (const auto& [path, text] : tree) {
    if (!keep(path)) continue;
    if (!text) {
      out.emplace(path, std::nullopt);
      continue;
    }
    auto canonical_text = canonical(path, *text);
    out.emplace(path, canonical_text ? std::move(*canonical_text) : *text);
  }
  return out;
}

const std::string& option_default_text(OptionDefault option) {
  // Indexed by the enumerator's underlying value, so the entries follow the declaration order of
  // OptionDefault.
  static const std::string texts[] = {fmt::format("{}", 400), "telegraf", "table", fmt::format("{}", 20)};
  return texts[static_cast<int>(option)];
}

// Appends each text to out on its own line, indented two spaces.
void indented_lines(const std::vector<std::string>& texts, std::string& out) {
  for (const auto& t : texts) {
    out += "  ";
    out += t;
    out += '\n';
  }
}

core::Result<Json> paths_to_json(const std::vector<std::filesystem::path>& paths) {
  Json out = Json::array();
  for (const auto& p : paths) {
    const std::string& native = p.native();
    // utf8_lossy changes only invalid bytes, so any difference means invalid UTF-8. The first such
    // path fails the whole list.
    if (core::utf8_lossy(native) != native) return core::fail("path contains invalid UTF-8 characters");
    out.push_back(native);
  }
  return out;
}

// Removes exactly one c: ("a//", '/') gives "a/". Absent when text does not end in c.
std::optional<std::string_view> str_strip_suffix_char(std::string_view text, char c) {
  if (text.empty() || text.back() != c) return std::nullopt;
  text.remove_suffix(1);
  return text;
}

// Removes every trailing c: ("a//", '/') gives "a".
std::string_view trim_end_char(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::optional<std::pair<std::string, std::string>> zip_opt_texts(const std::optional<std::string>& a,
                                                                const std::optional<std::string>& b) {
  // A pair only when both texts are present.
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

// No separator before the first text, and an empty list gives "".
std::string join_strings(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

std::string join_strs(const std::vector<std::string_view>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

// Removes only one line ending: "a\n\n" gives "a\n".
std::string_view trim_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

// Each kept line ends in '\n', even a last line that had none, and CRLF becomes LF. For
// "A=1\r\nVECTOR_CONFIG=x\nB" the result is "A=1\nB\n", and empty text gives "".
std::string drop_vector_config_lines(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    if (!line.starts_with("VECTOR_CONFIG=")) {
      out += line;
      out += '\n';
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

// All or nothing: one non-object element fails the whole table.
std::expected<std::vector<Json>, std::string> collect_object_table(std::vector<Json> elements) {
  for (const auto& e : elements)
    if (!e.is_object()) return std::unexpected(std::string("a JSON table is an array of objects"));
  return elements;
}

// Splits on both '/' and '\'. "\\srv\share\a" gives ["\\srv\share", "\", "a"], "C:x" gives ["C:",
// "x"] and "./a/./b" gives [".", "a", "b"]. A root is always shown as "\", and repeated separators
// collapse.
std::vector<std::string> collect_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  std::size_t pos = 0;
  // A UNC prefix needs two separators followed by a non-separator, so "\\\x" is not one.
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]) && path.size() > 2 && !is_sep(path[2])) {
    // UNC share: \\server\share
    std::size_t server_end = path.find_first_of("/\\", 2);
    std::size_t share_end =
        server_end == std::string_view::npos ? std::string_view::npos : path.find_first_of("/\\", server_end + 1);
    parts.emplace_back(path.substr(0, share_end));
    pos = share_end == std::string_view::npos ? path.size() : share_end;
  } else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.emplace_back(path.substr(0, 2));
    pos = 2;
  }
  if (pos < path.size() && is_sep(path[pos])) {
    parts.emplace_back("\\");
    while (pos < path.size() && is_sep(path[pos])) ++pos;
  }
  bool first = parts.empty();
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_sep(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    // A '.' is kept only as the first part of a path without a prefix or root, and each name
    // passes through utf8_lossy.
    if (!name.empty() && !(name == "." && !first)) parts.push_back(core::utf8_lossy(name));
    first = false;
    pos = end;
    while (pos < path.size() && is_sep(path[pos])) ++pos;
  }
  return parts;
}

std::vector<std::string> diagnostic_messages(const std::vector<spec::Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  out.reserve(diagnostics.size());
  // Only the message of each diagnostic is kept, in order.
  for (const auto& d : diagnostics) out.push_back(d.message);
  return out;
}

}  // namespace cv::commands
