/*
 * Reads the instances tables of layers and templates into typed records, and writes layer
 * instances back as tables. read_instances passes each entry to read_instance, which checks the
 * allowed keys with check_table_keys and then reads ensure, options, merge, raw and notes; the
 * first error ends the whole read. read_template_instances checks every entry first: it strips
 * forEach and refuses ensure and merge. It then reads the stripped table with the layer rules and
 * reattaches each forEach by key. instance_to_json writes only the fields that differ from a
 * default LayerInstance.
 */
#include "cv-spec/instances.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-spec/merge_path.hpp"

namespace cv::spec {

using cv::core::fail;
using cv::core::failf;
using cv::core::quote_text;
using cv::core::Result;

namespace {

// The same five names that read_instance allows; a directive is skipped when building the header
// hint.
constexpr std::array<std::string_view, 5> directive_keys = {"ensure", "options", "merge", "raw", "notes"};

bool is_directive(std::string_view key) {
  return std::find(directive_keys.begin(), directive_keys.end(), key) != directive_keys.end();
}

// The message of a failed key check, with the table header the author
// probably meant when the key was written unquoted (TOML then nests tables).
std::string key_check_message(const std::string& key, const SpecValue& value, const std::string& error) {
  // Builds the hint only for an undotted key whose table's first entry is itself a table. Example:
  // an unquoted [spec.instances.inputs.cpu] with an options table gives key "inputs" and value
  // {"cpu": {"options": ...}}. The check reports unknown field "cpu", and the hint becomes
  // "inputs.cpu", because "options" is a directive and is skipped. A first non-directive key found
  // one level deeper is appended as well.
  if (value.is_object() && !value.empty() && key.find('.') == std::string::npos) {
    const auto first = value.begin();
    if (first.value().is_object()) {
      std::string hint = key + "." + first.key();
      for (auto it = first.value().begin(); it != first.value().end(); ++it)
        if (!is_directive(it.key())) {
          hint += "." + it.key();
          break;
        }
      return fmt::format("instances.{}: {}; instance keys are one quoted key: [spec.instances.\"{}\"]",
                         quote_text(key), error, cv::core::shown_text(hint));
    }
  }
  return fmt::format("instances.{}: {}", quote_text(key), error);
}

// An absent directive is an empty optional, not an error; a present one must be a string.
Result<std::optional<std::string>> read_text_directive(const std::string& key, const SpecValue& table,
                                                       std::string_view name) {
  const auto it = table.find(name);
  if (it == table.end()) return std::optional<std::string>();
  if (!it->is_string()) return failf("instances.{}.{} must be a string", quote_text(key), name);
  return std::optional<std::string>(it->get<std::string>());
}

Result<LayerInstance> read_instance(const std::string& key, const SpecValue& value) {
  auto checked = check_table_keys(value, {"ensure", "options", "merge", "raw", "notes"});
  if (!checked) return fail(key_check_message(key, value, checked.error().message()));
  LayerInstance out;
  if (const auto ensure = value.find("ensure"); ensure != value.end()) {
    // "absent" sets Absent, and "present" keeps the default. Any other value, including a
    // non-string, is an error.
    if (*ensure == "absent") out.ensure = InstanceEnsure::Absent;
    else if (*ensure != "present") return failf("instances.{}.ensure must be \"present\" or \"absent\"", quote_text(key));
  }
  if (const auto options = value.find("options"); options != value.end()) {
    if (!options->is_object()) return failf("instances.{}.options must be a table", quote_text(key));
    // Options are copied whole; their contents are not examined here.
    out.options = *options;
  }
  if (const auto merge = value.find("merge"); merge != value.end()) {
    if (!merge->is_object()) return failf("instances.{}.merge must be a table", quote_text(key));
    for (auto it = merge->begin(); it != merge->end(); ++it) {
      // Each merge value must be exactly "append". Its key is parsed as a path, and the set drops
      // paths already present.
      if (it.value() != "append")
        return failf("instances.{}.merge.{}: the only directive is append", quote_text(key), quote_text(it.key()));
      auto path = parse_merge_path(it.key());
      if (!path) return failf("instances.{}.merge: {}", quote_text(key), path.error().message());
      out.merge.insert(std::move(*path));
    }
  }
  // CV_TRY returns the error at once, so notes is not read when raw fails.
  out.raw = CV_TRY(read_text_directive(key, value, "raw"));
  out.notes = CV_TRY(read_text_directive(key, value, "notes"));
  return out;
}

}  // namespace

// Reports the first disallowed key in the table's iteration order; an allowed key that is absent
// is fine.
Result<const SpecValue*> check_table_keys(const SpecValue& value, std::initializer_list<std::string_view> allowed) {
  if (!value.is_object()) return fail("expected a table");
  for (auto it = value.begin(); it != value.end(); ++it)
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
      return fail("unknown field " + quote_text(it.key()));
  return &value;
}

// A null value means the document has no instances table and gives an empty map.
Result<LayerInstances> read_instances(const SpecValue* value) {
  LayerInstances out;
  if (!value) return out;
  if (!value->is_object()) return fail("instances must be a table");
  for (auto it = value->begin(); it != value->end(); ++it)
    out.emplace(it.key(), CV_TRY(read_instance(it.key(), it.value())));
  return out;
}

Result<TemplateInstances> read_template_instances(const SpecValue* value) {
  TemplateInstances out;
  if (!value) return out;
  if (!value->is_object()) return fail("instances must be a table");
  // forEach must be removed before read_instances runs, since its allowed list would report it as
  // an unknown field.
  SpecValue stripped = SpecValue::object();
  std::map<std::string, ForEach> for_each;
  for (auto it = value->begin(); it != value->end(); ++it) {
    const std::string& key = it.key();
    // Non-table entries are refused here, so they never reach the layer reading with its hint
    // message.
    if (!it.value().is_object()) return failf("instances.{} must be a table", quote_text(key));
    SpecValue copy = it.value();
    if (const auto found = copy.find("forEach"); found != copy.end()) {
      auto read = read_typed_value<ForEach>(*found);
      if (!read) return failf("instances.{}.forEach: {}", quote_text(key), read.error().message());
      for_each.emplace(key, std::move(*read));
      copy.erase("forEach");
    }
    // Checked over every entry before read_instances reads any, so a refused directive is reported
    // ahead of any layer-rule error.
    for (const char* refused : {"ensure", "merge"})
      if (copy.contains(refused)) return failf("instances.{}: template instances take no {}", quote_text(key), refused);
    stripped[key] = std::move(copy);
  }
  LayerInstances read = CV_TRY(read_instances(&stripped));
  for (auto& [key, instance] : read) {
    // for_each stays empty unless this key had a forEach.
    TemplateInstance t{std::move(instance), std::nullopt};
    if (auto f = for_each.find(key); f != for_each.end()) t.for_each = std::move(f->second);
    out.emplace(key, std::move(t));
  }
  return out;
}

SpecValue instance_to_json(const LayerInstance& instance) {
  SpecValue out = SpecValue::object();
  // Default values are left out: ensure only when Absent, options only when not empty, merge, raw
  // and notes only when set.
  if (instance.ensure == InstanceEnsure::Absent) out["ensure"] = "absent";
  if (!instance.options.empty()) out["options"] = instance.options;
  if (!instance.merge.empty()) {
    SpecValue merge = SpecValue::object();
    // Each path becomes its text key with the value "append", the one form read_instance accepts.
    for (const auto& path : instance.merge) merge[merge_path_text(path)] = "append";
    out["merge"] = std::move(merge);
  }
  if (instance.raw) out["raw"] = *instance.raw;
  if (instance.notes) out["notes"] = *instance.notes;
  return out;
}

SpecValue instances_to_json(const LayerInstances& instances) {
  SpecValue out = SpecValue::object();
  for (const auto& [key, instance] : instances) out[key] = instance_to_json(instance);
  return out;
}

}  // namespace cv::spec
