/*
 * Turns Telegraf configurations into layer documents, one per source. import_telegraf_dir gathers
 * the .conf sources and parses each as TOML, convert_telegraf_table names the layer, and
 * telegraf_table_to_layer runs a Conversion over the top-level keys. The Conversion gathers
 * instances, tags and warnings, which are then handed to spec::build_layer_document. A non-empty
 * key_prefix marks a tree read from Hiera: it is put before every path named in warnings and
 * enables the Puppet module's processor form. report_side_by_side then warns about inputs that an
 * imported layer shares with local layers.
 */
#include "cv-telegraf/telegraf_import.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/canonical.hpp"
#include "cv-spec/import/credentials.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/option_values.hpp"
#include "cv-spec/import/sources.hpp"

namespace cv::telegraf {

namespace fs = std::filesystem;

namespace {

// Only these sections, together with agent and global_tags, are converted; any other top-level
// key, or a section whose value is not a table, only gets a "not imported" warning.
constexpr std::array<std::string_view, 5> kPluginSections{"aggregators", "inputs", "outputs", "processors",
                                                          "secretstores"};

// Telegraf fills "$NAME" and "${NAME}" in from its environment before it
// reads the file.
constexpr spec::EnvReferences kTelegrafEnv = spec::EnvReferences::Shell;

// The parameters of the Puppet module's telegraf::processor resource.
constexpr std::array<std::string_view, 3> kProcessorParameters{"ensure", "options", "plugin_type"};

bool is_plugin_section(std::string_view key) {
  return std::ranges::find(kPluginSections, key) != kPluginSections.end();
}

bool is_processor_parameter(std::string_view key) {
  return std::ranges::find(kProcessorParameters, key) != kProcessorParameters.end();
}

// Telegraf's own plugin names; anything else cannot be a plugin, and an
// empty name would make an instance key ending in ".".
bool is_supported_plugin_name(std::string_view name) {
  // Accepts only characters that core::is_ascii_lower_or_digit accepts, plus underscore, so
  // "cpu_2" passes while "Cpu" and "net-x" are refused.
  return !name.empty() &&
         std::ranges::all_of(name, [](char c) { return core::is_ascii_lower_or_digit(c) || c == '_'; });
}

// "inputs.cpu" of "inputs.cpu", "inputs.cpu.2" and "inputs.cpu.web".
std::string_view plugin_key(std::string_view instance_key) {
  // Keeps everything before the second dot. For "inputs.cpu.2", first is 6 and the next dot is at
  // 10, which gives "inputs.cpu". A key with one dot or none comes back whole, because substr with
  // npos takes the rest.
  const auto first = instance_key.find('.');
  if (first == std::string_view::npos) return instance_key;
  return instance_key.substr(0, instance_key.find('.', first + 1));
}

// One configuration being converted.
struct Conversion {
  // source and key_prefix are views, so the caller's strings must outlive the Conversion.
  std::string_view source;
  std::string_view key_prefix;
  // Maps each instance key (such as "inputs.cpu.2") to {"options": table}. Later entries look up
  // existing keys here to pick a free one.
  core::Json instances = core::Json::object();
  core::Json tags = core::Json::object();
  std::vector<std::string> warnings;

  // Values carried over as written: credentials in clear text and the
  // texts Telegraf fills in from its environment are named.
  void carried(const std::string& path, const core::Json& value) {
    spec::append_credential_warnings(warnings, source, path, value, kTelegrafEnv);
    spec::append_interpolation_warnings(warnings, source, path, value, kTelegrafEnv, "Telegraf");
  }

  // With a prefix such as "telegraf::", the key "interval" is warned about as
  // "telegraf::interval", the name it has in Hiera. The stored table keeps the plain keys, and it
  // is moved in only after the warnings have read it.
  void agent(core::Json& table) {
    if (key_prefix.empty()) {
      carried("agent", table);
    } else {
      // Hiera writes each agent setting as a top-level key of its own.
      core::Json renamed = core::Json::object();
      for (const auto& [key, value] : table.items()) renamed[std::string(key_prefix) + key] = value;
      carried("", renamed);
    }
    instances["settings.agent"] = {{"options", std::move(table)}};
  }

