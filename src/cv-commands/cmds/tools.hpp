// Bodies of the local plug-in tools `telegraf-parse` and `vector-vrl`, and
// of `catalog`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/tools.hpp"

namespace cv::commands {

Exit run_catalog_command(CatalogCommand command, CommandContext& ctx);

}  // namespace cv::commands
