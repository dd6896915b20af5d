// Bodies of `inventory`, and `push_file`, which `targets push` shares.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Exit run_inventory_command(InventoryCommand command, CommandContext& ctx);

/// Sends the file (resolved against the working directory, read as UTF-8
/// text, unchanged) with POST "{resource}/push" ("?dry_run=true" under the
/// dry-run flag), "text/csv" for a ".csv" extension in any ASCII case and
/// "application/json" otherwise; prints the run (or the dry-run effect) and
/// gives 3 when the push is held. An empty answer is success with nothing to
/// show.
Exit push_file(CommandContext& ctx, std::string_view resource_path, const std::filesystem::path& file, bool dry_run);

/// The content type of a pushed file, from its last path component.
std::string pushed_file_content_type(const std::filesystem::path& file);

}  // namespace cv::commands