  // Tag values must be text, so a non-string value is stored as its canonical written form.
  // Warnings still see the values as written.
  void global_tags(const core::Json& table) {
    for (const auto& [key, value] : table.items())
      tags[key] = value.is_string() ? value : core::Json(spec::write_canonical_value(value));
    carried(fmt::format("{}global_tags", key_prefix), table);
  }

  void plugin_table(const std::string& section, const std::string& plugin, core::Json options,
                    const std::string& source_path) {
    // The alias is removed from the options even when it is not a string; in that case it gives no
    // slug, and the key is built as if there were no alias.
    std::string alias;
    if (const auto found = options.find("alias"); found != options.end()) {
      if (found->is_string()) alias = found->get<std::string>();
      options.erase(found);
    }
    const std::string slug = spec::slugify_id(alias, "_");
    const std::string base = fmt::format("{}.{}", section, plugin);
    const std::string first = slug.empty() ? base : fmt::format("{}.{}", base, slug);
    // inputs.cpu.2 without an alias, inputs.cpu.web-2 with one.
    const std::string key = spec::first_free_key(first, slug.empty() ? "." : "-",
                                                 [&](const std::string& k) { return instances.contains(k); });
    if (!slug.empty() && key != first) warnings.push_back(fmt::format("{}: alias {} was taken; renamed", key, alias));
    spec::carry_option_values(options, source, source_path, kTelegrafEnv, "Telegraf", warnings);
    instances[key] = {{"options", std::move(options)}};
  }

  // An entry of the Puppet module's telegraf::processors: the module makes
  // it a telegraf::processor resource, which writes one [[processors.TYPE]]
  // table per element of its options (TYPE the entry's plugin_type, else
  // its name), or none when ensure is absent. An entry that holds
  // plugin_type or options but is no such resource is neither this nor a
  // plugin table: Puppet refuses it.
  void module_processor(const std::string& name, core::Json& entry) {
    const std::string path = fmt::format("{}processors.{}", key_prefix, name);
    const auto type = entry.find("plugin_type");
    const auto list = entry.find("options");
    const auto ensure = entry.find("ensure");
    // Every member must be one of the three parameters, plugin_type must be text, options must be
    // a list of tables, and ensure must be present or absent. One stray key is enough to skip the
    // whole entry.
    const bool shaped =
        std::ranges::all_of(entry.get_ref<const core::Json::object_t&>(),
                            [](const auto& member) { return is_processor_parameter(member.first); }) &&
        (type == entry.end() || type->is_string()) &&
        (list == entry.end() ||
         (list->is_array() && std::ranges::all_of(*list, [](const core::Json& e) { return e.is_object(); }))) &&
        (ensure == entry.end() || *ensure == "present" || *ensure == "absent");
    if (!shaped) {
      warnings.push_back(fmt::format(
          "{} is neither a telegraf::processor (plugin_type, and options: a list of tables) nor a plugin table; "
          "skipped",
          path));
      return;
    }
    // The checks run in this order: shape, then ensure, then the plugin name, then empty options.
    // Each refusal gives one warning and imports nothing.
    if (ensure != entry.end() && *ensure == "absent") {
      warnings.push_back(fmt::format("{}: ensure is absent, so Puppet writes no processor; not imported", path));
      return;
    }
    const std::string plugin = type == entry.end() ? name : type->get<std::string>();
    if (!is_supported_plugin_name(plugin)) {
      warnings.push_back(fmt::format("processors.{}: plugin name not supported; skipped", plugin));
      return;
    }
    if (list == entry.end() || list->empty()) {
      warnings.push_back(fmt::format("{}: no options, so Puppet writes no processor; not imported", path));
      return;
    }
    std::size_t index = 0;
    // Each element is moved out of the entry and becomes its own instance. The path names its
    // position, such as "telegraf::processors.rename.options[0]".
    for (auto& element : *list)
      plugin_table("processors", plugin, std::move(element), fmt::format("{}.options[{}]", path, index++));
  }

