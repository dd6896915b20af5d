// The bodies read key by key: Layer, Route and Template.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/semver.hpp"
#include "cv-spec/instances.hpp"
#include "cv-spec/template_parts.hpp"

namespace cv::spec {

/// A requirement as written and as parsed; the text is what is written back.
struct AgentVersions {
  std::string text;
  cv::core::VersionRequirement requirement;
  bool operator==(const AgentVersions&) const = default;
};

struct Layer {
  std::int64_t precedence = 0;
  cv::core::AgentKind agent_kind = cv::core::AgentKind::Telegraf;
  std::optional<AgentVersions> agent_versions;
  std::vector<std::string> routes;
  cv::core::Selector selector;
  TextMap tags;
  TextMap tags_from_labels;
  std::optional<std::string> upgrade_to;
  UseDefaults use_defaults;
  std::map<std::string, Use> uses;
  LayerInstances instances;
  bool operator==(const Layer&) const = default;
};

struct Route {
  cv::core::AgentKind agent_kind = cv::core::AgentKind::Telegraf;
  std::vector<std::string> usable_by;
  SpecValue output = SpecValue::object();
  bool operator==(const Route&) const = default;
};

struct Template {
  cv::core::AgentKind agent_kind = cv::core::AgentKind::Telegraf;
  std::vector<std::string> usable_by;
  std::optional<std::string> use_tag;
  std::map<std::string, Param> params;
  TemplateInstances instances;
  std::map<std::string, Alert> alerts;
  bool operator==(const Template&) const = default;
};

cv::core::Result<Layer> read_layer(const SpecValue& spec);
cv::core::Result<Route> read_route(const SpecValue& spec);
cv::core::Result<Template> read_template(const SpecValue& spec);

SpecValue layer_to_json(const Layer& layer);
SpecValue route_to_json(const Route& route);
SpecValue template_to_json(const Template& body);

/// The agent kind under `agentKind`; never corvane-agent.
cv::core::Result<cv::core::AgentKind> read_agent_kind_field(const SpecValue& spec);
/// The text with its parsed requirement, or "agentVersions {quoted}: {why}".
cv::core::Result<AgentVersions> read_agent_versions(std::string_view text);
/// The team names of `usableBy.teams` (none when absent).
cv::core::Result<std::vector<std::string>> read_usable_by(const SpecValue& spec);
/// The route names of `routes` (none when absent).
cv::core::Result<std::vector<std::string>> read_routes(const SpecValue& spec);
/// The first key of tags from labels that tags also has.
std::optional<std::string> find_shared_tag(const TextMap& tags, const TextMap& tags_from_labels);

}  // namespace cv::spec
