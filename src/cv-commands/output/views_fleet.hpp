// Result views of hosts, host, agents, agent, placements, usage and the
// enrollment instructions of enrollment-token create. The plain tables of
// this family (hosts, inventory records, agent logs/units/events, agent
// diagnostics list) are in table_views.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/output/cells.hpp"

namespace cv::commands {

/// agents: the agents table over the answer's "items".
core::Status render_agents(CommandContext& ctx, const Json& answer);
/// agent show: the agent's field block.
core::Status render_agent_show(CommandContext& ctx, const Json& answer);
/// agent config: the answer's "content" text exactly as received.
core::Status render_agent_config(CommandContext& ctx, const Json& answer);
/// host label: "{name}: {labels}\n".
core::Status render_host_labels(CommandContext& ctx, const Json& answer);
/// agent restart: "restart requested ({id})\n".
core::Status render_restart_requested(CommandContext& ctx, const Json& answer);
/// agent action: "queued {type} action {id}\n".
core::Status render_action_queued(CommandContext& ctx, const Json& answer);
/// agent diagnostics request: "requested diagnostics {id} from {host}\n".
core::Status render_diagnostics_requested(CommandContext& ctx, const Json& answer, std::string_view host);
/// agent diagnostics download, over {"file", "size"}: "wrote {file} ({size} bytes)\n".
core::Status render_diagnostics_downloaded(CommandContext& ctx, const Json& answer);

/// host show (table output only; the command prints its JSON itself).
core::Status render_host_show(CommandContext& ctx, const Json& host, const Json& files);
std::string host_show_text(const Json& host, const Json& files);
/// host owner: "owner changed on {} host(s)\n" and the host names.
core::Status render_host_owner_changed(CommandContext& ctx, const Json& answer);
/// agents summary: the group-by keys as given, AGENTS, then "total: {}\n".
core::Status render_agents_summary(CommandContext& ctx, const Json& answer, const std::vector<std::string>& by);
/// agents pipelines.
core::Status render_agents_pipelines(CommandContext& ctx, const Json& answer);
/// agent live.
core::Status render_agent_live(CommandContext& ctx, const Json& answer);
/// agent pipeline.
core::Status render_agent_pipeline(CommandContext& ctx, const Json& answer);
/// placements: one row per group of every placement.
core::Status render_placements(CommandContext& ctx, const Json& answer);

/// usage list: the answer's "items" whose "runner"."usage" is present and
/// not null, as one array.
Json select_usage_agents(const Json& answer);
/// usage list over the array of select_usage_agents.
core::Status render_usage_list(CommandContext& ctx, const Json& agents);
/// usage show over {"host", "collects", "health"}.
core::Status render_usage_show(CommandContext& ctx, const Json& usage);

/// The install text for a new enrollment token; prints nothing.
std::string render_enroll_instructions(std::string_view agent_kind, std::string_view agent_url);

}  // namespace cv::commands