  void section(const std::string& name, core::Json& plugins) {
    // plugins must be an object; the caller calls this only after value.is_object() holds.
    for (auto& [plugin, entry] : plugins.get_ref<core::Json::object_t&>()) {
      if (!entry.is_object() && !entry.is_array()) {
        warnings.push_back(fmt::format("{}.{} is not a table; skipped", name, plugin));
        continue;
      }
      // The processor form is recognised only with a prefix, because plain Telegraf files have no
      // telegraf::processors resource; without a prefix such an entry goes on as a plugin table.
      if (!key_prefix.empty() && name == "processors" && entry.is_object() &&
          (entry.contains("plugin_type") || entry.contains("options"))) {
        module_processor(plugin, entry);
        continue;
      }
      if (!is_supported_plugin_name(plugin)) {
        warnings.push_back(fmt::format("{}.{}: plugin name not supported; skipped", name, plugin));
        continue;
      }
      const std::string path = fmt::format("{}{}.{}", key_prefix, name, plugin);
      if (entry.is_object()) {
        plugin_table(name, plugin, std::move(entry), path);
        continue;
      }
      // For arrays of tables, elements that are not tables are skipped without a warning. The
      // index still counts them, so each path matches the element's place in the source.
      std::size_t index = 0;
      for (auto& element : entry) {
        if (element.is_object()) plugin_table(name, plugin, std::move(element), fmt::format("{}[{}]", path, index));
        ++index;
      }
    }
  }
};

}  // namespace

core::Result<spec::ImportedLayer> telegraf_table_to_layer(std::string_view source, std::string layer_name,
                                                          std::string layer_path, core::Json table,
                                                          const spec::ImportOptions& options,
                                                          std::string_view key_prefix) {
  // A table that is not an object adds nothing and falls through to the failure below.
  Conversion c{.source = source, .key_prefix = key_prefix};
  if (table.is_object()) {
    for (auto& [key, value] : table.get_ref<core::Json::object_t&>()) {
      if (key == "agent" && value.is_object()) c.agent(value);
      else if (key == "global_tags" && value.is_object()) c.global_tags(value);
      else if (is_plugin_section(key) && value.is_object()) c.section(key, value);
      else if (key_prefix.empty()) c.warnings.push_back(fmt::format("top-level {} is not imported", key));
      else c.warnings.push_back(fmt::format("{}{} is not imported", key_prefix, key));
    }
  }
  // A layer needs at least one instance or tag. Warnings alone do not make a layer.
  if (c.instances.empty() && c.tags.empty())
    return core::failf("{}: no plugins, [agent] or [global_tags]", core::shown_text(source));

  spec::LayerDraft draft;
  draft.name = std::move(layer_name);
  draft.path = std::move(layer_path);
  draft.source = std::string(source);
  draft.warnings = std::move(c.warnings);
  draft.agent_kind = "telegraf";
  // spec gets a tags member only when some global tag was read.
  if (!c.tags.empty()) draft.spec["tags"] = std::move(c.tags);
  draft.instances = std::move(c.instances);
  return spec::build_layer_document(std::move(draft), options);
}

core::Result<spec::ImportedLayer> telegraf_config_to_layers(std::string_view source, std::string layer_name,
                                                            std::string layer_path, std::string_view text,
                                                            const spec::ImportOptions& options) {
  // CV_TRY hands a TOML parse failure straight back as this call's result.
  core::Json table = CV_TRY(spec::read_toml_source(source, text));
  return telegraf_table_to_layer(source, std::move(layer_name), std::move(layer_path), std::move(table), options);
}

namespace {

// One configuration's tree as its layer, named after its source.
core::Result<spec::ImportedLayer> convert_telegraf_table(std::string_view source, core::Json table,
                                                         const spec::ImportOptions& options) {
  std::string name = spec::imported_layer_name(source, "telegraf");
  std::string path = spec::layer_file_path(options, name);
  return telegraf_table_to_layer(source, std::move(name), std::move(path), std::move(table), options);
}

}  // namespace

core::Result<spec::ImportedLayer> convert_telegraf_file(std::string_view source, std::string_view text,
                                                        const spec::ImportOptions& options) {
  return convert_telegraf_table(source, CV_TRY(spec::read_toml_source(source, text)), options);
}

core::Result<std::vector<spec::ImportedLayer>> import_telegraf_dir(const fs::path& dir,
                                                                   const spec::ImportOptions& options) {
  // Sources by name, then by the path's bytes: two names that differ only in
  // bytes that are not UTF-8 read alike but are two files.
  std::vector<std::pair<std::string, fs::path>> sources;
  // A path that names nothing is a typing error, not a directory without
  // configuration files.
  if (struct stat st {}; ::stat(dir.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
    return core::fail(core::os_error(errno).context(fmt::format("reading {}", core::shown_text(dir.string()))));
  // A single regular file is imported on its own, and the telegraf.d lookup is skipped.
  if (spec::is_regular_file_followed(dir)) {
    sources.emplace_back(spec::source_file_name(dir), dir);
  } else {
    const auto is_conf = [](const fs::path& p) { return p.extension() == ".conf" && spec::is_regular_file_followed(p); };
    for (std::string_view sub : {"", "telegraf.d"}) {
      auto files = spec::list_import_directory(sub.empty() ? dir : dir / sub, is_conf);
      if (!files) continue;  // a directory that cannot be listed has no sources
      for (auto& file : *files) {
        // Names go through lossy UTF-8 and use forward slashes, so "telegraf.d/x.conf" reads the
        // same on every platform.
        std::string name = core::utf8_lossy(file.filename().native());
        if (!sub.empty()) name = fmt::format("{}/{}", sub, name);
        std::ranges::replace(name, '\\', '/');
        sources.emplace_back(std::move(name), std::move(file));
      }
    }
  }
  if (sources.empty()) return core::failf("no *.conf files in {}", core::shown_text(dir.string()));
  // Pairs sort by name first and then by path, so the layer order is stable and two files with the
  // same lossy name both stay.
  std::ranges::sort(sources);

  std::vector<spec::ImportedLayer> layers;
  for (const auto& [name, path] : sources) {
    // The text goes once it is parsed, before its layer is made.
    core::Json table = CV_TRY(spec::read_toml_source(name, CV_TRY(spec::read_import_source(path))));
    layers.push_back(CV_TRY(convert_telegraf_table(name, std::move(table), options)));
  }
  // Separate sources may yield the same layer name and path, so paths are made unique once all
  // layers exist.
  spec::dedupe_layer_paths(layers);
  return layers;
}

std::size_t report_side_by_side(std::vector<spec::ImportedLayer>& imported,
                                const std::vector<spec::ImportedLayer>& local) {
  std::size_t added = 0;
  for (auto& layer : imported) {
    // Each inputs instance of an imported layer is checked against every local layer. A local
    // layer is listed once however many of its instances share the plugin, and each matching
    // imported key gives one warning.
    for (const auto& key : layer.instances) {
      if (!key.starts_with("inputs.")) continue;
      const std::string_view plugin = plugin_key(key);
      std::vector<std::string> sources;
      for (const auto& other : local)
        if (std::ranges::any_of(other.instances, [&](const std::string& k) { return plugin_key(k) == plugin; }))
          sources.push_back(other.source);
      if (sources.empty()) continue;
      layer.warnings.push_back(fmt::format("{}: {} is also in the local directory ({}); side by side, Telegraf runs both",
                                           key, plugin, core::join_strings(sources, ", ")));
      ++added;
    }
  }
  // The count of warnings added across all imported layers, with no de-duplication between layers.
  return added;
}

}  // namespace cv::telegraf
