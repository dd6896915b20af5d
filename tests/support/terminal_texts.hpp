// Hostile texts for the tests of what reaches the terminal: escape
// sequences, CR, LF, NUL, C1 controls, bidi controls and invisible
// characters, the answers of a server that sends them everywhere, and the
// test that none of them arrived raw.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::testing {

/// A word every hostile text holds, to tell where one was shown.
inline constexpr std::string_view kHostileMarker = "HOSTILE";

/// (label, text) pairs, each text holding one kind of hostile character
/// among ordinary ones and the marker word: escape sequences, line breaks,
/// NUL, C1 controls, bidi controls, zero-width and other default-ignorable
/// characters (the Hangul fillers among them), separators, unassigned code
/// points.
const std::vector<std::pair<std::string, std::string>>& hostile_texts();

/// The first character of the output that must never reach a terminal raw
/// (a control character other than the line feeds that end lines, a bidi
/// control, an invisible character of hostile_texts, bytes that are not
/// UTF-8), written as U+XXXX; nothing when there is none.
std::optional<std::string> raw_terminal_character(std::string_view output);

/// Every key the views and command bodies read, as a text.
inline constexpr const char* kAnswerKeys[] = {
    "acting_teams", "action", "action_id", "active", "actor_id", "added", "address", "after", "against", "agent",
    "agent_id", "agent_kind", "agent_kinds", "agent_versions", "agents", "app", "approver", "artifact",
    "artifact_hash", "artifacts", "assurance", "author", "base", "base_revision", "base_url", "before", "by_kind",
    "change", "change_set", "change_sets", "changed", "changes", "channel", "cidr", "client_name", "code",
    "collected", "collects", "command", "comment", "component_id", "component_type", "components", "conditions",
    "config", "connection", "content", "created_at", "created_by", "credential", "crl_url", "current",
    "current_stage", "decision", "default", "deprecated", "description", "desired", "detail", "details",
    "diagnostics", "directive", "display_name", "domains", "drift", "edges", "effect", "email", "entries", "env",
    "error", "evidence", "expires_at", "explain", "external_id", "external_ref", "field", "file", "files", "flags",
    "from", "grant", "groups", "guardrail", "guardrails", "halt_reason", "hash", "health", "health_message",
    "held_run", "history", "history_status", "host", "host_mapping", "host_name", "hosts", "id", "identity",
    "identity_subject", "impact", "input", "inputs", "instance_key", "instance_list", "instances", "interval",
    "inventory", "items", "job", "journey", "journeys", "key", "kind", "label", "label_keys", "label_sources",
    "labels", "last", "last_collection", "last_error", "last_run", "last_run_at", "last_seen_at", "last_source_ip",
    "level", "limits", "link", "log", "match", "media_type", "member_changes", "members", "message", "metrics",
    "min_assurance", "mode", "models", "name", "note", "number", "object", "object_id", "object_kind", "on_type",
    "operator", "outcome", "output", "output_id", "outputs", "owner", "owners", "part", "path", "pattern",
    "pipelines", "placements", "platform", "plugin", "policy", "problems", "products", "properties",
    "quarantine_reason", "reason", "referenced_by", "region", "requirements", "result", "review_due", "reviewer",
    "revision", "revisions", "role", "roles", "rollout", "rollout_id", "rollouts", "rule", "run", "run_id",
    "runner", "runner_states", "runners", "sample", "satisfied_by", "schedule", "schema", "scope", "screenshot",
    "section", "selector", "sensitive_keys", "session", "sessions", "severity", "since", "site", "slug", "source",
    "spec", "spec_objects", "spread_value", "stage", "stages", "start_url", "started_at", "state", "status",
    "step", "steps", "subject", "subject_id", "subject_kind", "sync_reason", "tags", "target", "target_sets",
    "targets", "team", "teams", "template_file", "tenant", "text", "title", "to", "token", "topology", "trigger",
    "type", "unit_id", "unit_type", "unplaced_reason", "url", "usage", "user", "validation", "value", "values",
    "version", "versions", "warning", "winner", "workload", "workloads", "zone"};

// Answers in three shapes, every key holding the hostile text: as a text,
// as a list of an object of texts (and the text), as an object of texts.
// Each object has a hostile key too.

/// A hostile server's answers in three shapes, every key of kAnswerKeys
/// holding the text: as a text; the `nested` keys as a list of an object of
/// texts (and the text), the others as texts; the `nested` keys as an
/// object of texts. Each object has the text as a key too.
std::vector<core::Json> hostile_answers(const std::string& hostile,
                                        std::span<const char* const> nested = kAnswerKeys);

}  // namespace cv::testing
