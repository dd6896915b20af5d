/*
 * Declares each plain result table as data. A constant array of columns, each a header and the
 * answer key it reads, is paired in table_views with a view name and the answer member "items"
 * that holds the rows. table_view_text picks that member and hands it to render_json_table, and
 * render_table_view passes that text as a callback to render_view. Column keys decide how a cell
 * is shown: a key ending in "_at" goes through cell_time, a URL key through core::shown_url, a key
 * starting with "/" is a JSON pointer into nested members, and the rest go through cell_at.
 */
#include "cv-commands/output/table_views.hpp"

#include "cv-commands/output/view.hpp"

namespace cv::commands {
namespace {

// "last_seen_at" ends in "_at", so LAST SEEN goes through cell_time, which turns
// "2026-01-31T10:20:30.123456Z" into "2026-01-31T10:20:30Z".
constexpr TableColumn hosts_columns[] = {
    {"NAME", "name"},
    {"KIND", "kind"},
    {"OWNER", "owner"},
    {"LAST SEEN", "last_seen_at"},
    {"LABELS", "labels"},
};
// Entries are listed in on-screen column order; each header is printed as given and measured in
// terminal columns.
constexpr TableColumn inventory_records_columns[] = {
    {"KEY", "key"},
    {"HOST", "host"},
    {"LABELS", "labels"},
    {"AGENTS", "agents"},
    {"LAST SEEN", "last_seen_at"},
};
// ERROR is the last column, so it is never padded and any white space at its end is trimmed.
constexpr TableColumn diagnostics_list_columns[] = {
    {"ACTION", "action_id"},
    {"STATE", "state"},
    {"SIZE", "size"},
    {"REQUESTED", "requested_at"},
    {"ERROR", "error"},
};
// UPDATED reads "updated_at" and so is a timestamp cell; MESSAGE, being last, is never padded.
constexpr TableColumn agent_units_columns[] = {
    {"COMPONENT", "component_id"},
    {"UNIT", "unit_id"},
    {"TYPE", "unit_type"},
    {"STATE", "state"},
    {"UPDATED", "updated_at"},
    {"MESSAGE", "message"},
};
// TIME reads "ts", which does not end in "_at", so the value is shown as the answer gives it,
// fractions of seconds included.
constexpr TableColumn agent_logs_columns[] = {
    {"TIME", "ts"},
    {"LEVEL", "level"},
    {"SOURCE", "source"},
    {"INSTANCE", "instance_key"},
    {"MESSAGE", "message"},
};
// TIME reads "ts" here too and is not cut by cell_time; FROM, TO and DETAIL are plain cells.
constexpr TableColumn agent_events_columns[] = {
    {"TIME", "ts"},
    {"FIELD", "field"},
    {"FROM", "from"},
    {"TO", "to"},
    {"DETAIL", "detail"},
};
// NAME reads "display_name": the header and the key differ, and only the key is looked up.
constexpr TableColumn user_list_columns[] = {
    {"ID", "id"},
    {"KIND", "kind"},
    {"NAME", "display_name"},
    {"SUBJECT", "subject"},
    {"EMAIL", "email"},
    {"TEAMS", "teams"},
    {"DISABLED", "disabled"},
};
constexpr TableColumn team_list_columns[] = {
    {"SLUG", "slug"},
    {"NAME", "display_name"},
    {"SOURCE", "source"},
    {"EXTERNAL ID", "external_id"},
    {"ID", "id"},
};
// Of the time-like columns only EXPIRES and REVIEWED end in "_at"; "expired" and "review_due" go
// through cell_at.
constexpr TableColumn role_binding_list_columns[] = {
    {"ID", "id"},
    {"SUBJECT", "subject_kind"},
    {"SUBJECT ID", "subject_id"},
    {"ROLE", "role"},
    {"SCOPE", "scope"},
    {"EXPIRES", "expires_at"},
    {"EXPIRED", "expired"},
    {"REVIEW DUE", "review_due"},
    {"REVIEWED", "reviewed_at"},
};
constexpr TableColumn service_account_list_columns[] = {
    {"ID", "id"},
    {"NAME", "name"},
    {"OWNER", "owner"},
    {"CREATED", "created_at"},
};
// EXPIRES and LAST USED are timestamps by suffix; REVOKED is a plain cell.
constexpr TableColumn token_list_columns[] = {
    {"ID", "id"},
    {"NAME", "name"},
    {"PREFIX", "prefix"},
    {"OWNER", "owner"},
    {"ROLES", "roles"},
    {"EXPIRES", "expires_at"},
    {"LAST USED", "last_used_at"},
    {"REVOKED", "revoked"},
};
// CONNECTED reads "created_at", so it is shown as a timestamp under a header unlike its key.
constexpr TableColumn mcp_grant_list_columns[] = {
    {"ID", "id"},
    {"CLIENT", "client_name"},
    {"USER", "user"},
    {"ROLES", "roles"},
    {"CONNECTED", "created_at"},
    {"LAST USED", "last_used_at"},
    {"EXPIRES", "expires_at"},
};
// Eleven columns; every column but the last, REVOKED, is padded to its longest cell, so one long
// LABELS value widens every line.
constexpr TableColumn enrollment_token_list_columns[] = {
    {"ID", "id"},
    {"NAME", "name"},
    {"AGENT KIND", "agent_kind"},
    {"MODE", "mode"},
    {"PREFIX", "prefix"},
    {"LABELS", "labels"},
    {"USES", "uses"},
    {"MAX", "max_uses"},
    {"APPROVAL", "requires_approval"},
    {"EXPIRES", "expires_at"},
    {"REVOKED", "revoked"},
};
// "not_after" does not end in "_at" and is shown as given; "crl_url" goes through core::shown_url.
constexpr TableColumn trust_anchor_list_columns[] = {
    {"ID", "id"},
    {"NAME", "name"},
    {"SUBJECT", "subject"},
    {"NOT AFTER", "not_after"},
    {"CRL", "crl_url"},
    {"HOST MAPPING", "host_mapping"},
};
// A short table: ID and CIDR are padded, and LABELS, being last, is trimmed at its end.
constexpr TableColumn zone_list_columns[] = {
    {"ID", "id"},
    {"CIDR", "cidr"},
    {"LABELS", "labels"},
};
// TIME reads "ts" and stays as given; ACTOR reads "actor_id", and ID reads "object_id".
constexpr TableColumn audit_events_columns[] = {
    {"SEQ", "seq"},
    {"TIME", "ts"},
    {"ACTOR", "actor_id"},
    {"ACTION", "action"},
    {"OBJECT", "object_kind"},
    {"ID", "object_id"},
    {"DETAILS", "details"},
};
// CURSOR reads "cursor_seq"; LAST ERROR is last and so is never padded.
constexpr TableColumn audit_sink_list_columns[] = {
    {"ID", "id"},
    {"KIND", "kind"},
    {"CONFIG", "config"},
    {"CURSOR", "cursor_seq"},
    {"LAG", "lag"},
    {"LAST ERROR", "last_error"},
};
// NAME reads "display_name"; CREATED is a timestamp by its "_at" key.
constexpr TableColumn platform_tenant_list_columns[] = {
    {"SLUG", "slug"},
    {"NAME", "display_name"},
    {"STATE", "state"},
    {"ID", "id"},
    {"CREATED", "created_at"},
};
// "base_url" ends in "_url", so BASE URL goes through core::shown_url; API KEY reads
// "api_key_set".
constexpr TableColumn assistant_providers_columns[] = {
    {"NAME", "name"},
    {"KIND", "kind"},
    {"BASE URL", "base_url"},
    {"API KEY", "api_key_set"},
    {"ENABLED", "enabled"},
    {"MODELS", "models"},
};
// Every key here is plain, so each cell comes from cell_at.
constexpr TableColumn catalog_search_columns[] = {
    {"SECTION", "section"},
    {"PLUGIN", "plugin"},
    {"SINCE", "since"},
    {"DEPRECATED", "deprecated"},
    {"DESCRIPTION", "description"},
};
// LAST SEEN is the only timestamp column; INSTANCES reads "instances" through cell_at.
constexpr TableColumn connector_list_columns[] = {
    {"NAME", "name"},
    {"ONLINE", "online"},
    {"VERSION", "version"},
    {"ASSURANCE", "assurance"},
    {"INSTANCES", "instances"},
    {"LAST SEEN", "last_seen_at"},
};
// VERSION and TARGETS read "/version/version" and "/version/count", JSON pointers into the row's
// "version" object.
constexpr TableColumn targets_list_columns[] = {
    {"NAME", "name"},
    {"OWNER", "owner"},
    {"SOURCE", "source"},
    {"CONNECTION", "connection"},
    {"VERSION", "/version/version"},
    {"TARGETS", "/version/count"},
    {"USES", "uses"},
};
// Here "version" and "count" are top-level members, unlike the pointers of targets_list_columns.
constexpr TableColumn targets_versions_columns[] = {
    {"VERSION", "version"},
    {"TARGETS", "count"},
    {"RUN", "run_id"},
    {"CREATED", "created_at"},
};
// Four columns point into "/effect/targets"; a row without that object gets the cell cell_at makes
// for a missing value, a dash as for any missing member.
constexpr TableColumn targets_runs_columns[] = {
    {"RUN", "id"},
    {"TRIGGER", "trigger"},
    {"STATE", "state"},
    {"TARGETS", "/effect/targets/count"},
    {"ADDED", "/effect/targets/added"},
    {"REMOVED", "/effect/targets/removed"},
    {"VERSION", "/effect/targets/version"},
    {"CREATED", "created_at"},
};
// "set_at" makes SET a timestamp column.
constexpr TableColumn releases_columns[] = {
    {"AGENT KIND", "agent_kind"},
    {"REVISION", "revision"},
    {"ROLLOUT", "rollout_id"},
    {"SET", "set_at"},
};
// SPEC REFS and AGENTS are JSON pointers into the row's "referenced_by" object.
constexpr TableColumn secret_list_columns[] = {
    {"NAME", "name"},
    {"OWNER", "owner"},
    {"CURRENT", "current_version"},
    {"MIN ASSURANCE", "min_assurance"},
    {"SPEC REFS", "/referenced_by/spec_objects"},
    {"AGENTS", "/referenced_by/agents"},
};
// TIME reads "ts" and is shown as given, not as a cut timestamp.
constexpr TableColumn secret_deliveries_columns[] = {
    {"TIME", "ts"},
    {"VERSION", "version"},
    {"HOST", "host"},
    {"AGENT", "agent_id"},
    {"CHANNEL", "channel"},
    {"ASSURANCE", "assurance"},
};
// Five runner counts come from pointers into the row's "runners" object; LAST RUN is a timestamp
// by its key.
constexpr TableColumn journey_list_columns[] = {
    {"NAME", "name"},
    {"OWNER", "owner"},
    {"INTERVAL", "interval"},
    {"RUNNERS", "/runners/total"},
    {"PASSED", "/runners/passed"},
    {"FAILED", "/runners/failed"},
    {"ERROR", "/runners/error"},
    {"STALE", "/runners/stale"},
    {"LAST RUN", "last_run_at"},
};
// STARTED reads "started_at" and is a timestamp; MS reads "duration_ms" as given.
constexpr TableColumn journey_runs_columns[] = {
    {"RUN", "id"},
    {"RUNNER", "runner"},
    {"RESULT", "result"},
    {"STARTED", "started_at"},
    {"MS", "duration_ms"},
    {"MESSAGE", "message"},
};
// RUNNER reads the pointer "/runner/name" from a nested object.
constexpr TableColumn journey_results_columns[] = {
    {"RUNNER", "/runner/name"},
    {"RESULT", "result"},
    {"MS", "duration_ms"},
    {"RUN", "run_id"},
    {"MESSAGE", "message"},
};
// "start_url" goes through core::shown_url; UNTIL reads "expires_at" and is a timestamp.
constexpr TableColumn explore_sessions_columns[] = {
    {"SESSION", "id"},
    {"RUNNER", "/runner/name"},
    {"START URL", "start_url"},
    {"UNTIL", "expires_at"},
};
// MAX reads "sessions" and SESSIONS reads "open_sessions": a header and its key are paired only
// within each entry.
constexpr TableColumn explore_runners_columns[] = {
    {"RUNNER", "name"},
    {"PAIRED", "paired"},
    {"ONLINE", "online"},
    {"SESSIONS", "open_sessions"},
    {"MAX", "sessions"},
    {"LAST SEEN", "last_seen_at"},
};

}  // namespace

namespace table_views {
// Each view pairs its name with "items" and a column array; the arrays are namespace-scope
// constants, so the spans stay valid.
const TableView hosts{"render_hosts", "items", hosts_columns};
const TableView inventory_records{"render_inventory_records", "items", inventory_records_columns};
const TableView diagnostics_list{"render_diagnostics_list", "items", diagnostics_list_columns};
const TableView agent_units{"render_agent_units", "items", agent_units_columns};
const TableView agent_logs{"render_agent_logs", "items", agent_logs_columns};
const TableView agent_events{"render_agent_events", "items", agent_events_columns};
const TableView user_list{"render_user_list", "items", user_list_columns};
const TableView team_list{"render_team_list", "items", team_list_columns};
const TableView role_binding_list{"render_role_binding_list", "items", role_binding_list_columns};
const TableView service_account_list{"render_service_account_list", "items", service_account_list_columns};
const TableView token_list{"render_token_list", "items", token_list_columns};
const TableView mcp_grant_list{"render_mcp_grant_list", "items", mcp_grant_list_columns};
const TableView enrollment_token_list{"render_enrollment_token_list", "items", enrollment_token_list_columns};
const TableView trust_anchor_list{"render_trust_anchor_list", "items", trust_anchor_list_columns};
const TableView zone_list{"render_zone_list", "items", zone_list_columns};
const TableView audit_events{"render_audit_events", "items", audit_events_columns};
const TableView audit_sink_list{"render_audit_sink_list", "items", audit_sink_list_columns};
const TableView platform_tenant_list{"render_platform_tenant_list", "items", platform_tenant_list_columns};
const TableView assistant_providers{"render_assistant_providers", "items", assistant_providers_columns};
const TableView catalog_search{"render_catalog_search", "items", catalog_search_columns};
const TableView connector_list{"render_connector_list", "items", connector_list_columns};
const TableView targets_list{"render_targets_list", "items", targets_list_columns};
const TableView targets_versions{"render_targets_versions", "items", targets_versions_columns};
const TableView targets_runs{"render_targets_runs", "items", targets_runs_columns};
const TableView releases{"render_releases", "items", releases_columns};
const TableView secret_list{"render_secret_list", "items", secret_list_columns};
const TableView secret_deliveries{"render_secret_deliveries", "items", secret_deliveries_columns};
const TableView journey_list{"render_journey_list", "items", journey_list_columns};
const TableView journey_runs{"render_journey_runs", "items", journey_runs_columns};
const TableView journey_results{"render_journey_results", "items", journey_results_columns};
const TableView explore_sessions{"render_explore_sessions", "items", explore_sessions_columns};
const TableView explore_runners{"render_explore_runners", "items", explore_runners_columns};
}  // namespace table_views

// An empty items_key means the answer itself holds the rows. Otherwise the member is looked up,
// and a missing or non-array member gives the header line alone, since render_json_table makes no
// rows from it.
std::string table_view_text(const Json& answer, const TableView& view) {
  const Json& items = view.items_key.empty() ? answer : member(answer, view.items_key);
  return render_json_table(items, view.columns);
}

core::Status render_table_view(CommandContext& ctx, const Json& answer, const TableView& view) {
  // The lambda captures answer and view by reference, so the text is built from them only when
  // render_view calls it.
  return render_view(ctx, answer, [&] { return table_view_text(answer, view); });
}

}  // namespace cv::commands
