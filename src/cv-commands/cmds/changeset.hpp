// Body of `changeset`: list, show, validate, review, merge, close and revert
// change sets on the server, and `submit`, which turns the working copy's
// edits into a change set, validates it and submits it for review.
#pragma once

#include <optional>
#include <string>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/changeset.hpp"
#include "cv-commands/workcopy/tree_compare.hpp"

namespace cv::commands {

Exit run_changeset_command(ChangesetCommand command, CommandContext& ctx);

/// Creates the change set of the working copy around the current directory,
/// or brings the one base.json records up to date with it; records it in
/// base.json, validates it and submits it with the digest the server gives.
/// 0 when submitted (or left validating with --no-wait), 3 when the
/// validation did not pass.
Exit submit_change_set(CommandContext& ctx, const std::string& message, const std::optional<std::string>& external_ref,
                       const CanonicalText& canonical);

}  // namespace cv::commands
