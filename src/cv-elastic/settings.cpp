#include "cv-elastic/settings.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cv-core/text.hpp"
#include "cv-core/yaml_read.hpp"
#include "cv-spec/import/model.hpp"
#include "cv-spec/import/sources.hpp"

namespace cv::elastic {
namespace {

std::string joined(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// The value unfolded in place, `room` being the containers it may still
// nest and `path` where it stands ("a.b[2]"). Recursion follows the
// reader's tree (bounded) and each key is refused before its segments are
// laid down, so a megabyte of dots costs one count, not half a million
// tables. A value that unfolding drops for another (not a null) has its
// path appended to `collisions`.
bool expand_within(core::Json& value, int room, const std::string& path, std::vector<std::string>* collisions) {
  const auto collided = [&](std::string at) {
    if (collisions) collisions->push_back(std::move(at));
  };
  if (value.is_array()) {
    if (room < 1) return false;
    std::size_t i = 0;
    for (auto& element : value)
      if (!expand_within(element, room - 1, fmt::format("{}[{}]", path, i++), collisions)) return false;
    return true;
  }
  if (!value.is_object()) return true;
  if (room < 1) return false;
  core::Json out = core::Json::object();
  for (auto& [key, member] : value.get_ref<core::Json::object_t&>()) {
    // This table, the middle tables and the value's own levels.
    const auto segments = static_cast<std::size_t>(std::ranges::count(key, '.')) + 1;
    if (segments > static_cast<std::size_t>(room)) return false;
    const std::string at_key = joined(path, key);
    if (!expand_within(member, room - static_cast<int>(segments), at_key, collisions)) return false;
    const std::vector<std::string_view> parts = core::collect_split(key, '.');
    core::Json* at = &out;
    std::string walked(path);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      walked = joined(walked, parts[i]);
      core::Json& slot = (*at)[std::string(parts[i])];
      if (!slot.is_object()) {
        if (!slot.is_null()) collided(walked);
        slot = core::Json::object();
      }
      at = &slot;
    }
    const std::string last(parts.back());
    const auto found = at->find(last);
    if (found != at->end() && found->is_object() && member.is_object()) {
      for (auto& [inner, inner_value] : member.get_ref<core::Json::object_t&>()) {
        auto& slot = (*found)[inner];
        if (!slot.is_null()) collided(joined(at_key, inner));
        slot = std::move(inner_value);
      }
    } else {
      if (found != at->end() && !found->is_null()) collided(at_key);
      (*at)[last] = std::move(member);
    }
  }
  value = std::move(out);
  return true;
}

}  // namespace

std::string_view beat_word(BeatKind kind) { return kind == BeatKind::Filebeat ? "filebeat" : "winlogbeat"; }

core::Result<core::Json> read_beats_yaml(std::string_view label, std::string_view text,
                                         std::vector<std::string>& warnings) {
  // The Beats' loader: yaml.v2's scalars (enabled: off is false, 0600 is
  // 384), a repeated key keeps its later value.
  core::YamlDocument document = CV_TRY(spec::read_yaml_source(
      label, text, {.scalars = core::YamlScalars::Beats, .repeated_keys = core::YamlRepeatedKeys::KeepLater}));
  std::vector<std::string> collisions;
  auto tree = expand_dotted_keys(std::move(document.value).value_or(nullptr), core::kYamlDepthLimit, &collisions);
  if (!tree)
    return std::unexpected(spec::import_parse_error(
        fmt::format("{}: not valid YAML: {}", core::shown_text(label), tree.error().message()), std::nullopt));
  // Keys repeated in a mapping first, then keys that unfolding made meet.
  const auto given_twice = [&](std::string_view path) {
    warnings.push_back(fmt::format("{}: {} is given twice; the later value is kept", label, path));
  };
  for (const auto& repeat : document.repeated_keys) given_twice(repeat.path);
  for (const auto& path : collisions) given_twice(path);
  return tree;
}

core::Result<core::Json> expand_dotted_keys(core::Json value, int max_depth, std::vector<std::string>* collisions) {
  if (!expand_within(value, max_depth, {}, collisions))
    return core::failf("nesting deeper than {} levels once dotted keys are unfolded", max_depth);
  return value;
}

std::optional<core::Json> take_setting(core::Json& table, std::string_view path) {
  if (!table.is_object()) return std::nullopt;
  const auto dot = path.find('.');
  const auto found = table.find(std::string(path.substr(0, dot)));
  if (found == table.end()) return std::nullopt;
  if (dot == std::string_view::npos) {
    core::Json value = std::move(*found);
    table.erase(found);
    return value;
  }
  if (!found->is_object()) return std::nullopt;
  auto value = take_setting(*found, path.substr(dot + 1));
  if (found->empty()) table.erase(found);
  return value;
}

void put_setting(core::Json& table, std::string_view path, core::Json value) {
  if (!table.is_object()) return;
  const auto dot = path.find('.');
  if (dot == std::string_view::npos) {
    table[std::string(path)] = std::move(value);
    return;
  }
  const std::string head(path.substr(0, dot));
  auto found = table.find(head);
  if (found == table.end()) found = table.emplace(head, core::Json::object()).first;
  if (found->is_object()) put_setting(*found, path.substr(dot + 1), std::move(value));
}

bool is_disabled(const core::Json& value) { return value.is_boolean() && !value.get<bool>(); }

void warn_unclear_enabled(const core::Json& value, std::string_view setting, std::vector<std::string>& warnings) {
  if (!value.is_boolean() && !value.is_null())
    warnings.push_back(fmt::format("{} is neither true nor false; taken as enabled, check it", setting));
}

bool config_inputs_disabled(const core::Json& config) {
  if (!config.is_object()) return false;
  const auto enabled = config.find("enabled");
  return enabled != config.end() && is_disabled(*enabled);
}

}  // namespace cv::elastic
