/*
 * Holds a fixed array of pointers to the plain table views and offers it whole or looked up by
 * name.
 */
#include "support/table_views.hpp"

namespace cv::testing {

namespace {
// The array has 32 entries, and each table added to table_views must get an entry here too, or the
// tests that go over every table do not see it.
const commands::TableView* const all_views[] = {
    &commands::table_views::hosts,
    &commands::table_views::inventory_records,
    &commands::table_views::diagnostics_list,
    &commands::table_views::agent_units,
    &commands::table_views::agent_logs,
    &commands::table_views::agent_events,
    &commands::table_views::user_list,
    &commands::table_views::team_list,
    &commands::table_views::role_binding_list,
    &commands::table_views::service_account_list,
    &commands::table_views::token_list,
    &commands::table_views::mcp_grant_list,
    &commands::table_views::enrollment_token_list,
    &commands::table_views::trust_anchor_list,
    &commands::table_views::zone_list,
    &commands::table_views::audit_events,
    &commands::table_views::audit_sink_list,
    &commands::table_views::platform_tenant_list,
    &commands::table_views::assistant_providers,
    &commands::table_views::catalog_search,
    &commands::table_views::connector_list,
    &commands::table_views::targets_list,
    &commands::table_views::targets_versions,
    &commands::table_views::targets_runs,
    &commands::table_views::releases,
    &commands::table_views::secret_list,
    &commands::table_views::secret_deliveries,
    &commands::table_views::journey_list,
    &commands::table_views::journey_runs,
    &commands::table_views::journey_results,
    &commands::table_views::explore_sessions,
    &commands::table_views::explore_runners,
};
}  // namespace

// The span covers the array in declaration order, and its static storage keeps the span valid.
std::span<const commands::TableView* const> all_table_views() { return all_views; }

// This is a linear search by name, and the first match wins.
const commands::TableView* find_table_view(std::string_view name) {
  for (const commands::TableView* v : all_views)
    if (v->name == name) return v;
  return nullptr;
}

}  // namespace cv::testing
