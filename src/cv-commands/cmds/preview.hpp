// Bodies of the preview commands `validate`, `render`, `explain` and
// `impact`: each asks the server what it would make of the spec with the
// working copy's edits laid over its base revision, and changes nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/preview.hpp"
#include "cv-commands/workcopy/tree_compare.hpp"

namespace cv::commands {

/// The request body every preview starts from. Inside a working copy
/// {"base_revision", "changes"}: one {"path", "content"} per changed file in
/// path order ("content" null for a deleted file), none with `base_alone`;
/// outside one the empty object. The working copy is read under its shared
/// lock.
core::Result<core::Json> read_preview_files(CommandContext& ctx, bool base_alone, const CanonicalText& canonical);

/// The agent a render or explain is about: {"agent_id"} for the one agent of
/// the kind on the host when no version is given, else {"host",
/// "agent_kind", "agent_version"}. Without a kind the host's agents must
/// run exactly one kind (usage errors "host {} has no agents; give --kind"
/// and "host {} has several agent kinds; give --kind").
core::Result<core::Json> resolve_preview_target(CommandContext& ctx, std::string_view host,
                                                std::optional<AgentKind> kind,
                                                const std::optional<std::string>& version);

Exit run_validate_command(ValidateArgs args, CommandContext& ctx);
Exit run_render_command(RenderArgs args, CommandContext& ctx);
Exit run_explain_command(ExplainArgs args, CommandContext& ctx);
Exit run_impact_command(ImpactArgs args, CommandContext& ctx);

}  // namespace cv::commands
