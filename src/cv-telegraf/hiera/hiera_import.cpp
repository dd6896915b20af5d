#include "cv-telegraf/hiera/hiera_import.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cv-core/files.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-core/yaml_read.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/option_values.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-spec/value_tree.hpp"
#include "cv-telegraf/telegraf_import.hpp"

namespace cv::telegraf {

namespace fs = std::filesystem;

namespace {

// Puppet reads Hiera data with Psych's safe_load: YAML 1.1 scalars, and a
// repeated key keeps its later value. Ruby's integers have no bound: one
// beyond 64 bits is kept apart, for TOML cannot hold it.
constexpr core::YamlOptions kPuppetYaml{.scalars = core::YamlScalars::Puppet,
                                        .repeated_keys = core::YamlRepeatedKeys::KeepLater,
                                        .mark_wide_integers = true};

constexpr std::array<std::string_view, 4> kPluginKeys{"aggregators", "inputs", "outputs", "processors"};
constexpr std::array<std::string_view, 14> kAgentKeys{
    "interval",    "round_interval", "metric_batch_size", "metric_buffer_limit", "collection_jitter",
    "flush_interval", "flush_jitter", "precision",       "debug",               "quiet",
    "logtarget",   "logfile",        "hostname",          "omit_hostname"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::ranges::find(words, word) != words.end();
}

bool is_five(const core::Json* version) {
  return version != nullptr && version->is_number_integer() && version->get<std::int64_t>() == 5;
}

// The one document of a YAML file, or "{name}: not valid YAML" over the
// reader's reason; a text without any document is refused too. Repeated
// keys become warnings.
core::Result<core::Json> read_hiera_yaml(std::string_view name, std::string_view text,
                                         std::vector<std::string>& warnings) {
  const std::string context = fmt::format("{}: not valid YAML", core::shown_text(name));
  auto document = core::read_yaml(text, kPuppetYaml);
  if (!document) return std::unexpected(std::move(document).error().context(context));
  if (!document->value) return std::unexpected(core::Error("no document").context(context));
  for (const auto& repeat : document->repeated_keys)
    warnings.push_back(fmt::format("{}: {} is given twice; the later value is kept", name, repeat.path));
  return std::move(*document->value);
}

// A copied value without its nulls. A null plugin of a section ("mem:"
// under telegraf::inputs) is one instance with Telegraf's defaults, as the
// module's template renders it, so it becomes an empty table first.
core::Json copied_value(std::string_view suffix, core::Json value) {
  if (is_one_of(suffix, kPluginKeys) && value.is_object())
    for (auto& [plugin, entry] : value.get_ref<core::Json::object_t&>())
      if (entry.is_null()) entry = core::Json::object();
  return spec::convert_value_tree(std::move(value));
}

// Whether a text holds a Hiera interpolation ("%{::domain}").
bool holds_interpolation(std::string_view text) {
  const auto open = text.find("%{");
  return open != std::string_view::npos && text.find('}', open + 2) != std::string_view::npos;
}

// A data file a level reached.
struct DataFile {
  const fs::path* relative;  // below the data directory: for reading
  const std::string* text;   // "/"-joined and lossy: for matching and names
};

struct Level {
  std::string name;
  std::string slug;
  std::int64_t band = 0;
  fs::path data_dir;
  std::string data_dir_name;  // how names of its files begin
};

class HieraRun {
 public:
  HieraRun(const fs::path& dir, const HieraImportOptions& options) : dir_(dir), options_(options) {}

