// The form of agent component instance keys ("inputs.cpu",
// "sources.kafka_in", "settings.agent") and the agents' own telemetry
// interval: rules the layer, settings and template checks share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv-core/kinds.hpp"
#include "cv-spec/lint/finding.hpp"
#include "cv-spec/objects/agent_settings.hpp"

namespace cv::spec {

/// Nothing when the key suits the agent kind, else why not: the section
/// must be one of the kind's, settings keys are "settings.agent[.<part>]"
/// ("settings.global" for vector), components "<section>.<plugin>[.<name>]"
/// ("inputs.<id>" for elastic-agent).
std::optional<std::string> check_instance_key(core::AgentKind kind, std::string_view key);

/// The interval at which an agent reports its own telemetry, when given,
/// must be whole seconds from 15s to 5m; one "settings.telemetry_interval"
/// finding otherwise.
void lint_telemetry_interval(Findings& findings, const std::optional<AgentTelemetry>& telemetry);

}  // namespace cv::spec
