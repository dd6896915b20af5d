// Helpers many server-side commands share: following a long operation to its
// end, and finding the one agent of a host a command acts on.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/grammar/values.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Polls "/api/v1/operations/{id}" every poll interval until the state is
/// "succeeded" or "failed" and gives that final object (a failed operation is
/// not an error here). Writes "{kind} {state}: {progress}%" to the error
/// stream whenever the line changes.
core::Result<core::Json> wait_for_operation(CommandContext& ctx, const core::Json& started);

/// A host record and its agents.
struct HostAgents {
  core::Json host;                // the answer of GET "/api/v1/hosts/{}"
  std::vector<core::Json> agents;  // its "agents"; empty when that is not an array
};
/// Reads the host (its name kept in one path segment).
core::Result<HostAgents> read_host_agents(CommandContext& ctx, std::string_view host);

/// The one agent instance of the host, of the given kind when one is given.
core::Result<core::Json> resolve_host_agent(CommandContext& ctx, std::string_view host,
                                            std::optional<AgentKind> kind);

}  // namespace cv::commands
