/*
 * Maps one Filebeat or Winlogbeat configuration text to Elastic Agent instance tables keyed
 * "inputs.<id>". The text is read as YAML. The output becomes an optional route with secret names,
 * the top-level fields, tags and processors become one processor list for every input, and the
 * inputs are collected from filebeat.inputs, the given input files or winlogbeat.event_logs. What
 * remains is reported as not imported. Each input is then checked for being disabled and given a
 * key that is free in `taken`; a log input is rewritten as filestream. The result is one options
 * table with a single stream.
 */
#include "cv-elastic/inputs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <array>
#include <span>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/import/credentials.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/option_values.hpp"

namespace cv::elastic {
namespace {

// Elastic Agent runs these input types as they are.
constexpr std::array<std::string_view, 14> kKeptTypes{
    "filestream", "winlog", "journald", "tcp", "udp", "syslog", "unix", "http_endpoint", "httpjson", "cel", "kafka",
    "aws-s3", "gcp-pubsub", "azure-eventhub"};

// One log option path and the filestream path it moves to. Dotted paths are written as nested
// tables through put_setting.
struct Rename {
  std::string_view log;
  std::string_view filestream;
};
constexpr std::array<Rename, 13> kLogRenames{{
    {"exclude_files", "prospector.scanner.exclude_files"},
    {"recursive_glob.enabled", "prospector.scanner.recursive_glob"},
    {"symlinks", "prospector.scanner.symlinks"},
    {"scan_frequency", "prospector.scanner.check_interval"},
    {"close_inactive", "close.on_state_change.inactive"},
    {"close_renamed", "close.on_state_change.renamed"},
    {"close_removed", "close.on_state_change.removed"},
    {"close_eof", "close.reader.on_eof"},
    {"close_timeout", "close.reader.after_interval"},
    {"harvester_buffer_size", "buffer_size"},
    {"max_bytes", "message_max_bytes"},
    {"backoff", "backoff.init"},
    {"max_backoff", "backoff.max"},
}};

// Log options that filestream takes unchanged, under the same key.
constexpr std::array<std::string_view, 16> kLogKept{
    "id",      "paths",   "encoding", "include_lines",     "exclude_lines", "ignore_older", "clean_inactive",
    "clean_removed", "harvester_limit", "fields", "fields_under_root", "tags", "processors", "pipeline", "keep_null",
    "publisher_pipeline"};

// Keys of a log input's json table that move into the ndjson parser. Any other json key is warned
// about and dropped.
constexpr std::array<std::string_view, 6> kNdjsonKeys{"overwrite_keys", "add_error_key", "message_key",
                                                      "expand_keys",    "document_id",   "ignore_decoding_error"};

// Keys of a multiline table that move into the multiline parser. Its type key is set separately,
// and anything else is dropped with a warning.
constexpr std::array<std::string_view, 8> kMultilineKeys{"pattern", "negate",        "match",      "max_lines",
                                                         "timeout", "flush_pattern", "count_lines", "skip_newline"};

// Only a boolean true counts. The string "true", a number or a missing value all count as false.
bool is_true(const std::optional<core::Json>& value) { return value && value->is_boolean() && value->get<bool>(); }

core::Json single(std::string_view key, core::Json value) {
  core::Json out = core::Json::object();
  out[std::string(key)] = std::move(value);
  return out;
}

// One input as collected: the file it is written in, where in that file,
// and its value.
struct InputItem {
  std::string label;
  std::string source_path;
  core::Json value;
};

// Each element is labelled with its list path and zero-based index, such as "filebeat.inputs[2]".
// For an input file the path is "", giving "[2]".
void append_items(std::vector<InputItem>& items, std::string_view label, std::string_view path, core::Json list) {
  std::size_t i = 0;
  for (auto& element : list) items.push_back({std::string(label), fmt::format("{}[{}]", path, i++), std::move(element)});
}

// A json or multiline table of a log input as one parser of filestream:
// the listed keys move, the first key is set from `first`, and the rest
// are named in warnings.
core::Json log_parser(std::string_view parser, core::Json table, std::string_view first, core::Json first_value,
                      std::span<const std::string_view> moved, std::string_view label,
                      std::vector<std::string>& warnings) {
  // The first key is written before the moved keys. Whatever remains in the table after the moves
  // is reported as dropped, under "json" for ndjson and "multiline" otherwise. For example, json
  // {keys_under_root: true, message_key: m} gives {"ndjson": {"target": "", "message_key": "m"}}.
  core::Json out = core::Json::object();
  out[std::string(first)] = std::move(first_value);
  for (std::string_view key : moved)
    if (auto value = take_setting(table, key)) out[std::string(key)] = std::move(*value);
  const std::string_view source = parser == "ndjson" ? "json" : "multiline";
  for (const auto& [key, value] : table.get_ref<const core::Json::object_t&>())
    warnings.push_back(fmt::format("{}: {}.{} has no {} parser equivalent; not imported", label, source, key, parser));
  return single(parser, std::move(out));
}

// A log input's options as a filestream stream's.
core::Json convert_log_options(core::Json input, std::string_view label, std::vector<std::string>& warnings) {
  core::Json out = core::Json::object();
  core::Json parsers = core::Json::array();
  // keys_under_root is taken out first, so it picks the target ("" for under root, "json"
  // otherwise) and is not warned about as left over. When both tables are present, the ndjson
  // parser comes before the multiline one.
  if (auto json = take_setting(input, "json"); json && json->is_object()) {
    const bool under_root = is_true(take_setting(*json, "keys_under_root"));
    parsers.push_back(log_parser("ndjson", std::move(*json), "target", under_root ? "" : "json", kNdjsonKeys, label,
                                 warnings));
  }
  if (auto multiline = take_setting(input, "multiline"); multiline && multiline->is_object()) {
    // A multiline table without a type gets "pattern".
    core::Json type = take_setting(*multiline, "type").value_or("pattern");
    parsers.push_back(
        log_parser("multiline", std::move(*multiline), "type", std::move(type), kMultilineKeys, label, warnings));
  }
  if (!parsers.empty()) out["parsers"] = std::move(parsers);
  for (const auto& rename : kLogRenames)
    if (auto value = take_setting(input, rename.log)) put_setting(out, rename.filestream, std::move(*value));
  // backoff_factor is taken out and dropped with a warning, whatever its value.
  if (take_setting(input, "backoff_factor"))
    warnings.push_back(fmt::format("{}: backoff_factor has no filestream equivalent; not imported", label));
  // tail_files is taken out in every case, but a warning is given only when it is true.
  if (is_true(take_setting(input, "tail_files")))
    warnings.push_back(fmt::format(
        "{}: tail_files has no filestream equivalent (ignore_inactive comes closest); not imported", label));
  for (std::string_view key : kLogKept)
    if (auto value = take_setting(input, key)) out[std::string(key)] = std::move(*value);
  // Whatever no rule above took is kept under its own key, with a warning. This happens after the
  // renames and kept keys so that none of those is reported.
  for (auto& [key, value] : input.get_ref<core::Json::object_t&>()) {
    warnings.push_back(fmt::format("{}: {} is not a known log option; kept as is, check it", label, key));
    out[key] = std::move(value);
  }
  return out;
}

// The file's top-level fields, tags and processors, given to each input;
// what they hold that cannot be carried over goes to `deferred`, told once
// an input is imported.
core::Json global_processors(core::Json& tree, std::string_view name, std::vector<std::string>& deferred) {
  // The processors come in this order: add_fields, then add_tags, then the file's own processors.
  // Messages about dropped values go to `deferred`.
  core::Json processors = core::Json::array();
  if (auto fields = take_setting(tree, "fields"); fields && fields->is_object()) {
    spec::drop_non_finite_numbers_after_credentials(*fields, name, "fields", spec::EnvReferences::Braced, deferred);
    // fields_under_root is taken only when fields is a table. Otherwise it stays in the tree and
    // is reported as a leftover. When true, the fields are added at the event root (target "")
    // instead of under "fields".
    const bool under_root = is_true(take_setting(tree, "fields_under_root"));
    core::Json add = core::Json::object();
    add["target"] = under_root ? "" : "fields";
    add["fields"] = std::move(*fields);
    processors.push_back(single("add_fields", std::move(add)));
  }
  if (auto tags = take_setting(tree, "tags"); tags && tags->is_array()) {
    spec::drop_non_finite_numbers(*tags, name, "tags", deferred);
    processors.push_back(single("add_tags", single("tags", std::move(*tags))));
  }
  if (auto own = take_setting(tree, "processors"); own && own->is_array()) {
    spec::drop_non_finite_numbers_after_credentials(*own, name, "processors", spec::EnvReferences::Braced, deferred);
    for (auto& processor : *own) processors.push_back(std::move(processor));
  }
  return processors;
}

void warn_modules(core::Json& tree, std::string_view name, std::vector<std::string>& warnings) {
  // A module list names each element's module; an element without a text module member is skipped.
  // A non-list value, such as the filebeat.config.modules table, names its path, or "modules.d"
  // when it has none.
  for (std::string_view path : {"filebeat.modules", "filebeat.config.modules"}) {
    const auto value = take_setting(tree, path);
    if (!value) continue;
    std::vector<std::string> modules;
    if (value->is_array()) {
      for (const auto& element : *value)
        if (auto module = core::text_member(element, "module")) modules.push_back(std::move(*module));
    } else {
      modules.push_back(core::text_member(*value, "path").value_or("modules.d"));
    }
    for (const auto& module : modules)
      warnings.push_back(fmt::format("{}: module {} needs its Elastic integration package; not imported", name, module));
  }
}

core::Result<std::vector<InputItem>> filebeat_items(core::Json& tree, const BeatInstance& instance,
                                                    std::vector<std::string>& warnings) {
  std::vector<InputItem> items;
  if (auto inputs = take_setting(tree, "filebeat.inputs"); inputs && inputs->is_array())
    append_items(items, instance.name, "filebeat.inputs", std::move(*inputs));
  auto config = take_setting(tree, "filebeat.config.inputs");
  // When the config inputs are disabled, the input files are not read even if they were found.
  if (config && config->is_object() && config_inputs_disabled(*config)) {
    warnings.push_back(fmt::format("{}: filebeat.config.inputs is disabled; not imported", instance.name));
  } else if (config && config->is_object()) {
    if (const auto enabled = config->find("enabled"); enabled != config->end())
      warn_unclear_enabled(*enabled, fmt::format("{}: filebeat.config.inputs.enabled", instance.name), warnings);
    // Without input files, such as a single file imported alone, the config inputs are announced
    // as not imported. Input files found for the instance are still read below.
    if (instance.input_files.empty())
      warnings.push_back(fmt::format("{}: filebeat.config.inputs ({}) are not imported; import the directory",
                                     instance.name, core::text_member(*config, "path").value_or("?")));
    for (const auto& file : instance.input_files) {
      // An input file that does not read as YAML fails the whole instance. A readable one that is
      // not a list is skipped with a warning.
      core::Json top = CV_TRY(read_beats_yaml(file.name, file.text, warnings));
      if (top.is_array()) append_items(items, file.name, "", std::move(top));
      else warnings.push_back(fmt::format("{}: not a list of inputs; skipped", file.name));
    }
  }
  warn_modules(tree, instance.name, warnings);
  return items;
}

std::vector<InputItem> winlogbeat_items(core::Json& tree, const BeatInstance& instance) {
  std::vector<InputItem> items;
  if (auto logs = take_setting(tree, "winlogbeat.event_logs"); logs && logs->is_array()) {
    // Every event log table is forced to type winlog, replacing any type it gave.
    for (auto& log : *logs)
      if (log.is_object()) log["type"] = "winlog";
    append_items(items, instance.name, "winlogbeat.event_logs", std::move(*logs));
  }
  return items;
}

// Reports what the earlier steps left in the tree, one level deep. For example, setup: {kibana: …,
// dashboards: …} gives "setup.kibana is not imported" and "setup.dashboards is not imported". A
// scalar, list or empty table is reported by its key alone.
void warn_leftovers(const core::Json& tree, std::string_view name, std::vector<std::string>& warnings) {
  for (const auto& [key, value] : tree.get_ref<const core::Json::object_t&>()) {
    if (value.is_object() && !value.empty()) {
      for (const auto& [inner, inner_value] : value.get_ref<const core::Json::object_t&>())
        warnings.push_back(fmt::format("{}: {}.{} is not imported", name, key, inner));
    } else {
      warnings.push_back(fmt::format("{}: {} is not imported", name, key));
    }
  }
}

// The id an input is known by: its id or name as a slug, else its type
// and position.
std::string input_id(const core::Json& input, std::string_view type, std::size_t position) {
  // A key named id wins over name even when it is not text; in that case, or when the slug comes
  // out empty, the type and position are used. For example, a log input at position 3 with no id
  // or name gets the slug of "log-3".
  auto named = input.find("id");
  if (named == input.end()) named = input.find("name");
  if (named != input.end() && named->is_string())
    if (std::string slug = spec::slugify_id(named->get_ref<const std::string&>()); !slug.empty()) return slug;
  return spec::slugify_id(fmt::format("{}-{}", type, position));
}

}  // namespace

core::Result<BeatInstanceResult> map_beats_inputs(BeatKind kind, const BeatInstance& instance, bool several,
                                                  std::vector<std::string>& warnings, BeatInputKeys& taken) {
  const std::string_view name = instance.name;
  core::Json tree = CV_TRY(read_beats_yaml(name, instance.text, warnings));
  if (!tree.is_object()) return core::failf("{}: the top level is not a table", core::shown_text(name));
  const std::string slug = beats_instance_slug(name, kind);

  BeatInstanceResult result;
  // The output is mapped before the inputs, so each imported input can point at the route's name
  // through use_output.
  BeatOutput output = import_beats_output(tree, name, kind, warnings);
  result.secret_names = std::move(output.secret_names);
  result.route = std::move(output.route);

  // Processor warnings are held back and added at the end only if some input was imported, so a
  // file without inputs does not report them.
  std::vector<std::string> processor_warnings;
  const core::Json processors = global_processors(tree, name, processor_warnings);
  std::vector<InputItem> items;
  if (kind == BeatKind::Filebeat) items = CV_TRY(filebeat_items(tree, instance, warnings));
  else items = winlogbeat_items(tree, instance);
  // Runs after the output, global settings and inputs have been handled, so only unhandled
  // settings are reported.
  warn_leftovers(tree, name, warnings);

  // Positions are 1-based across all collected items, so input files continue the count after
  // filebeat.inputs. The position appears in warnings and in fallback ids.
  for (std::size_t position = 1; position <= items.size(); ++position) {
    auto& [source, source_path, input] = items[position - 1];
    if (!input.is_object()) {
      warnings.push_back(fmt::format("{}: input {} is not a table; skipped", source, position));
      continue;
    }
    const auto given_type = take_setting(input, "type");
    // A missing type, or one that is not text, counts as log, as a Filebeat input defaults to.
    std::string type = given_type && given_type->is_string() ? given_type->get<std::string>() : "log";
    std::string id = input_id(input, type, position);
    // With several instances, the id gets the instance slug in front, such as "a-web", so the same
    // id in two files does not clash before key checks.
    if (several) id = fmt::format("{}-{}", slug, id);
    const auto enabled = take_setting(input, "enabled");
    // A disabled input is skipped before any key is reserved, so it never pushes a later input
    // onto another key.
    if (enabled && is_disabled(*enabled)) {
      warnings.push_back(fmt::format("{}: input {} is disabled; not imported", source, id));
      continue;
    }
    // A key already given keeps its input; this one takes the next free key.
    const std::string entry = fmt::format("{}: {}", source, source_path);
    const std::string first = "inputs." + id;
    // Keys are claimed in order of processing. For example, if "inputs.web" is already taken, this
    // input gets the next free key built with "-". The warning names the entry that holds the
    // original key, and the id is recut from the new key so the stream id matches.
    std::string key = spec::first_free_key(first, "-", [&](const std::string& k) { return taken.contains(k); });
    if (key != first) {
      warnings.push_back(fmt::format("{} and {} are both {}; the later is imported as {}", entry, taken.at(first),
                                     first, key));
      id = key.substr(std::string_view("inputs.").size());
    }
    // The value records where the key's input came from, for the clash warning of any later input.
    taken.emplace(key, entry);
    const std::string label = fmt::format("{}: input {}", source, id);
    // The enabled warnings come after key selection so that their label shows the final id.
    if (enabled) warn_unclear_enabled(*enabled, label + ": enabled", warnings);
    if (take_setting(input, "index"))
      warnings.push_back(fmt::format("{}: index is not imported: Elastic Agent writes data streams", label));
    // Credentials are found as written, before numbers are dropped and a log
    // input's options converted; they are told after those.
    std::vector<std::string> credential_warnings;
    // Credential warnings are collected from the input as written, before it is converted, and
    // appended after the conversion warnings.
    spec::append_credential_warnings(credential_warnings, source, source_path, input, spec::EnvReferences::Braced);
    spec::drop_non_finite_numbers(input, source, source_path, warnings);

    core::Json stream;
    if (type == "log") {
      warnings.push_back(fmt::format(
          "{}: log converted to filestream; files are read again from the start unless their state is migrated",
          label));
      type = "filestream";
      stream = convert_log_options(std::move(input), label, warnings);
    } else {
      if (std::ranges::find(kKeptTypes, type) == kKeptTypes.end())
        warnings.push_back(fmt::format("{}: input type {} kept as is; Elastic Agent may not run it", label, type));
      stream = std::move(input);
    }
    // The stream id is the final type and id joined by "-". For example, a log input with id web
    // gets "filestream-web", and this overwrites any id the options carried.
    stream["id"] = fmt::format("{}-{}", type, id);
    std::ranges::move(credential_warnings, std::back_inserter(warnings));

    core::Json options = core::Json::object();
    options["type"] = type;
    options["streams"] = core::Json::array({std::move(stream)});
    // Every input of the instance gets the same copy of the file-wide processors.
    if (!processors.empty()) options["processors"] = processors;
    if (result.route) options["use_output"] = result.route->name;
    // Each instance is stored as {"options": {type, streams, processors?, use_output?}} under its
    // unique key.
    result.instances[std::move(key)] = single("options", std::move(options));
  }
  if (!result.instances.empty()) std::ranges::move(processor_warnings, std::back_inserter(warnings));
  return result;
}

}  // namespace cv::elastic
