// Body of `connection`: connections to outside systems, their runs, and the
// Grafana Cloud steps of a linked stack.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/connection.hpp"

namespace cv::commands {

Exit run_connection_command(ConnectionCommand command, CommandContext& ctx);

/// The `--label` values split at their first "=", later keys replacing
/// earlier ones; a value without "=" is the usage error
/// "--label {}: expected KEY=VALUE".
core::Result<std::map<std::string, std::string>> parse_label_options(const std::vector<std::string>& labels);

}  // namespace cv::commands
