// The plain result tables: each is data (the view's name, the answer member
// that holds the rows, the columns), printed by one function.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-commands/output/table.hpp"

namespace cv::commands {

struct TableView {
  std::string_view name;       // the view's name, e.g. "render_hosts"
  std::string_view items_key;  // the answer member with the rows; "" for the answer itself
  std::span<const TableColumn> columns;
};

/// The table text of an answer: render_json_table over answer[items_key]
/// (no rows when missing or not an array).
std::string table_view_text(const Json& answer, const TableView& view);

/// JSON output: the answer unchanged; table output: the table in one write.
core::Status render_table_view(CommandContext& ctx, const Json& answer, const TableView& view);

namespace table_views {
// Fleet
extern const TableView hosts;               // hosts
extern const TableView inventory_records;   // inventory records
extern const TableView diagnostics_list;    // agent diagnostics list
extern const TableView agent_units;         // agent logs (elastic-agent components)
extern const TableView agent_logs;          // agent logs
extern const TableView agent_events;        // agent events
// Administration
extern const TableView user_list;
extern const TableView team_list;
extern const TableView role_binding_list;
extern const TableView service_account_list;
extern const TableView token_list;
extern const TableView mcp_grant_list;
extern const TableView enrollment_token_list;
extern const TableView trust_anchor_list;
extern const TableView zone_list;
extern const TableView audit_events;        // audit events, platform audit
extern const TableView audit_sink_list;
extern const TableView platform_tenant_list;
extern const TableView assistant_providers;
extern const TableView catalog_search;
extern const TableView connector_list;
// Target sets and releases
extern const TableView targets_list;
extern const TableView targets_versions;
extern const TableView targets_runs;
extern const TableView releases;
// Secrets and journeys
extern const TableView secret_list;
extern const TableView secret_deliveries;
extern const TableView journey_list;
extern const TableView journey_runs;
extern const TableView journey_results;     // journey run
extern const TableView explore_sessions;    // journey explore list
extern const TableView explore_runners;     // journey explore runners
}  // namespace table_views

}  // namespace cv::commands
