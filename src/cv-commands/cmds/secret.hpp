// Bodies of `secret` and `usage`.
#pragma once

#include <string_view>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_secret_command(SecretCommand command, CommandContext& ctx);
Exit run_usage_command(UsageCommand command, CommandContext& ctx);

/// The value of `secret set`: the file's text unchanged, or standard input
/// without one final line end; on a terminal a prompt goes to the error
/// stream first and the typed value is not echoed.
core::Result<std::string> read_secret_value(CommandContext& ctx, std::string_view name,
                                            const std::optional<std::filesystem::path>& from_file);

}  // namespace cv::commands
