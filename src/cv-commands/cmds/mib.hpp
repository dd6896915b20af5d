// Body of `mib`: compiles MIB files and prints their objects, or the
// Telegraf SNMP options of chosen objects. Reads local files only.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/tools.hpp"

namespace cv::commands {

Exit run_mib_command(MibArgs args, CommandContext& ctx);

}  // namespace cv::commands
