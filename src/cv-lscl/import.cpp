/*
 * Turns Logstash pipeline text into import layers. import_logstash reads one file or every listed
 * file of a directory, and convert_pipeline_file parses each text and hands its sections to
 * FileWalk, which recurses through branches carrying the conditions in force and turns each plugin
 * into an instance keyed section.plugin.id. One LogstashIdRegistry is shared by every file of an
 * import, so ids stay unique and filter order keeps counting from file to file. A file without
 * plugins is an error when imported alone and a warning when it is part of a directory.
 */
#include "cv-lscl/import.hpp"

#include <fmt/format.h>

#include <iterator>
#include <optional>

#include "cv-core/text.hpp"
#include "cv-lscl/config_files.hpp"
#include "cv-lscl/parse.hpp"
#include "cv-lscl/to_json.hpp"
#include "cv-spec/import/credentials.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/sources.hpp"

namespace cv::lscl {

namespace fs = std::filesystem;

namespace {

// Only ASCII lowercase letters, digits and underscores pass; a name with a hyphen or an uppercase
// letter is skipped with a warning.
bool is_plugin_name(std::string_view name) {
  return std::ranges::all_of(name, [](char c) { return core::is_ascii_lower_or_digit(c) || c == '_'; });
}

class FileWalk {
 public:
  FileWalk(LogstashIdRegistry& registry, std::string_view source, bool escapes)
      : registry_(registry), source_(source), escapes_(escapes) {}

  // Walks statements in text order. Each clause body sees the outer conditions plus its own, and
  // each later clause and the else body see every earlier clause negated: for 'if A {} else if B
  // {} else {}' the bodies get [A], then [!A, B], then [!A, !B].
  void statements(const std::vector<LsclStatement>& list, LsclSectionKind kind,
                  const std::vector<LogstashCondition>& conditions) {
    for (const auto& statement : list) {
      if (const auto* plugin = std::get_if<LsclPlugin>(&statement)) {
        this->plugin(*plugin, kind, conditions);
        continue;
      }
      const auto& branch = std::get<LsclBranch>(statement);
      // A copy, so the conditions pushed for this branch never reach sibling statements.
      std::vector<LogstashCondition> inner = conditions;
      for (const auto& clause : branch.clauses) {
        inner.push_back({clause.condition_text, false});
        statements(clause.body, kind, inner);
        inner.back().negated = true;
      }
      if (branch.else_body) statements(*branch.else_body, kind, inner);
    }
  }

  std::vector<std::string> warnings;
  core::Json instances = core::Json::object();

 private:
  // Converts the attributes to options, takes 'id' out of them to derive a unique instance id,
  // adds 'when' and 'order' by section, then records the instance with any warnings.
  void plugin(const LsclPlugin& plugin, LsclSectionKind kind, const std::vector<LogstashCondition>& conditions) {
    const std::string_view section = lscl_section_word(kind);
    if (!is_plugin_name(plugin.name)) {
      warnings.push_back(fmt::format("{} plugin {}: not a plugin name Corvane keys; skipped", section, plugin.name));
      return;
    }
    core::Json options = lscl_attributes_to_options(plugin.attributes, {.escapes = escapes_, .bareword_booleans = true});

    std::optional<std::string> id_text;
    if (auto id = options.find("id"); id != options.end()) {
      // A non-string id, such as a number or an array, is used in its compact JSON form.
      id_text = id->is_string() ? id->get<std::string>() : core::json_compact(*id);
      options.erase(id);
    }
    // An id that slugifies to nothing, or no id at all, falls back to the plugin name; a base
    // starting with 'corvane' gets a 'c_' prefix because such ids are reserved.
    std::string base = id_text ? spec::slugify_id(*id_text, "_") : std::string();
    if (base.empty()) base = plugin.name;
    if (base.starts_with("corvane")) base = "c_" + base;
    std::string id = base;
    // On a clash the search resumes at the saved suffix for this base, starting at 2: after
    // 'mutate' and 'mutate-2' are taken, a third 'mutate' plugin gets 'mutate-3' and leaves the
    // counter at 4.
    if (registry_.used_ids.contains(id)) {
      auto& n = registry_.next_suffix.try_emplace(base, 2).first->second;
      do id = fmt::format("{}-{}", base, n++);
      while (registry_.used_ids.contains(id));
    }
    // Warns only when a written id was changed; a plugin without an id takes its derived name
    // silently.
    if (id_text && id != *id_text)
      warnings.push_back(fmt::format("{} {} id {}: renamed to {} (ids are [a-z0-9_-], unique; corvane* is reserved)",
                                     section, plugin.name, *id_text, id));
    registry_.used_ids.insert(id);

    switch (kind) {
      case LsclSectionKind::filter:
        if (!conditions.empty()) options["when"] = join_conditions(conditions);
        // Filters get order 0, 10, 20 and so on in walk order, counted across all files of the
        // import.
        options["order"] = registry_.filter_count++ * 10;
        break;
      case LsclSectionKind::output:
        if (!conditions.empty()) options["when"] = join_conditions(conditions);
        break;
      // Inputs never get a 'when'; their conditions are reported as dropped.
      case LsclSectionKind::input:
        if (!conditions.empty())
          warnings.push_back(fmt::format("input.{}.{}: inputs take no condition; {} dropped", plugin.name, id,
                                         join_conditions(conditions)));
        break;
    }
    const std::string key = fmt::format("{}.{}.{}", section, plugin.name, id);
    // Only top-level string option values are scanned for the reserved '@{corvane' text.
    for (const auto& [option, value] : options.get_ref<const core::Json::object_t&>())
      if (value.is_string() && value.get_ref<const std::string&>().find("@{corvane") != std::string::npos)
        warnings.push_back(fmt::format("{}: option {} holds the reserved text @{{corvane", key, option));
    spec::append_credential_warnings(warnings, source_, key, options, spec::EnvReferences::Braced);
    instances[key] = {{"options", std::move(options)}};
  }

