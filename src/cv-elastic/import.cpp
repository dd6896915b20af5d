/*
 * Turns Beats configuration on disk into one Elastic Agent layer. A file, or each qualifying file
 * of a directory, that mentions the beat word becomes a BeatInstance, together with the input
 * files its filebeat.config.inputs.path points to. assemble_beats_layer then maps every instance
 * through map_beats_inputs and merges their instance tables. It builds the layer document and adds
 * the route files. One BeatInputKeys is shared across all instances, so an input key stays unique
 * over the whole layer, whichever file it comes from.
 */
#include "cv-elastic/import.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-elastic/inputs.hpp"
#include "cv-elastic/output.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/sources.hpp"

namespace cv::elastic {

namespace fs = std::filesystem;

namespace {

// Configuration files of a directory: regular files (a FIFO would block)
// named *.yml or *.yaml exactly, hidden ones passed over.
bool is_config_candidate(const fs::path& path) {
  const fs::path ext = path.extension();
  return (ext == ".yml" || ext == ".yaml") && !path.filename().native().starts_with('.') &&
         spec::is_regular_file_followed(path);
}

// The beat word followed by "." or ":" anywhere in the text.
bool mentions_beat(std::string_view text, std::string_view word) {
  // The search resumes one past each hit, so every occurrence is tried. For "filebeat" in
  // "filebeat.inputs:" the first hit is followed by '.', which is true. "filebeats:" fails at that
  // spot and the search moves on. The character before the word is not checked.
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const auto next = at + word.size();
    if (next < text.size() && (text[next] == '.' || text[next] == ':')) return true;
  }
  return false;
}

std::string without_config_references(std::string_view text) {
  constexpr std::string_view kReference = "${path.config}/";
  std::string out;
  for (auto at = text.find(kReference); at != std::string_view::npos; at = text.find(kReference)) {
    out.append(text.substr(0, at));
    text.remove_prefix(at + kReference.size());
  }
  out.append(text);
  return out;
}

// Relative to the configuration directory when below it, else whole.
std::string input_file_name(const fs::path& file, const fs::path& config_dir) {
  // An empty result (no relative path between them) or a leading ".." means the file is not below
  // the directory. For example, with config_dir /etc/fb, /etc/fb/inputs.d/a.yml gives
  // "inputs.d/a.yml", while /var/x.yml stays "/var/x.yml".
  const fs::path relative = file.lexically_normal().lexically_relative(config_dir.lexically_normal());
  const bool below = !relative.empty() && *relative.begin() != "..";
  std::string name = core::utf8_lossy((below ? relative : file).generic_string());
  // Any backslash left in the name becomes '/', so names always use forward slashes.
  std::ranges::replace(name, '\\', '/');
  return name;
}

}  // namespace

// Problems with the main text or the directory give an empty list rather than an error, so the
// import goes on without input files. Only an unreadable input file fails.
core::Result<std::vector<BeatInputFile>> find_beats_input_files(std::string_view text, const fs::path& config_dir) {
  std::vector<BeatInputFile> files;
  std::vector<std::string> unused;  // the mapping reports what the reader finds
  auto tree = read_beats_yaml("", text, unused);
  if (!tree || !tree->is_object()) return files;
  auto config = take_setting(*tree, "filebeat.config.inputs");
  if (!config || !config->is_object() || config_inputs_disabled(*config)) return files;
  const auto setting = take_setting(*config, "path");
  if (!setting || !setting->is_string()) return files;

  const std::string location = without_config_references(setting->get_ref<const std::string&>());
  const auto slash = location.rfind('/');
  // "/x.yml" lies in the root, not in the configuration directory.
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : location.substr(0, slash);
  std::string_view suffix = slash == std::string::npos ? std::string_view(location)
                                                       : std::string_view(location).substr(slash + 1);
  while (suffix.starts_with('*')) suffix.remove_prefix(1);

  const fs::path dir = fs::path(directory).is_absolute() ? fs::path(directory) : config_dir / directory;
  const auto listed = spec::list_import_directory(dir, [&](const fs::path& entry) {
    return entry.native().ends_with(suffix) && spec::is_regular_file_followed(entry);
  });
  if (!listed) return files;
  for (const auto& file : *listed) {
    std::string file_text = CV_TRY(spec::read_import_source(file));
    files.push_back({input_file_name(file, config_dir), std::move(file_text)});
  }
  return files;
}

