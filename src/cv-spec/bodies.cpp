/*
 * Reads the Layer, Route and Template bodies of a spec from a parsed SpecValue and writes them
 * back as JSON. Each reader first rejects keys outside its allowed set, then reads its fields in a
 * fixed order and returns the first failure, with the field's key in front of the message. The
 * writers put in the required fields and leave out optional parts that are absent or empty.
 * Reading and writing again therefore drops empty tables, such as useDefaults with no tags or
 * alert labels, or an empty team list.
 */
#include "cv-spec/bodies.hpp"

#include <fmt/format.h>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::spec {

using cv::core::AgentKind;
using cv::core::fail;
using cv::core::failf;
using cv::core::quote_text;
using cv::core::Result;

namespace {

// A typed read of one key's value; the path-bearing message goes into the
// key's own message.
template <class T>
Result<T> read_part(const SpecValue& value, std::string_view key, std::string_view after = "") {
  // The typed reader's message is kept whole behind the key, e.g. "tagsFromLabels: a: invalid
  // type: integer `1`, expected a string" plus the hint passed as after.
  auto read = read_typed_value<T>(value);
  if (!read) return failf("{}: {}{}", key, read.error().message(), after);
  return std::move(*read);
}

template <class T>
Result<T> read_part_if(const SpecValue& spec, std::string_view key, std::string_view after = "") {
  const SpecValue* value = cv::core::find_member(spec, key);
  if (!value) return T{};
  return read_part<T>(*value, key, after);
}

// Unlike read_part_if, this tells absent (no value) apart from an empty string; any non-string
// gives "KEY must be a string".
Result<std::optional<std::string>> read_optional_text(const SpecValue& spec, std::string_view key) {
  const SpecValue* value = cv::core::find_member(spec, key);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return failf("{} must be a string", key);
  return std::optional<std::string>(value->get<std::string>());
}

SpecValue text_map_json(const TextMap& map) {
  SpecValue out = SpecValue::object();
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

// A map of records by key, each written by its own writer.
template <class T>
SpecValue record_map_json(const std::map<std::string, T>& map, SpecValue (*to_json)(const T&)) {
  SpecValue out = SpecValue::object();
  for (const auto& [key, value] : map) out[key] = to_json(value);
  return out;
}

// An empty team list writes no usableBy at all, so "usableBy = {teams = []}" does not come back
// when written.
void put_usable_by(SpecValue& out, const std::vector<std::string>& teams) {
  if (!teams.empty()) out["usableBy"] = SpecValue{{"teams", teams}};
}

}  // namespace

// A missing agentKind and a non-string one both give "missing agentKind"; unknown names fail in
// parse_agent_kind. corvane-agent is rejected only after it parses.
Result<AgentKind> read_agent_kind_field(const SpecValue& spec) {
  const SpecValue* value = cv::core::find_member(spec, "agentKind");
  if (!value || !value->is_string()) return fail("missing agentKind");
  const AgentKind kind = CV_TRY(cv::core::parse_agent_kind(value->get_ref<const std::string&>()));
  if (kind == AgentKind::CorvaneAgent) return fail("agentKind corvane-agent is configured by Journey and Usage objects");
  return kind;
}

// The written text is kept next to the parsed requirement, so ">=8.1,  <9" is written back with
// its spacing.
Result<AgentVersions> read_agent_versions(std::string_view text) {
  auto requirement = cv::core::parse_version_requirement(text);
  if (!requirement) return failf("agentVersions {}: {}", quote_text(text), requirement.error().message());
  return AgentVersions{std::string(text), std::move(*requirement)};
}

// usableBy must be a table whose only key is teams; a usableBy without teams gives no teams rather
// than an error.
Result<std::vector<std::string>> read_usable_by(const SpecValue& spec) {
  const SpecValue* value = cv::core::find_member(spec, "usableBy");
  if (!value) return std::vector<std::string>();
  CV_TRY(check_table_keys(*value, {"teams"}));
  const SpecValue* teams = cv::core::find_member(*value, "teams");
  if (!teams) return std::vector<std::string>();
  return read_part<std::vector<std::string>>(*teams, "usableBy.teams");
}

Result<std::vector<std::string>> read_routes(const SpecValue& spec) {
  return read_part_if<std::vector<std::string>>(spec, "routes");
}

// Walks tags_from_labels in its iteration order and returns the first key that tags also holds, or
// nothing.
std::optional<std::string> find_shared_tag(const TextMap& tags, const TextMap& tags_from_labels) {
  for (const auto& [key, _] : tags_from_labels)
    if (tags.contains(key)) return key;
  return std::nullopt;
}

Result<Layer> read_layer(const SpecValue& spec) {
  // The key check comes first, so an unknown key is reported before any missing or bad field.
  CV_TRY(check_table_keys(spec, {"precedence", "agentKind", "agentVersions", "routes", "selector", "tags",
                                 "tagsFromLabels", "upgradeTo", "useDefaults", "uses", "instances"}));
  Layer layer;
  const SpecValue* precedence = cv::core::find_member(spec, "precedence");
  // Precedence is read before agentKind: a layer with no precedence reports that even when its
  // agentKind is corvane-agent. A float such as 10.0 is not an integer here.
  if (!precedence || !precedence->is_number_integer()) return fail("missing or non-integer precedence");
  layer.precedence = precedence->get<std::int64_t>();
  layer.agent_kind = CV_TRY(read_agent_kind_field(spec));
  if (const SpecValue* versions = cv::core::find_member(spec, "agentVersions")) {
    if (!versions->is_string()) return fail("agentVersions must be a string");
    layer.agent_versions = CV_TRY(read_agent_versions(versions->get_ref<const std::string&>()));
  }
  const SpecValue* selector = cv::core::find_member(spec, "selector");
  // A selector is required; the empty table is the form that selects every host.
  if (!selector) return fail("missing selector (use selector = {} for every host)");
  auto read_selector = cv::core::read_selector_table(*selector);
  if (!read_selector) return fail("selector: " + read_selector.error().message());
  layer.selector = std::move(*read_selector);
  if (const SpecValue* tags = cv::core::find_member(spec, "tags")) {
    if (!tags->is_object()) return fail("tags must be a table");
    for (auto it = tags->begin(); it != tags->end(); ++it) {
      if (!it.value().is_string()) return failf("tags.{} must be a string", cv::core::shown_text(it.key()));
      layer.tags.emplace(it.key(), it.value().get<std::string>());
    }
  }
  layer.tags_from_labels = CV_TRY(read_part_if<TextMap>(spec, "tagsFromLabels", " (a table of tag name = label key)"));
  // Only after both tag maps are read can a name set in both be found.
  if (auto shared = find_shared_tag(layer.tags, layer.tags_from_labels))
    return failf("tag {} is both in tags and tagsFromLabels", cv::core::shown_text(*shared));
  if (const SpecValue* upgrade = cv::core::find_member(spec, "upgradeTo")) {
    // Checked in this order: the type, then the elastic-agent kind, then a full three-part
    // version, so "9.5" fails only on an elastic-agent layer.
    if (!upgrade->is_string()) return fail("upgradeTo must be a string");
    if (layer.agent_kind != AgentKind::ElasticAgent) return fail("upgradeTo is for elastic-agent layers");
    const auto& text = upgrade->get_ref<const std::string&>();
    if (!cv::core::parse_semver(text)) return failf("upgradeTo {} is not a version like 9.5.6", quote_text(text));
    layer.upgrade_to = text;
  }
  layer.use_defaults = CV_TRY(read_part_if<UseDefaults>(spec, "useDefaults"));
  layer.uses = CV_TRY((read_part_if<std::map<std::string, Use>>(spec, "uses")));
  layer.routes = CV_TRY(read_routes(spec));
  // The instances member may be absent, and then the pointer passed is null.
  layer.instances = CV_TRY(read_instances(cv::core::find_member(spec, "instances")));
  return layer;
}

Result<Route> read_route(const SpecValue& spec) {
  // agentKind is read before usableBy and output; the output table is stored whole without looking
  // at its keys.
  CV_TRY(check_table_keys(spec, {"agentKind", "usableBy", "output"}));
  Route route;
  route.agent_kind = CV_TRY(read_agent_kind_field(spec));
  route.usable_by = CV_TRY(read_usable_by(spec));
  const SpecValue* output = cv::core::find_member(spec, "output");
  if (!output || !output->is_object()) return fail("route needs an [spec.output] table");
  route.output = *output;
  return route;
}

Result<Template> read_template(const SpecValue& spec) {
  // Fields are read as agentKind, useTag, params, alerts, usableBy, instances, so a bad param is
  // reported before a bad alert.
  CV_TRY(check_table_keys(spec, {"agentKind", "usableBy", "useTag", "params", "instances", "alerts"}));
  Template body;
  body.agent_kind = CV_TRY(read_agent_kind_field(spec));
  body.use_tag = CV_TRY(read_optional_text(spec, "useTag"));
  body.params = CV_TRY((read_part_if<std::map<std::string, Param>>(spec, "params")));
  body.alerts = CV_TRY((read_part_if<std::map<std::string, Alert>>(spec, "alerts")));
  body.usable_by = CV_TRY(read_usable_by(spec));
  body.instances = CV_TRY(read_template_instances(cv::core::find_member(spec, "instances")));
  return body;
}

SpecValue layer_to_json(const Layer& layer) {
  SpecValue out = SpecValue::object();
  // Precedence, agentKind and selector are always written; every other field only when set or
  // non-empty.
  out["precedence"] = layer.precedence;
  out["agentKind"] = cv::core::agent_kind_name(layer.agent_kind);
  if (layer.agent_versions) out["agentVersions"] = layer.agent_versions->text;
  if (!layer.routes.empty()) out["routes"] = layer.routes;
  out["selector"] = cv::core::selector_to_json(layer.selector);
  if (!layer.tags.empty()) out["tags"] = text_map_json(layer.tags);
  if (!layer.tags_from_labels.empty()) out["tagsFromLabels"] = text_map_json(layer.tags_from_labels);
  if (layer.upgrade_to) out["upgradeTo"] = *layer.upgrade_to;
  // useDefaults is written only when it has tags or alert labels, so a table of two empty maps
  // disappears.
  if (!layer.use_defaults.tags.empty() || !layer.use_defaults.alert_labels.empty())
    out["useDefaults"] = use_defaults_to_json(layer.use_defaults);
  if (!layer.uses.empty()) out["uses"] = record_map_json(layer.uses, use_to_json);
  if (!layer.instances.empty()) out["instances"] = instances_to_json(layer.instances);
  return out;
}

SpecValue route_to_json(const Route& route) {
  SpecValue out = SpecValue::object();
  out["agentKind"] = cv::core::agent_kind_name(route.agent_kind);
  put_usable_by(out, route.usable_by);
  out["output"] = route.output;
  return out;
}

SpecValue template_to_json(const Template& body) {
  SpecValue out = SpecValue::object();
  out["agentKind"] = cv::core::agent_kind_name(body.agent_kind);
  put_usable_by(out, body.usable_by);
  if (body.use_tag) out["useTag"] = *body.use_tag;
  if (!body.params.empty()) out["params"] = record_map_json(body.params, param_to_json);
  if (!body.instances.empty()) {
    SpecValue instances = SpecValue::object();
    for (const auto& [key, t] : body.instances) {
      SpecValue one = instance_to_json(t.instance);
      // forEach is held beside the instance, not inside it, so it is added to the instance's JSON
      // here.
      if (t.for_each) one["forEach"] = for_each_to_json(*t.for_each);
      instances[key] = std::move(one);
    }
    out["instances"] = std::move(instances);
  }
  if (!body.alerts.empty()) out["alerts"] = record_map_json(body.alerts, alert_to_json);
  return out;
}

}  // namespace cv::spec
