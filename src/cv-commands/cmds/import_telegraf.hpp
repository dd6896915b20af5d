// `import telegraf` and `import hiera` in the one import frame: the
// Telegraf importer with its side-by-side report, and the Hiera importer
// with its `--fact` values and its hierarchy warnings.
#pragma once

#include <string>
#include <vector>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/import.hpp"
#include "cv-telegraf/hiera/data_files.hpp"

namespace cv::commands {

/// The `--fact` values as a map: each split at its first "=", both sides
/// trimmed of white space, a later value for a variable replacing an
/// earlier one; a value without "=" is the usage error "--fact {}: expected
/// VAR=LABEL".
core::Result<telegraf::Facts> parse_fact_options(const std::vector<std::string>& values);

Exit run_import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args);

/// The hierarchy warnings go under the first layer, after its own.
Exit run_import_hiera(CommandContext& ctx, const ImportHieraArgs& args);

}  // namespace cv::commands
