// Body of `connector`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/connection.hpp"

namespace cv::commands {

Exit run_connector_command(ConnectorCommand command, CommandContext& ctx);

}  // namespace cv::commands
