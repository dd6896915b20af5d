// The object kinds of spec documents and the agent kinds, with their texts,
// directories and the object-name rule. The command line takes its AgentKind
// values from here too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::core {

enum class SpecKind : std::uint8_t {
  Layer,
  Route,
  Secret,
  Journey,
  Usage,
  Workload,
  RolloutPolicy,
  ApprovalPolicy,
  Settings,
  Placement,
  Template,
  Targets,
  Pipeline,
  Attachment,
};

inline constexpr std::array<SpecKind, 14> all_spec_kinds = {
    SpecKind::Layer,    SpecKind::Route,         SpecKind::Secret,         SpecKind::Journey,   SpecKind::Usage,
    SpecKind::Workload, SpecKind::RolloutPolicy, SpecKind::ApprovalPolicy, SpecKind::Settings,  SpecKind::Placement,
    SpecKind::Template, SpecKind::Targets,       SpecKind::Pipeline,       SpecKind::Attachment,
};

/// "Layer", "RolloutPolicy", ...: the `kind` of a document and its name in messages.
std::string_view spec_kind_text(SpecKind kind);
/// The exact text of a kind, or "unknown SpecKind {}" with the text quoted.
Result<SpecKind> parse_spec_kind(std::string_view text);
/// The directory of the spec tree holding documents of the kind ("layers/",
/// "policies/rollout/", "usage/", ...), ending in "/".
std::string_view spec_kind_directory(SpecKind kind);

/// The agent kinds, in the order of the command line and of documents.
enum class AgentKind : std::uint8_t { Telegraf, ElasticAgent, CorvaneAgent, Vector, Logstash };

inline constexpr std::array<AgentKind, 5> all_agent_kinds = {
    AgentKind::Telegraf, AgentKind::ElasticAgent, AgentKind::CorvaneAgent, AgentKind::Vector, AgentKind::Logstash,
};
/// The texts of the agent kinds, in enum order.
inline constexpr std::array<std::string_view, 5> agent_kind_texts = {"telegraf", "elastic-agent", "corvane-agent",
                                                                     "vector", "logstash"};

/// "telegraf", "elastic-agent", "corvane-agent", "vector", "logstash".
std::string_view agent_kind_text(AgentKind kind);
/// The exact text of an agent kind, or "unknown AgentKind {}" with the text quoted.
Result<AgentKind> parse_agent_kind(std::string_view text);
/// The kind's text as a JSON string (the JSON form of typed objects).
Json agent_kind_name(AgentKind kind);

/// Whether a name is valid for an object of the kind: Secret names are one
/// or more ASCII letters, digits and "_"; other names are 1 to 253 bytes of
/// lower-case letters, digits, "-" and ".", starting and ending with a
/// lower-case letter or digit.
bool is_valid_name(SpecKind kind, std::string_view name);

}  // namespace cv::core