// A regular file, after following links, is the only candidate. Its parent, or "." when it has
// none, is the configuration directory, and its stem names the layer. Anything else is listed as a
// directory whose *.yml and *.yaml files are candidates, and its own name names the layer.
core::Result<spec::ImportedLayer> import_beats_config(BeatKind kind, const fs::path& path,
                                                      const spec::ImportOptions& options) {
  std::vector<fs::path> candidates;
  fs::path config_dir;
  std::string source_name;
  if (spec::is_regular_file_followed(path)) {
    candidates.push_back(path);
    config_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    source_name = spec::source_file_stem(path);
  } else {
    candidates = CV_TRY(spec::list_import_directory(path, is_config_candidate));
    config_dir = path;
    source_name = spec::source_file_name(path);
  }

  const std::string_view word = beat_word(kind);
  std::vector<BeatInstance> instances;
  for (const auto& candidate : candidates) {
    std::string text = CV_TRY(spec::read_import_source(candidate));
    // Files that never mention the beat word, such as another Beat's config in the same directory,
    // are skipped without a warning. Their input files are never looked up.
    if (!mentions_beat(text, word)) continue;
    std::vector<BeatInputFile> input_files = CV_TRY(find_beats_input_files(text, config_dir));
    instances.push_back({spec::source_file_name(candidate), std::move(text), std::move(input_files)});
  }
  // Reached when no candidate mentions the beat word, including an empty directory.
  if (instances.empty()) return core::failf("no {} config in {}", word, core::shown_text(path.string()));
  return assemble_beats_layer(kind, source_name, instances, options);
}

// With more than one instance, map_beats_inputs is told so and prefixes each input id with its
// instance's slug. Warnings from every instance go into one list in instance order.
core::Result<spec::ImportedLayer> assemble_beats_layer(BeatKind kind, std::string_view source_name,
                                                       const std::vector<BeatInstance>& instances,
                                                       const spec::ImportOptions& options) {
  std::vector<std::string> warnings;
  core::Json merged = core::Json::object();
  std::vector<BeatRoute> routes;
  std::vector<std::string> secrets;
  std::vector<std::string> names;
  // Keys are unique across the instances: a later input of a key takes the
  // next free one, whichever file it comes from.
  BeatInputKeys taken;
  for (const auto& instance : instances) {
    BeatInstanceResult result = CV_TRY(map_beats_inputs(kind, instance, instances.size() > 1, warnings, taken));
    // The keys are already unique through `taken`, so this assignment only adds keys and never
    // overwrites one.
    for (auto& [key, table] : result.instances.get_ref<core::Json::object_t&>()) merged[key] = std::move(table);
    if (result.route) routes.push_back(std::move(*result.route));
    std::ranges::move(result.secret_names, std::back_inserter(secrets));
    names.push_back(instance.name);
  }
  // What was not imported (modules, autodiscover, disabled inputs) says why.
  if (merged.empty())
    return std::unexpected(
        spec::error_with_warnings(fmt::format("{}: no inputs to import", core::shown_text(source_name)), warnings));

  // The layer's source lists every instance's file name, in order, separated by ", ".
  const std::string source = core::join_strings(names, ", ");
  spec::LayerDraft draft;
  draft.name = "imported-" + spec::visible_slug(source_name, {}, beat_word(kind));
  draft.path = spec::layer_file_path(options, draft.name);
  draft.source = source;
  draft.warnings = std::move(warnings);
  draft.agent_kind = "elastic-agent";
  // The layer spec names the routes only when some instance had an output route. The route files
  // themselves are added after the layer document is built, from the same routes and their secret
  // names.
  if (!routes.empty()) {
    core::Json route_names = core::Json::array();
    for (const auto& route : routes) route_names.push_back(route.name);
    draft.spec["routes"] = std::move(route_names);
  }
  draft.instances = std::move(merged);
  spec::ImportedLayer layer = CV_TRY(spec::build_layer_document(std::move(draft), options));
  CV_TRY(add_beats_route_files(layer, routes, secrets, options, source));
  return layer;
}

}  // namespace cv::elastic
