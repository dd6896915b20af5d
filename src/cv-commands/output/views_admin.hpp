// Result views of the administration commands with a layout of their own.
// The plain administration tables are in table_views.hpp.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-commands/output/cells.hpp"

namespace cv::commands {

/// team show: field block, an empty line, the members table.
core::Status render_team_show(CommandContext& ctx, const Json& answer);
/// tenant show: tenant, state, then one "{usage} / {limit}" row per key.
core::Status render_tenant_show(CommandContext& ctx, const Json& answer);
/// catalog show: field block, options table, sample. agent_kind is the
/// kind's name ("telegraf", ...), version the catalogue version looked in.
core::Status render_catalog_show(CommandContext& ctx, const Json& answer, std::string_view agent_kind,
                                 std::string_view version);
/// connector show: field block, workloads, conditions, instances.
core::Status render_connector_show(CommandContext& ctx, const Json& answer);
/// connector workloads.
core::Status render_connector_workloads(CommandContext& ctx, const Json& answer);

}  // namespace cv::commands
