// Helpers the command bodies share: request descriptions, usage errors,
// object paths, picking items out of answers, the default plug-in version,
// file items of the working-copy commands, and small text helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-commands/api/transport.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/diagnostic.hpp"

namespace cv::commands {

using core::Json;

// ---- Request descriptions -------------------------------------------------

/// A request to the server: the path copied, no headers, no body.
ApiRequest request_new(ApiMethod method, std::string_view path);
/// Appends a header (names are given in lower case); never replaces one.
ApiRequest request_param(ApiRequest request, std::string_view name, std::string value);
ApiRequest request_param_str(ApiRequest request, std::string_view name, std::string_view value);


/// A usage error (exit code 2) holding the message.
core::Error error_from_text(std::string_view message);

// ---- Paths of one named object ---------------------------------------------

/// "/api/v1/connections/{}", "/api/v1/targets/{}", "/api/v1/rollouts/{}"
/// with the name encoded into one path segment. A name that URL
/// normalisation would drop or climb with ("", ".", "..") is refused with a
/// usage error, so that a name never changes which resource is addressed.
core::Result<std::string> connection_path(std::string_view name);
core::Result<std::string> targets_path(std::string_view name);
core::Result<std::string> rollout_path(std::string_view id);
/// "/api/v1/change-sets/{}", with the same rule.
core::Result<std::string> change_set_path(std::string_view reference);

/// The change set a command means: the reference given on the command line
/// as it is, else the number (decimal) of the change set the working copy
/// around `start` recorded. Neither: the usage error "no change set given
/// and the working copy has none"; a broken base.json: its error.
core::Result<std::string> resolve_change_set_ref(const std::filesystem::path& start,
                                                 const std::optional<std::string>& reference);

/// The encoded path segment of a name, or the usage error for "", "." and "..".
core::Result<std::string> encode_path_segment(std::string_view name);

// ---- Selection over answer items (order kept) ------------------------------

/// Items whose "kind" is the text, byte for byte.
std::vector<const Json*> filter_json_by_kind(const Json& items, std::string_view kind);
/// Without a kind: every item; else the items whose "kind" is the kind's name.
std::vector<Json> agent_kinds_from_json(std::vector<Json> items, std::optional<core::AgentKind> kind);
/// Items whose "result" is not the text "passed".
std::vector<Json> collect_result_items(std::vector<Json> items);
bool match_action_id(const Json& item, std::string_view wanted);
/// "subject", "email" or "display_name" equal to the argument with ASCII
/// letters compared without case.
bool member_matches(const Json& item, std::string_view argument);
std::vector<const Json*> collect_filtered_refs(const Json& answer, std::string_view argument);
/// The "kind" texts of the items, sorted by bytes, each once.
std::set<std::string> sort_texts_dedup(const Json& items);
/// The string elements of an array, in order.
std::vector<std::string> collect_json_texts(const Json& value);
/// The item's "version" when its "agent_kind" is the kind's name.
std::optional<std::string> bundle_version_of_kind(const Json& item, core::AgentKind kind);
/// The kinds' names, in order.
std::vector<std::string> agent_kind_names(const std::vector<core::AgentKind>& kinds);

// ---- Default version of an agent kind -------------------------------------

struct VersionCount {
  std::int64_t count = 0;
  std::string version;
  bool operator==(const VersionCount&) const = default;
};

/// A row of a version group: "key"."version" when a non-empty text, with
/// "count" as a signed integer (0 when missing or not one).
std::optional<VersionCount> version_count_row(const Json& group);
/// The better of two rows: the higher count, then the greater version;
/// the next row wins unless the best is strictly greater.
VersionCount most_common_version(VersionCount best, VersionCount next);
/// The most common version of an agents summary grouped by version.
std::optional<std::string> most_common_version_of(const Json& summary);

// ---- File items of the working-copy and change-set commands ---------------

/// {"path", "content"} per entry in path order; an absent text (a deleted
/// file) gives "content": null.
std::vector<Json> file_content_items(const std::map<std::string, std::optional<std::string>>& files);
/// {"path", "change"} per entry in path order, the change already named
/// ("added", "deleted", "modified").
std::vector<Json> file_change_items(const std::map<std::string, std::string>& changes);
/// {"path", "change", "unified"} per change in path order. A change is its
/// kind name and the working text (absent for a deleted file); unified is
/// the diff maker's text for the path, the base text (empty when the base
/// lacks the path) and the working text (empty when deleted).
using FileDiffMaker = std::function<std::string(std::string_view path, std::string_view old_text,
                                                std::string_view new_text)>;
std::vector<Json> file_diff_items(
    const std::map<std::string, std::pair<std::string, std::optional<std::string>>>& changes,
    const std::map<std::string, std::string>& base, const FileDiffMaker& unified_diff);
/// Appends each text as two spaces, the text and "\n".
void indented_lines(const std::vector<std::string>& texts, std::string& out);
/// A JSON array of the paths; fails when one is not valid Unicode.
core::Result<Json> paths_to_json(const std::vector<std::filesystem::path>& paths);

// ---- Working-copy paths ---------------------------------------------------

/// Each argument made relative to the working copy, in command-line order;
/// the first failure is the error. The set is sorted and has no duplicates.
using RelativePath = std::function<core::Result<std::string>(std::string_view argument)>;
core::Result<std::set<std::string>> collect_or_first_error(const std::vector<std::string>& arguments,
                                                           const RelativePath& relative);

/// The entries whose path passes the filter, each present text replaced by
/// its canonical text (kept as it is when it has none).
using SpecTreeView = std::map<std::string, std::optional<std::string>>;
using Canonicalize = std::function<std::optional<std::string>(std::string_view path, std::string_view text)>;
using PathFilter = std::function<bool(std::string_view path)>;
SpecTreeView canonical_tree_view(const SpecTreeView& tree, const PathFilter& keep, const Canonicalize& canonical);

// ---- Option defaults --------------------------------------------------------

enum class OptionDefault { import_precedence, catalog_kind, output, log_limit };
/// "400", "telegraf", "table", "20"; built once per process.
const std::string& option_default_text(OptionDefault option);

// ---- Text helpers ------------------------------------------------------------

/// White_Space (the Unicode property) removed at both ends / at the end.
inline std::string_view trim_whitespace(std::string_view text) { return core::trim_white_space(text); }
inline std::string_view trim_end_whitespace(std::string_view text) { return core::trim_end_white_space(text); }

/// The text without one trailing copy of the character, or nothing when it
/// does not end with it.
std::optional<std::string_view> str_strip_suffix_char(std::string_view text, char c);
/// The text without every trailing repetition of the character.
std::string_view trim_end_char(std::string_view text, char c);
std::optional<std::pair<std::string, std::string>> zip_opt_texts(const std::optional<std::string>& a,
                                                                const std::optional<std::string>& b);
std::string join_strings(const std::vector<std::string>& texts, std::string_view separator);
std::string join_strs(const std::vector<std::string_view>& texts, std::string_view separator);

/// The text without one trailing "\r\n" or "\n".
std::string_view trim_line_end(std::string_view text);
/// The lines of an environment file except those beginning with
/// "VECTOR_CONFIG=", each ended by "\n".
std::string drop_vector_config_lines(std::string_view text);
/// The elements as objects, or "a JSON table is an array of objects".
std::expected<std::vector<Json>, std::string> collect_object_table(std::vector<Json> elements);

// ---- Path parts, repeated entries, diagnostic messages ---------------------

/// The components of a path with "/" or "\" separators: a drive prefix as
/// written, the root as "\", "." (only at the start), "..", and names;
/// repeated separators collapse.
std::vector<std::string> collect_path_parts(std::string_view path);

/// The entries whose list (or set) holds at least two elements, key order.
template <class Map>
std::vector<std::pair<const typename Map::key_type*, const typename Map::mapped_type*>> repeated_entries(
    const Map& map) {
  std::vector<std::pair<const typename Map::key_type*, const typename Map::mapped_type*>> out;
  for (const auto& [k, v] : map)
    if (v.size() >= 2) out.emplace_back(&k, &v);
  return out;
}

/// A replacement of a diff: removed lines and added lines.
using Replacement = std::pair<std::vector<std::string>, std::vector<std::string>>;
using ReplacementIndex = std::map<Replacement, std::set<std::string>>;
using FieldTypeMap = std::map<std::string, std::set<std::string>>;

inline auto repeated_replacements(const ReplacementIndex& index) { return repeated_entries(index); }
inline auto type_conflict_entries(const FieldTypeMap& types) { return repeated_entries(types); }

std::vector<std::string> diagnostic_messages(const std::vector<spec::Diagnostic>& diagnostics);

}  // namespace cv::commands
