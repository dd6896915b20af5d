// The canonical TOML text of spec documents: one fixed layout, key order and
// quoting, so that two files with the same content get the same bytes. The
// writer works from a document's JSON form and writes the text itself; the
// comments of the source come back next to their keys (canonical_comments).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-core/kinds.hpp"
#include "cv-spec/canonical_comments.hpp"

namespace cv::spec {

/// A fixed order of keys; keys it does not name follow in byte order.
using KeyOrder = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 4> METADATA_KEY_ORDER{"name", "owner", "description", "labels"};

namespace key_orders {
inline constexpr std::array<std::string_view, 11> layer{
    "precedence", "agentKind", "agentVersions", "routes",     "selector", "tags",
    "tagsFromLabels", "upgradeTo", "useDefaults", "uses", "instances"};
inline constexpr std::array<std::string_view, 3> route{"agentKind", "usableBy", "output"};
inline constexpr std::array<std::string_view, 4> secret{"minAssurance", "grant", "constraints", "source"};
// evidence before secrets and script last, unlike the typed Journey's fields.
inline constexpr std::array<std::string_view, 8> journey{"interval", "timeout",  "selector", "browser",
                                                         "desktop",  "evidence", "secrets",  "script"};
// products last, unlike the typed Usage's fields.
inline constexpr std::array<std::string_view, 6> usage{"selector", "interval", "port", "apps", "web", "products"};
inline constexpr std::array<std::string_view, 18> workload{
    "connector",     "agentKind",   "version",        "image",          "replicas",    "labels",
    "podAnnotations", "ports",      "resources",      "persistence",    "volumes",     "maxUnavailable",
    "nodeSelector",  "tolerations", "priorityClassName", "topologySpread", "env",       "podMonitor"};
inline constexpr std::array<std::string_view, 3> rollout_policy{"appliesTo", "stages", "guardrails"};
inline constexpr std::array<std::string_view, 3> approval_policy{"anyHost", "requireExternalRef", "externalRefPattern"};
// One list for every settings object: the keys of all of them together.
inline constexpr std::array<std::string_view, 24> settings{
    "projectedLabels", "hostTag",        "watchInterval", "pollTimeout",     "upgradeSourceUri",
    "heartbeat",       "status",         "metricLabels",  "failedRunsKept",  "passedRunsKept",
    "statusEvents",    "agentLogs",      "secretDeliveries", "artifactsUnreferenced", "silentAgents",
    "diagnostics",     "defaultModel",   "promptAddendum", "mcp",            "labels",
    "requiredTags",    "requiredAnyTags", "forbiddenTags", "forbiddenAlertLabels"};
inline constexpr std::array<std::string_view, 5> placement{"among", "count", "spread", "label", "grace"};
inline constexpr std::array<std::string_view, 6> template_{"agentKind", "usableBy", "useTag",
                                                           "params",    "instances", "alerts"};
inline constexpr std::array<std::string_view, 6> targets{"usableBy", "key", "attrs", "max", "limits", "source"};
inline constexpr std::array<std::string_view, 9> pipeline{"layer",    "inputs",   "source",   "profile", "url",
                                                          "username", "password", "usableBy", "senders"};
inline constexpr std::array<std::string_view, 5> attachment{"pipeline", "input", "selector", "measurements",
                                                            "enabled"};
}  // namespace key_orders

/// The key order of each kind's spec table, indexed by SpecKind.
inline constexpr std::array<KeyOrder, 14> SPEC_KEY_ORDERS{
    key_orders::layer,           key_orders::route,      key_orders::secret,    key_orders::journey,
    key_orders::usage,           key_orders::workload,   key_orders::rollout_policy,
    key_orders::approval_policy, key_orders::settings,   key_orders::placement, key_orders::template_,
    key_orders::targets,         key_orders::pipeline,   key_orders::attachment};

inline constexpr std::array<std::string_view, 6> PARAM_KEY_ORDER{"type",   "required", "default",
                                                                 "values", "alert",    "description"};
inline constexpr std::array<std::string_view, 5> USE_KEY_ORDER{"template", "with", "tags", "alertLabels", "notes"};
inline constexpr std::array<std::string_view, 7> ALERT_KEY_ORDER{"expr",    "absent",      "window", "for",
                                                                 "summary", "description", "labels"};
// Three keys only: "approval" and "windows" follow in byte order.
inline constexpr std::array<std::string_view, 3> STAGE_KEY_ORDER{"name", "selector", "bakeTime"};
inline constexpr std::array<std::string_view, 3> PARAM_REFERENCE_KEY_ORDER{"param", "each", "format"};
inline constexpr std::array<std::string_view, 3> TARGETS_REFERENCE_KEY_ORDER{"targets", "where", "format"};

/// Keys whose table values are always written inline (with "matchExpressions"
/// also the keys whose arrays of tables stay inline).
inline constexpr std::array<std::string_view, 19> INLINE_TABLE_KEYS{
    "grant",    "among",       "label",       "anyHost",     "browser",     "selector", "usableBy",
    "viewport", "appliesTo",   "heartbeat",   "constraints", "matchLabels", "alertLabels", "labels",
    "forEach",  "attrs",       "limits",      "networkAttrs", "hosts"};
/// Keys below which small tables are written inline.
inline constexpr std::array<std::string_view, 4> COMPACT_TABLE_KEYS{"tags", "with", "output", "options"};

/// The keys of a table in writing order: the keys of the order it has, in
/// the order's order, then every other key in ascending byte order.
std::vector<std::string_view> canonical_key_order(const core::Json& table, KeyOrder order = {});

/// The longest canonical text: a text the spec reader would refuse is no
/// canonical text (the spec file limit).
inline constexpr std::size_t max_canonical_text_bytes = 1048576;

/// The canonical text of a document's JSON form: "apiVersion" and "kind",
/// "[metadata]", the spec table in the kind's key order, the source comments
/// next to their keys. Pure. Nothing when the text would pass `limit` bytes:
/// a header repeats its whole key path, so a small document with a long key
/// over many sub-tables can have a canonical text thousands of times its
/// size; the writer stops as soon as its text passes the limit.
std::optional<std::string> write_canonical_toml(const core::Json& document, core::SpecKind kind,
                                                const SourceComments& comments,
                                                std::size_t limit = max_canonical_text_bytes);

/// null as "", booleans, integers, floats in positional form with ".0" on
/// whole values, strings as basic or multi-line literal strings, arrays on
/// one line, tables inline ("{ k = v }", reference tables in their fixed key
/// order, "{}" when empty).
std::string write_canonical_value(const core::Json& value);

/// A non-empty table with "secretRef", "param", "each" = true, a lone
/// "label" or a string "targets": the placeholders and references.
bool is_reference_table(const core::Json& table);
/// Whether a template param is written as one inline line.
bool is_inline_param(const core::Json& table);

/// A basic string: escapes for control characters, quote and backslash.
std::string write_basic_string(std::string_view text);
/// write_basic_string appended to `out` (a caller that knows the whole
/// length reserves it: see basic_string_size).
void append_basic_string(std::string& out, std::string_view text);
/// The length of write_basic_string's text.
std::size_t basic_string_size(std::string_view text);
/// A basic string, or a multi-line literal string for a text with a line
/// feed that a literal string can hold.
std::string write_string_value(std::string_view text);
/// A bare key when it is [A-Za-z0-9_-]+, else a basic string.
std::string format_toml_key(std::string_view key);

}  // namespace cv::spec