  LogstashIdRegistry& registry_;
  std::string_view source_;
  bool escapes_;
};

}  // namespace

// A lone condition that is not negated is returned as written; otherwise each one is parenthesised
// so its own operators stay grouped, so [!A, B] gives '!(A) and (B)'.
std::string join_conditions(const std::vector<LogstashCondition>& conditions) {
  if (conditions.size() == 1 && !conditions.front().negated) return conditions.front().text;
  std::vector<std::string> parts;
  parts.reserve(conditions.size());
  for (const auto& c : conditions) parts.push_back(fmt::format("{}({})", c.negated ? "!" : "", c.text));
  return core::join_strings(parts, " and ");
}

namespace {

std::unexpected<core::Error> no_plugins(std::string_view source) {
  return core::failf("{}: no plugins", core::shown_text(source));
}

// One pipeline file as a layer; nothing for a file that holds no plugin at
// all (comments, blank lines, empty sections), which adds nothing to the
// pipeline Logstash reads. The text goes once it is parsed and the parsed
// configuration once it is walked: of a long value at most two forms are
// held at once.
core::Result<std::optional<spec::ImportedLayer>> convert_pipeline_file(LogstashIdRegistry& registry,
                                                                       std::string_view source, std::string text,
                                                                       const spec::ImportOptions& options,
                                                                       bool escapes) {
  FileWalk walk(registry, source, escapes);
  {
    // A parse error becomes an import error that carries its line number, prefixed with the shown
    // source name.
    auto config = parse_lscl(text, escapes);
    if (!config)
      return std::unexpected(spec::import_parse_error(
          fmt::format("{}: {}", core::shown_text(source), config.error().text()),
          static_cast<std::uint32_t>(config.error().line)));
    // Swapping with an empty string frees the buffer, whereas clear() may keep its capacity.
    std::string().swap(text);
    for (const auto& section : config->sections) walk.statements(section.statements, section.kind, {});
  }
  // No instance and no warning means the file held no plugin at all.
  if (walk.instances.empty() && walk.warnings.empty()) return std::nullopt;
  // Plugins that were all skipped: what the file holds cannot be imported.
  if (walk.instances.empty()) return no_plugins(source);

  spec::LayerDraft draft;
  draft.name = spec::imported_layer_name(source, "logstash");
  draft.path = spec::layer_file_path(options, draft.name);
  draft.source = std::string(source);
  draft.warnings = std::move(walk.warnings);
  draft.agent_kind = "logstash";
  draft.instances = std::move(walk.instances);
  return CV_TRY(spec::build_layer_document(std::move(draft), options));
}

}  // namespace

core::Result<spec::ImportedLayer> convert_logstash_file(LogstashIdRegistry& registry, std::string_view source,
                                                        std::string_view text, const spec::ImportOptions& options,
                                                        bool escapes) {
  // Converting a single text gives no directory to pass an empty file over in, so no plugins is an
  // error here.
  auto layer = CV_TRY(convert_pipeline_file(registry, source, std::string(text), options, escapes));
  if (!layer) return no_plugins(source);
  return std::move(*layer);
}

core::Result<std::vector<spec::ImportedLayer>> import_logstash(const fs::path& path, const spec::ImportOptions& options,
                                                               bool escapes) {
  LogstashIdRegistry registry;
  std::vector<spec::ImportedLayer> layers;
  // A path that resolves to a regular file is imported alone and must hold plugins; any other path
  // is listed as a directory.
  if (spec::is_regular_file_followed(path)) {
    const std::string source = spec::source_file_name(path);
    auto layer = CV_TRY(convert_pipeline_file(registry, source, CV_TRY(spec::read_import_source(path)), options, escapes));
    if (!layer) return no_plugins(source);
    layers.push_back(std::move(*layer));
    return layers;
  }
  const auto files = CV_TRY(spec::list_import_directory(path, is_logstash_config_file));
  // An empty listing fails as 'no config files', which differs from a listing whose files all lack
  // plugins.
  if (files.empty()) return core::failf("{}: no config files", core::shown_text(path.string()));
  // Files without plugins (a "#Moved to ..." placeholder) are passed over,
  // as Logstash reads them; they are named under the first layer.
  std::vector<std::string> passed_over;
  for (const auto& file : files) {
    const std::string source = spec::source_file_name(file);
    auto layer = CV_TRY(convert_pipeline_file(registry, source, CV_TRY(spec::read_import_source(file)), options, escapes));
    if (layer) layers.push_back(std::move(*layer));
    else passed_over.push_back(fmt::format("{}: no plugins; passed over", source));
  }
  // When every listed file lacks plugins, the error names the directory path.
  if (layers.empty()) return no_plugins(path.string());
  std::ranges::move(passed_over, std::back_inserter(layers.front().warnings));
  // main.conf and main.cfg name one layer path; the second would silently
  // replace the first.
  spec::dedupe_layer_paths(layers);
  return layers;
}

}  // namespace cv::lscl