  core::Result<HieraImport> run() {
    const fs::path config_path = dir_ / "hiera.yaml";
    const std::string text = CV_TRY(spec::read_import_source(config_path));
    const core::Json config = CV_TRY(read_hiera_yaml("hiera.yaml", text, result_.warnings));
    if (!is_five(core::find_member(config, "version"))) return core::failf("hiera.yaml: only Hiera 5 hierarchies are imported");
    const core::Json* defaults = core::find_member(config, "defaults");
    const std::string default_data_dir = (defaults ? core::text_member(*defaults, "datadir") : std::nullopt).value_or("data");
    const core::Json* hierarchy = core::find_member(config, "hierarchy");
    if (hierarchy == nullptr || !hierarchy->is_array() || hierarchy->empty())
      return core::failf("hiera.yaml: no hierarchy");

    const auto n = static_cast<std::int64_t>(hierarchy->size());
    std::int64_t k = 0;
    for (const auto& level : *hierarchy) CV_TRY(run_level(level, (n - k++) * 100, default_data_dir));

    for (const auto& [key, count] : conflicts_) {
      if (count < 2 || !is_one_of(std::string_view(key).substr(10), kPluginKeys)) continue;
      if (std::ranges::find(merge_keys_, key) != merge_keys_.end()) continue;
      result_.warnings.push_back(fmt::format(
          "{} is set at {} levels with first-found lookup: in Puppet the most specific one replaces the others, as "
          "layers they add up; remove instances a more specific level drops with ensure = \"absent\"",
          key, count));
    }
    if (result_.layers.empty()) {
      // The warnings say why (a level skipped, a variable without a label
      // key); with no layer to carry them they go with the error.
      return std::unexpected(spec::error_with_warnings(
          fmt::format("no data file of {} sets telegraf::*", core::shown_text(config_path.string())), result_.warnings));
    }
    return std::move(result_);
  }

 private:
  core::Status run_level(const core::Json& entry, std::int64_t band, const std::string& default_data_dir) {
    static const core::Json kNoKeys = core::Json::object();
    const core::Json& level = entry.is_object() ? entry : kNoKeys;
    Level l;
    l.name = core::text_member(level, "name").value_or("level");
    const auto data_hash = core::text_member(level, "data_hash");
    // A lookup_key function (eyaml_lookup_key) is a backend of its own: it
    // decrypts what its files hold, which read as YAML is ciphertext; so is
    // a data_dig function.
    if (level.contains("mapped_paths") || level.contains("uri") || level.contains("lookup_key") ||
        level.contains("data_dig") ||
        (data_hash && *data_hash != "yaml_data")) {
      result_.warnings.push_back(
          fmt::format("level {}: only yaml_data with path, paths, glob or globs is imported; skipped", l.name));
      return {};
    }
    l.slug = spec::visible_slug(l.name, {}, "level");
    l.band = band;
    const std::string data_dir = core::text_member(level, "datadir").value_or(default_data_dir);
    l.data_dir = dir_ / data_dir;
    l.data_dir_name = data_dir_name(l.data_dir);

    std::vector<std::string> patterns;
    for (std::string_view key : {"path", "glob"})
      if (auto text = core::text_member(level, key)) patterns.push_back(std::move(*text));
    for (std::string_view key : {"paths", "globs"}) {
      const core::Json* list = core::find_member(level, key);
      if (list == nullptr || !list->is_array()) continue;
      for (const auto& item : *list)
        if (item.is_string()) patterns.push_back(item.get<std::string>());
    }
    if (patterns.empty()) return {};
    // Without a host's facts the directory is looked for as written.
    if (holds_interpolation(data_dir))
      result_.warnings.push_back(fmt::format(
          "level {}: datadir {} holds an interpolation; its files are looked for at that path as written", l.name,
          data_dir));

    const Listing& files = listing(l.data_dir);
    std::vector<bool> taken(files.relative.size());
    for (const auto& pattern : patterns) {
      const std::vector<PatternPiece> pieces = parse_path_pattern(pattern);
      for (std::size_t i = 0; i < files.text.size(); ++i) {
        std::vector<Capture> captures;
        if (!match_path_pattern(pieces, files.text[i], captures) || taken[i]) continue;
        taken[i] = true;
        CV_TRY(run_data_file(l, {&files.relative[i], &files.text[i]}, captures));
      }
    }
    return {};
  }

