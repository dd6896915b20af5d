#include "cv-commands/cmds/import.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "cv-core/files.hpp"
#include "cv-core/text.hpp"
#include "cv-elastic/import.hpp"
#include "cv-lscl/import.hpp"
#include "cv-telegraf/hiera/hiera_import.hpp"
#include "cv-telegraf/telegraf_import.hpp"
#include "cv-vector/import.hpp"

namespace cv::commands {

namespace {

// Empty, "/" (the filesystem root once the layer's "/" is added) or
// absolute, and a segment that climbs out (".."), names the working copy's
// own ".corvane", is hidden from every command (".x", "./x") or empty
// ("a//b", no canonical path): each would write where no command reads.
// Trailing "/" characters are allowed: the layer path drops them.
bool prefix_stays_inside(std::string_view prefix) {
  prefix = core::trim_end_char(prefix, '/');
  if (prefix.empty() || prefix.starts_with('/')) return false;
  for (std::string_view segment : core::collect_split(prefix, '/'))
    if (segment.empty() || segment.starts_with('.')) return false;
  return true;
}

core::Json text_array(const std::vector<std::string>& texts) {
  core::Json out = core::Json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

}  // namespace

core::Result<spec::ImportOptions> new_import_options(std::string owner, const std::optional<std::string>& selector,
                                                     std::int64_t precedence, std::string prefix) {
  spec::ImportOptions options{.owner = std::move(owner), .prefix = {}, .selector = std::nullopt, .precedence = precedence};
  if (selector) options.selector = core::selector_to_json(CV_TRY(parse_selector_arg(*selector)));
  if (!prefix_stays_inside(prefix)) return std::unexpected(import_prefix_error(prefix));
  options.prefix = std::move(prefix);
  return options;
}

core::Json import_result_items(const std::vector<spec::ImportedLayer>& layers) {
  core::Json items = core::Json::array();
  for (const auto& layer : layers) {
    core::Json files = core::Json::array();
    for (const auto& file : layer.files) files.push_back(file.path);
    items.push_back({{"source", layer.source},
                     {"path", layer.path},
                     {"instances", text_array(layer.instances)},
                     {"files", std::move(files)},
                     {"secrets", text_array(layer.secrets)},
                     {"warnings", text_array(layer.warnings)}});
  }
  return items;
}

core::Status write_import_result(CommandContext& ctx, const WorkingCopy& wc,
                                 const std::vector<spec::ImportedLayer>& layers) {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  std::unordered_map<std::string_view, int> times;
  for (const auto& layer : layers) {
    all.emplace_back(layer.path, layer.content);
    for (const auto& file : layer.files) all.emplace_back(file.path, file.content);
  }
  for (const auto& [path, content] : all) ++times[path];
  // A file that already holds its text is left alone: re-importing
  // unchanged sources moves nothing into place. It is still checked as the
  // writer checks the others, so a path through a link fails alike. A path
  // given twice (the Logstash and Beats imports do not make theirs unique)
  // is written as before, each text in turn.
  // Per directory, looked at once: whether it is one (in a fresh working
  // copy no file is tried) and whether the way to it was checked.
  std::vector<std::pair<std::string_view, std::string_view>> files;
  std::unordered_map<std::string, bool> directories;
  std::unordered_set<std::string> checked;
  std::string buffer;
  const std::string root = wc.root.native() + "/";
  for (const auto& [path, content] : all) {
    if (times[path] == 1) {
      const std::string target = root + std::string(path);
      std::string parent = target.substr(0, target.rfind('/'));
      auto [dir, fresh] = directories.try_emplace(parent);
      std::error_code ec;
      if (fresh) dir->second = std::filesystem::is_directory(dir->first, ec);
      if (dir->second && core::file_holds(target, content, buffer)) {
        if (checked.insert(std::move(parent)).second) CV_TRY(check_path_below(wc.root, path));
        continue;
      }
    }
    files.emplace_back(path, content);
  }
  // A file holding bytes found neither in the base nor in the import (a
  // hand edit of a layer imported before) goes to the recovery place, named.
  CV_TRY(replace_working_files(wc.root, files, lock_wait(ctx).notice));
  if (ctx.json) return print_json(ctx, core::Json{{"items", import_result_items(layers)}});
  for (const auto& layer : layers) {
    CV_TRY(write_out_line(ctx, fmt::format("{} \u2192 {} ({} instance(s))", core::shown_text(layer.source),
                                           core::shown_text(layer.path), layer.instances.size())));
    for (const auto& file : layer.files) CV_TRY(write_out_line(ctx, "  + " + core::shown_text(file.path)));
    for (const auto& warning : layer.warnings) CV_TRY(write_out_line(ctx, "  warning: " + core::shown_text(warning)));
  }
  return {};
}

Exit run_import(CommandContext& ctx, const ImportRequest& request, const Importer& importer) {
  const HeldWorkingCopy held = CV_TRY(hold_working_copy(ctx, LockMode::exclusive));
  const WorkingCopy& wc = held.wc;
  const spec::ImportOptions options =
      CV_TRY(new_import_options(request.owner, request.selector, request.precedence, request.prefix));
  const std::vector<spec::ImportedLayer> layers = CV_TRY(importer(resolve_cwd_path(ctx, request.path), options));
  CV_TRY(write_import_result(ctx, wc, layers));
  return 0;
}

Exit run_beats_import(CommandContext& ctx, elastic::BeatKind kind, const ImportVectorArgs& args) {
  return run_import(ctx, {args.path, args.owner, args.selector, args.precedence, args.prefix},
                    [kind](const std::filesystem::path& path,
                           const spec::ImportOptions& options) -> core::Result<std::vector<spec::ImportedLayer>> {
                      std::vector<spec::ImportedLayer> layers;
                      layers.push_back(CV_TRY(elastic::import_beats_config(kind, path, options)));
                      return layers;
                    });
}

core::Result<telegraf::Facts> parse_fact_options(const std::vector<std::string>& values) {
  telegraf::Facts facts;
  for (const auto& value : values) {
    const auto eq = value.find('=');
    if (eq == std::string::npos) return std::unexpected(fact_option_error(value));
    const std::string_view text = value;
    facts.insert_or_assign(std::string(core::trim_white_space(text.substr(0, eq))),
                           std::string(core::trim_white_space(text.substr(eq + 1))));
  }
  return facts;
}

Exit run_import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args) {
  return run_import(ctx, {args.dir, args.owner, args.selector, args.precedence, args.prefix},
                    [&](const std::filesystem::path& dir, const spec::ImportOptions& options)
                        -> core::Result<std::vector<spec::ImportedLayer>> {
                      auto layers = CV_TRY(telegraf::import_telegraf_dir(dir, options));
                      if (args.local) {
                        // Its errors name it: its files' own names are relative to it.
                        const std::filesystem::path dir = resolve_cwd_path(ctx, *args.local);
                        const auto local = CV_TRY(core::add_context(
                            telegraf::import_telegraf_dir(dir, options),
                            fmt::format("--local {}", core::shown_text(dir.string()))));
                        telegraf::report_side_by_side(layers, local);
                      }
                      return layers;
                    });
}

Exit run_import_hiera(CommandContext& ctx, const ImportHieraArgs& args) {
  // The frame's options check the prefix; selector and precedence are the
  // importer's own, per data file.
  return run_import(ctx, {args.dir, args.owner, std::nullopt, 0, args.prefix},
                    [&](const std::filesystem::path& dir, const spec::ImportOptions& options)
                        -> core::Result<std::vector<spec::ImportedLayer>> {
                      telegraf::HieraImportOptions hiera{options.owner, options.prefix, CV_TRY(parse_fact_options(args.facts))};
                      telegraf::HieraImport result = CV_TRY(telegraf::import_hiera(dir, hiera));
                      if (!result.layers.empty()) {
                        auto& warnings = result.layers.front().warnings;
                        warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
                      }
                      return std::move(result.layers);
                    });
}

Exit run_import_command(ImportCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](import_cmd::Vector& c) {
            const auto& a = c.args;
            return run_import(ctx, {a.path, a.owner, a.selector, a.precedence, a.prefix}, vector::import_vector);
          },
          [&](import_cmd::Logstash& c) {
            const auto& a = c.args;
            return run_import(ctx, {a.path, a.owner, a.selector, a.precedence, a.prefix},
                              [&](const std::filesystem::path& path, const spec::ImportOptions& options) {
                                return lscl::import_logstash(path, options, a.escapes);
                              });
          },
          [&](import_cmd::Telegraf& c) { return run_import_telegraf(ctx, c.args); },
          [&](import_cmd::Hiera& c) { return run_import_hiera(ctx, c.args); },
          [&](import_cmd::Filebeat& c) { return run_beats_import(ctx, elastic::BeatKind::Filebeat, c.args); },
          [&](import_cmd::Winlogbeat& c) { return run_beats_import(ctx, elastic::BeatKind::Winlogbeat, c.args); },
      },
      command);
}

}  // namespace cv::commands
