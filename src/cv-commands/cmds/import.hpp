// The `import` subcommands: one frame that every importer runs in (find the
// working copy, build the options, resolve PATH, run the importer, write the
// layers and report them), the options and the layer writer, and the
// routes of the six subcommands into their domain libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/import.hpp"
#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-elastic/settings.hpp"
#include "cv-spec/import/model.hpp"
#include "cv-telegraf/hiera/data_files.hpp"

namespace cv::commands {

/// The options of an import command. The selector is parsed in its short
/// form ("invalid selector: {}"); the prefix must name a visible directory
/// inside the working copy: an empty prefix, "/", an absolute prefix, or a
/// segment that is empty or begins with "." (".." and ".corvane" among
/// them) is a usage error, found before any source is read.
core::Result<spec::ImportOptions> new_import_options(std::string owner, const std::optional<std::string>& selector,
                                                     std::int64_t precedence, std::string prefix);

/// One JSON item per layer: files, instances, path, secrets, source,
/// warnings (every key present).
core::Json import_result_items(const std::vector<spec::ImportedLayer>& layers);

/// Writes every layer file and its extra files below the working-copy root
/// as one batch (a failure before the files are moved into place leaves
/// every one as it was; a file that already holds its text is not
/// rewritten), then prints: {"items":
/// [...]} with JSON output, else per layer "{source} → {path} ({n}
/// instance(s))", "  + {file}" per extra file and "  warning: {}" per
/// warning, texts shown by the one rule (core::shown_text).
core::Status write_import_result(CommandContext& ctx, const WorkingCopy& wc,
                                 const std::vector<spec::ImportedLayer>& layers);

/// What an import command gives the frame.
struct ImportRequest {
  std::filesystem::path path;  // PATH or DIR as typed
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix;
};

/// An importer: the resolved PATH and the options in, the layers out.
using Importer = std::function<core::Result<std::vector<spec::ImportedLayer>>(const std::filesystem::path& path,
                                                                               const spec::ImportOptions& options)>;

/// The frame of every import subcommand, in this order: the working copy
/// (outside one nothing else is checked), the options, PATH joined to the
/// current directory, the importer (an error ends the command with nothing
/// written), the writer. Exit code 0.
Exit run_import(CommandContext& ctx, const ImportRequest& request, const Importer& importer);

/// `import filebeat` and `import winlogbeat`: the frame around the Beats
/// importer, whose one layer carries its route and secret files.
Exit run_beats_import(CommandContext& ctx, elastic::BeatKind kind, const ImportVectorArgs& args);

/// The `--fact` values as a map: each split at its first "=", both sides
/// trimmed of white space, a later value for a variable replacing an
/// earlier one; a value without "=" is the usage error "--fact {}: expected
/// VAR=LABEL".
core::Result<telegraf::Facts> parse_fact_options(const std::vector<std::string>& values);

/// `import telegraf`: the Telegraf importer, with its side-by-side report
/// against `--local`.
Exit run_import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args);

/// `import hiera`: the Hiera importer with its `--fact` values; the
/// hierarchy warnings go under the first layer, after its own.
Exit run_import_hiera(CommandContext& ctx, const ImportHieraArgs& args);

/// The six subcommands.
Exit run_import_command(ImportCommand command, CommandContext& ctx);

}  // namespace cv::commands
