// The form of agent component instance keys ("inputs.cpu",
// "sources.kafka_in", "settings.agent") and the agents' own telemetry
// interval: rules the layer, settings and template checks share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv-core/kinds.hpp"

namespace cv::spec {

/// Nothing when the key suits the agent kind, else why not: the section
/// must be one of the kind's, settings keys are "settings.agent[.<part>]"
/// ("settings.global" for vector), components "<section>.<plugin>[.<name>]"
/// ("inputs.<id>" for elastic-agent).
std::optional<std::string> check_instance_key(core::AgentKind kind, std::string_view key);

}  // namespace cv::spec
