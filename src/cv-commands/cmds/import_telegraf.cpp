/*
 * Turns `--fact` options into a map and runs the Telegraf and Hiera importers inside the shared
 * run_import frame. Each run function passes run_import the command's directory, owner, selector,
 * precedence and prefix, together with a lambda that turns the resolved directory and checked
 * ImportOptions into layers. Any error inside the lambda returns early through CV_TRY.
 */
#include "cv-commands/cmds/import_telegraf.hpp"

#include <fmt/format.h>

#include <utility>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/import.hpp"
#include "cv-commands/errors.hpp"
#include "cv-core/text.hpp"
#include "cv-telegraf/hiera/hiera_import.hpp"
#include "cv-telegraf/telegraf_import.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

core::Result<telegraf::Facts> parse_fact_options(const std::vector<std::string>& values) {
  telegraf::Facts facts;
  for (const auto& value : values) {
    const auto eq = value.find('=');
    // Only a missing "=" fails. An empty name or value is accepted, so "empty=" maps empty to "".
    if (eq == std::string::npos) return std::unexpected(fact_option_error(value));
    const std::string_view text = value;
    // Splitting at the first "=" keeps any later ones in the value, so "a==b" gives a to "=b".
    facts.insert_or_assign(std::string(core::trim_white_space(text.substr(0, eq))),
                           std::string(core::trim_white_space(text.substr(eq + 1))));
  }
  return facts;
}

Exit run_import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args) {
  return run_import(ctx, {args.dir, args.owner, args.selector, args.precedence, args.prefix},
                    [&](const fs::path& dir, const spec::ImportOptions& options)
                        -> core::Result<std::vector<spec::ImportedLayer>> {
                      // The main directory's layers are the only ones returned, so they are the
                      // only ones written.
                      auto layers = CV_TRY(telegraf::import_telegraf_dir(dir, options));
                      if (args.local) {
                        // Its errors name it: its files' own names are relative to it.
                        const fs::path dir = resolve_cwd_path(ctx, *args.local);
                        const auto local = CV_TRY(core::add_context(
                            telegraf::import_telegraf_dir(dir, options),
                            fmt::format("--local {}", core::shown_text(dir.string()))));
                        // The local layers serve only this comparison, which adds warnings such as
                        // "inputs.cpu is also in the local directory" to the returned layers.
                        telegraf::report_side_by_side(layers, local);
                      }
                      return layers;
                    });
}

Exit run_import_hiera(CommandContext& ctx, const ImportHieraArgs& args) {
  // The frame's options check the prefix; selector and precedence are the
  // importer's own, per data file.
  return run_import(ctx, {args.dir, args.owner, std::nullopt, 0, args.prefix},
                    [&](const fs::path& dir, const spec::ImportOptions& options)
                        -> core::Result<std::vector<spec::ImportedLayer>> {
                      // `--fact` is parsed only inside the lambda, so the frame's checks run
                      // first: outside a working copy, a bad `--fact` still reports "not in a
                      // working copy".
                      telegraf::HieraImportOptions hiera{options.owner, options.prefix, CV_TRY(parse_fact_options(args.facts))};
                      telegraf::HieraImport result = CV_TRY(telegraf::import_hiera(dir, hiera));
                      // With no layers there is no entry to carry the hierarchy warnings.
                      if (!result.layers.empty()) {
                        // Appending after the layer's own warnings prints them below them: the
                        // telegraf::ensure warning first, then level Remote, then first-found.
                        auto& warnings = result.layers.front().warnings;
                        warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
                      }
                      return std::move(result.layers);
                    });
}

}  // namespace cv::commands
