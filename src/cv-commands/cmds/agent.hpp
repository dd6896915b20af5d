// Body of `agent`: one agent instance of a host read or acted on through its
// REST resource, event taps, Elastic Agent diagnostics, and enrollment of an
// agent on this host (cmds/enroll.hpp).
#pragma once

#include <string>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/agents.hpp"

namespace cv::commands {

Exit run_agent_command(AgentCommand command, CommandContext& ctx);

/// "/api/v1/agents/{id}" with the record's "id" as one encoded segment. A
/// record without a non-empty "id" text is refused: a request on the bare
/// collection path would act on every agent.
core::Result<std::string> agent_base_path(const core::Json& record);

}  // namespace cv::commands