  core::Status run_data_file(const Level& level, const DataFile& file, const std::vector<Capture>& captures) {
    const std::string name =
        level.data_dir_name.empty() ? *file.text : fmt::format("{}/{}", level.data_dir_name, *file.text);
    const fs::path path = level.data_dir / *file.relative;
    // A file two levels reach is read twice; its repeats are told once.
    std::vector<std::string> repeats;
    core::Json top = CV_TRY(read_hiera_yaml(name, CV_TRY(spec::read_import_source(path)), repeats));
    if (!repeats.empty() && reported_.insert(path.lexically_normal()).second)
      result_.warnings.insert(result_.warnings.end(), repeats.begin(), repeats.end());
    if (!top.is_object()) return {};

    if (const core::Json* options = core::find_member(top, "lookup_options"); options && options->is_object()) {
      for (const auto& [key, entry] : options->items()) {
        const core::Json* merge = core::find_member(entry, "merge");
        if (merge == nullptr) continue;
        const core::Json* strategy = core::find_member(*merge, "strategy");
        if (strategy == nullptr) strategy = merge;
        if (strategy->is_string() && (*strategy == "hash" || *strategy == "deep")) merge_keys_.push_back(key);
      }
    }

    core::Json settings = core::Json::object();
    core::Json agent = core::Json::object();
    std::vector<std::string> telegraf_keys;
    std::vector<std::string> unknown;
    std::vector<std::string> interpolated;
    // The values move into the settings: the file's tree is not used again.
    for (auto& [key, value] : top.get_ref<core::Json::object_t&>()) {
      if (!key.starts_with("telegraf::")) continue;
      telegraf_keys.push_back(key);
      const std::string suffix = key.substr(10);
      if (is_one_of(suffix, kPluginKeys) || suffix == "global_tags") {
        std::ranges::move(spec::option_paths_holding(value, key, holds_interpolation), std::back_inserter(interpolated));
        if (core::Json copied = copied_value(suffix, std::move(value)); !copied.is_null())
          settings[suffix] = std::move(copied);
      } else if (is_one_of(suffix, kAgentKeys)) {
        std::ranges::move(spec::option_paths_holding(value, key, holds_interpolation), std::back_inserter(interpolated));
        if (core::Json copied = copied_value(suffix, std::move(value)); !copied.is_null())
          agent[suffix] = std::move(copied);
      } else {
        unknown.push_back(key);
      }
    }
    if (!agent.empty()) settings["agent"] = std::move(agent);
    if (settings.empty()) return {};
    auto table = spec::json_to_toml_value(std::move(settings));
    if (!table) return std::unexpected(spec::not_toml_error(table.error()));
    for (const auto& key : telegraf_keys) ++conflicts_[key];

    core::Json labels = core::Json::object();
    bool skip = false;
    for (const auto& capture : captures) {
      std::string key = label_key_for_variable(capture.variable, options_.facts);
      if (!core::check_label_key(key)) {
        result_.warnings.push_back(fmt::format("{}: %{{{}}} has no label key (use --fact {}=LABEL); skipped", name,
                                               capture.variable, capture.variable));
        skip = true;
        continue;
      }
      labels[std::move(key)] = capture.text;
    }
    if (skip) return {};

    std::string file_slug;
    if (captures.empty()) {
      std::string_view stem = *file.text;
      stem.remove_prefix(stem.rfind('/') + 1);  // npos + 1 is 0
      file_slug = spec::visible_slug(stem.substr(0, stem.rfind('.')), ".", "telegraf");
    } else {
      std::vector<std::string> texts;
      for (const auto& capture : captures) texts.push_back(capture.text);
      file_slug = spec::visible_slug(core::join_strings(texts, "-"), ".", "telegraf");
    }
    spec::ImportOptions options{.owner = options_.owner,
                                .prefix = fmt::format("{}/{}", core::trim_end_char(options_.prefix, '/'), level.slug),
                                .selector = std::nullopt,
                                .precedence = level.band};
    if (!labels.empty()) options.selector = core::Json{{"matchLabels", std::move(labels)}};

    // Two layers of one import never share a path or a name (web_01.yaml
    // and web-01.yaml slug alike): the later one takes "-2" as
    // dedupe_layer_paths gives it, and says whose layer it would replace.
    const std::string first_path = fmt::format("{}/{}.toml", options.prefix, file_slug);
    std::string layer_path = first_path;
    const std::string first_name = fmt::format("hiera-{}-{}", level.slug, file_slug);
    std::string layer_name = first_name;
    const std::string* other = nullptr;
    for (;;) {
      const auto path_taken = made_paths_.find(layer_path);
      const auto name_taken = made_names_.find(layer_name);
      if (path_taken == made_paths_.end() && name_taken == made_names_.end()) break;
      if (other == nullptr) other = &(path_taken != made_paths_.end() ? path_taken : name_taken)->second;
      file_slug += "-2";
      layer_path = fmt::format("{}/{}.toml", options.prefix, file_slug);
      layer_name = fmt::format("hiera-{}-{}", level.slug, file_slug);
    }
    std::string renamed;
    if (other != nullptr)
      renamed = fmt::format("{}: layer {} named {} would replace the one of {}; written to {} as {}", name, first_path,
                            first_name, *other, layer_path, layer_name);
    made_paths_.emplace(layer_path, name);
    made_names_.emplace(layer_name, name);

    spec::ImportedLayer layer = CV_TRY(telegraf_table_to_layer(name, std::move(layer_name), std::move(layer_path),
                                                               std::move(*table), options, "telegraf::"));
    if (!renamed.empty()) layer.warnings.insert(layer.warnings.begin(), std::move(renamed));
    for (const auto& path : interpolated)
      layer.warnings.push_back(fmt::format(
          "{}: {} holds a Hiera interpolation; it is imported as written, not as Puppet fills it in", name, path));
    for (const auto& key : unknown)
      layer.warnings.push_back(fmt::format("{} is not a Telegraf setting the import knows; not imported", key));
    result_.layers.push_back(std::move(layer));
    return {};
  }

