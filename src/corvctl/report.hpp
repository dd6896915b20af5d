// Exit codes and the final report of a command's result.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::corvctl {

/// 2 for a usage error; 3 for an API error of status 409, 412 or 422; else 1.
std::uint8_t exit_code_for_error(const core::Error& error);

/// The plain error "no context {}".
core::Error no_context_error(const std::string& name);

/// What the dispatcher gives back: the command's own exit code, or its error.
using CommandResult = core::Result<std::uint8_t>;

/// Prints a failed command's error (and, with JSON output, an API error's
/// body on standard output) and gives the exit code. A broken pipe on
/// standard output ends the run quietly.
std::uint8_t report_command_result(commands::CommandContext& ctx, const CommandResult& result);

/// The end of a dispatched command: the final report, then one flush of
/// standard output. A failed flush is the command's error, so that lost
/// output never exits 0.
std::uint8_t finish_command(commands::CommandContext& ctx, const CommandResult& result);

}  // namespace cv::corvctl
