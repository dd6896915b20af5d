#include "cv-vector/import.hpp"

#include <fmt/format.h>

#include <array>
#include <map>
#include <set>

#include "cv-core/yaml_read.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/import/credentials.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/option_values.hpp"
#include "cv-spec/import/sources.hpp"

namespace cv::vector {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kComponentSections{"enrichment_tables", "sinks", "sources", "transforms"};
// The order the component directories are read in.
constexpr std::array<std::string_view, 4> kComponentDirectories{"enrichment_tables", "sources", "transforms", "sinks"};
constexpr std::array<std::string_view, 4> kNotImported{"api", "provider", "secret", "tests"};

bool is_one_of(std::string_view word, std::span<const std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// The text after the last "." of the last component; none when the only
// "." starts the name.
std::string_view extension_of(std::string_view name) {
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The file name without its last extension (".toml" is its own stem).
std::string file_stem(const fs::path& path) {
  std::string name = spec::source_file_name(path);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool is_supported_type(std::string_view type) {
  return std::ranges::all_of(type, [](char c) { return core::is_ascii_lower_or_digit(c) || c == '_'; });
}

// Vector's loader: YAML 1.2 core scalars, and a key given twice is refused
// (the error names it and its line and column).
constexpr core::YamlOptions kVectorYaml{.scalars = core::YamlScalars::Core,
                                        .repeated_keys = core::YamlRepeatedKeys::Refuse};

// A component of the first pass: where it came from and where it goes.
struct Component {
  std::string section;
  std::string configured_id;
  std::string id;
  core::Json table;
};

// A component id as a layer may hold it: [a-z0-9_-], and not beginning
// with "corvane", which is reserved.
std::string final_component_id(std::string_view configured) {
  std::string id = spec::slugify_id(configured, "_");
  if (id.empty() || id.starts_with("corvane")) id = "c_" + id;
  return id;
}

core::Json rename_inputs(core::Json inputs, const std::map<std::string, std::string, std::less<>>& renamed) {
  if (inputs.is_string()) inputs = core::Json::array({std::move(inputs)});
  if (!inputs.is_array()) return inputs;
  for (auto& element : inputs) {
    if (!element.is_string()) continue;
    const auto& text = element.get_ref<const std::string&>();
    const auto dot = text.find('.');
    const auto found = renamed.find(std::string_view(text).substr(0, dot));
    if (found == renamed.end()) continue;
    element = dot == std::string::npos ? found->second : found->second + text.substr(dot);
  }
  return inputs;
}

}  // namespace

bool is_vector_config_file(const fs::path& path) {
  const std::string ext = path.extension().string();
  return (ext == ".yml" || ext == ".yaml" || ext == ".toml" || ext == ".json") && spec::is_regular_file_followed(path);
}

core::Result<std::vector<fs::path>> list_vector_config_files(const fs::path& dir) {
  return spec::list_import_directory(dir, is_vector_config_file);
}

core::Result<core::Json> read_vector_file(std::string_view name, std::string_view text) {
  const std::string ext = core::ascii_lowercase(extension_of(name));
  core::Json table;
  if (ext == "toml") {
    table = CV_TRY(spec::read_toml_source(name, text));
  } else if (ext == "json") {
    table = CV_TRY(spec::read_json_source(name, text));
  } else {
    // An empty document (no document at all) is an empty table.
    table = CV_TRY(spec::read_yaml_source(name, text, kVectorYaml)).value.value_or(nullptr);
  }
  if (table.is_null()) return core::Json::object();
  if (!table.is_object()) return core::failf("{}: the top level is not a table", core::shown_text(name));
  return table;
}

namespace {

// read_vector_file of a file, whose text is gone before its table is
// converted (a TOML text already once it is parsed).
core::Result<core::Json> read_vector_path(const fs::path& file, std::string_view name) {
  std::string text = CV_TRY(spec::read_import_source(file));
  if (core::ascii_lowercase(extension_of(name)) == "toml") return spec::read_toml_source(name, std::move(text));
  return read_vector_file(name, text);
}

}  // namespace

core::Result<spec::ImportedLayer> convert_vector_config(std::string_view name, core::Json table,
                                                        const spec::ImportOptions& options) {
  spec::LayerDraft draft;
  draft.name = spec::imported_layer_name(name, "vector");
  draft.path = spec::layer_file_path(options, draft.name);
  draft.source = std::string(name);
  draft.agent_kind = "vector";
  auto& warnings = draft.warnings;

  std::vector<Component> components;
  std::map<std::string, std::string, std::less<>> renamed;
  core::Json globals = core::Json::object();
  // Ids that need no rename keep their name; a renamed id that would take
  // one (A-B next to a-b, two names that slug to nothing) gets the first
  // free suffix, so that no component replaces another. Component ids are
  // one name space in Vector: "inputs" name them without their section.
  std::set<std::string, std::less<>> taken_ids;
  for (const auto& [key, value] : table.get_ref<const core::Json::object_t&>())
    if (is_one_of(key, kComponentSections) && value.is_object())
      for (const auto& [configured, component] : value.get_ref<const core::Json::object_t&>())
        if (component.is_object() && final_component_id(configured) == configured) taken_ids.insert(configured);
  for (auto& [key, value] : table.get_ref<core::Json::object_t&>()) {
    if (is_one_of(key, kNotImported)) {
      warnings.push_back(fmt::format("top-level {} is not imported", key));
    } else if (is_one_of(key, kComponentSections)) {
      if (!value.is_object()) {
        warnings.push_back(fmt::format("{} is not a table; skipped", key));
        continue;
      }
      for (auto& [configured, component] : value.get_ref<core::Json::object_t&>()) {
        if (!component.is_object()) {
          warnings.push_back(fmt::format("{}.{} is not a table; skipped", key, configured));
          continue;
        }
        std::string id = final_component_id(configured);
        if (id != configured) {
          id = spec::first_free_key(id, "-", [&](const std::string& k) { return taken_ids.contains(k); });
          taken_ids.insert(id);
          // "inputs" follow the rename; VRL programs name components in
          // texts of their own (enrichment tables), which only a person can
          // tell apart.
          warnings.push_back(fmt::format(
              "{}.{}: renamed to {} (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming {} needs the "
              "same edit",
              key, configured, id, configured));
          renamed[configured] = id;
        }
        components.push_back({key, configured, std::move(id), std::move(component)});
      }
    } else {
      globals[key] = std::move(value);
    }
  }

  // Where the kept component of each instance key stands in the source.
  std::map<std::string, std::string> source_paths;
  for (auto& c : components) {
    auto type = c.table.find("type");
    if (type == c.table.end() || !type->is_string()) {
      warnings.push_back(fmt::format("{}.{} has no type; skipped", c.section, c.id));
      continue;
    }
    const std::string type_name = type->get<std::string>();
    c.table.erase(type);
    if (!is_supported_type(type_name)) {
      warnings.push_back(fmt::format("{}.{}: type {} not supported; skipped", c.section, c.id, type_name));
      continue;
    }
    if (auto inputs = c.table.find("inputs"); inputs != c.table.end()) *inputs = rename_inputs(std::move(*inputs), renamed);
    std::string key = fmt::format("{}.{}.{}", c.section, type_name, c.id);
    source_paths[key] = fmt::format("{}.{}", c.section, c.configured_id);
    draft.instances[std::move(key)] = {{"options", std::move(c.table)}};
  }
  if (!globals.empty()) {
    source_paths["settings.global"] = "";
    draft.instances["settings.global"] = {{"options", std::move(globals)}};
  }
  if (draft.instances.empty()) return core::failf("{}: no components or global options", core::shown_text(name));

  for (const auto& [key, source_path] : source_paths) {
    spec::carry_option_values(draft.instances[key]["options"], name, source_path, spec::EnvReferences::BracedOrBare,
                              "Vector", warnings);
  }
  return spec::build_layer_document(std::move(draft), options);
}

core::Result<std::vector<spec::ImportedLayer>> import_vector(const fs::path& path, const spec::ImportOptions& options) {
  std::vector<spec::ImportedLayer> layers;
  if (spec::is_regular_file_followed(path)) {
    const std::string name = spec::source_file_name(path);
    core::Json table = CV_TRY(read_vector_path(path, name));
    layers.push_back(CV_TRY(convert_vector_config(name, std::move(table), options)));
    return layers;
  }
  for (const auto& file : CV_TRY(list_vector_config_files(path))) {
    const std::string name = spec::source_file_name(file);
    core::Json table = CV_TRY(read_vector_path(file, name));
    layers.push_back(CV_TRY(convert_vector_config(name, std::move(table), options)));
  }

  core::Json combined = core::Json::object();
  for (std::string_view directory : kComponentDirectories) {
    auto files = list_vector_config_files(path / directory);
    if (!files) continue;  // usually absent
    core::Json section = core::Json::object();
    for (const auto& file : *files) {
      const std::string display = fmt::format("{}/{}", directory, spec::source_file_name(file));
      section[file_stem(file)] = CV_TRY(read_vector_path(file, display));
    }
    if (!section.empty()) combined[std::string(directory)] = std::move(section);
  }
  if (!combined.empty()) {
    const std::string name = spec::source_file_name(path) + ".d";
    layers.push_back(CV_TRY(convert_vector_config(name, std::move(combined), options)));
  }
  if (layers.empty()) return core::failf("no Vector config files in {}", core::shown_text(path.string()));
  spec::dedupe_layer_paths(layers);
  return layers;
}

}  // namespace cv::vector
