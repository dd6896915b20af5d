// `agent enroll`: enrolls an agent running on this host with the agent
// endpoint and leaves its credential where the agent reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/grammar/agents.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// The whole command: the optional reuse check, the enroll request, then
/// the kind's files or text.
core::Status enroll_agent(CommandContext& ctx, const EnrollArgs& args);

/// The environment text of the own agent.
std::string corvane_agent_env_text(const core::Json& answer, std::string_view agent_url);

/// The credential an earlier enrollment left in its --out file: the token
/// (telegraf, vector) or the pipeline id (logstash); nothing when none is
/// found or the kind keeps none.
std::optional<std::string> stored_credential(EnrollAgentKind kind, std::string_view old_text);

/// "enrolled {host} as {instance_id}{ (pending approval)}; wrote {paths}":
/// the host name and the instance id shown by core::shown_text, the paths
/// as the caller shows them.
std::string enroll_summary(std::string_view host_name, const core::Json& answer, std::string_view written);
/// The answer as JSON with JSON output, else the summary and "\n".
core::Status print_enroll_outcome(CommandContext& ctx, const core::Json& answer, std::string_view summary);

/// The --out form of every kind: the text written to the --out file, then
/// the summary naming it.
core::Status write_out_file(CommandContext& ctx, const EnrollArgs& args, const core::Json& answer,
                            std::string_view host_name, std::string_view text);

/// This machine's host name and processor architecture, as the enroll
/// request reports them.
std::string local_host_name();
std::string local_arch();

}  // namespace cv::commands