  // The data directory as names of its files begin: below dir, relative to
  // it (nothing for dir itself); elsewhere in full.
  std::string data_dir_name(const fs::path& data_dir) const {
    const fs::path relative = data_dir.lexically_normal().lexically_relative(dir_.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return core::utf8_lossy(data_dir.string());
    if (relative == ".") return {};
    return data_file_text(relative);
  }

  // The files of a data directory, listed once per run whichever levels
  // name it, however they write it.
  struct Listing {
    std::vector<fs::path> relative;
    std::vector<std::string> text;
  };
  const Listing& listing(const fs::path& data_dir) {
    static const Listing kNothing;
    struct stat st {};
    if (::stat(data_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kNothing;
    auto [it, fresh] = listings_.try_emplace({st.st_dev, st.st_ino});
    if (fresh) {
      list_data_files(data_dir, data_dir, it->second.relative);
      for (const auto& relative : it->second.relative) it->second.text.push_back(data_file_text(relative));
    }
    return it->second;
  }

  const fs::path& dir_;
  const HieraImportOptions& options_;
  HieraImport result_;
  std::vector<std::string> merge_keys_;
  // The number of data files that set each telegraf:: key: two files of
  // one level (its paths in turn) conflict as much as two levels do.
  std::map<std::string, std::size_t> conflicts_;
  // The layer paths and names made so far, with the data file of each.
  std::map<std::string, std::string, std::less<>> made_paths_;
  std::map<std::string, std::string, std::less<>> made_names_;
  std::map<std::pair<dev_t, ino_t>, Listing> listings_;
  std::set<fs::path> reported_;
};

}  // namespace

core::Result<HieraImport> import_hiera(const fs::path& dir, const HieraImportOptions& options) {
  return HieraRun(dir, options).run();
}

}  // namespace cv::telegraf
