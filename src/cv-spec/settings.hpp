// Settings documents: the document's name picks which settings object the
// body holds.
#pragma once

#include <array>
#include <string_view>
#include <variant>

#include "cv-core/error.hpp"
#include "cv-spec/objects/agent_settings.hpp"
#include "cv-spec/objects/platform_settings.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

/// One alternative per settings name, in the order of `settings_names`:
/// TelegrafSettings, ElasticSettings, VectorSettings, LogstashSettings,
/// JourneySettings, UsageSettings, RetentionSettings, AssistantSettings,
/// AlertingSettings.
using Settings = std::variant<TelegrafSettings, ElasticSettings, VectorSettings, LogstashSettings, JourneySettings,
                              UsageSettings, RetentionSettings, AssistantSettings, AlertingSettings>;

inline constexpr std::array<std::string_view, 9> settings_names = {
    "telegraf", "elastic-agent", "vector", "logstash", "journeys", "usage", "retention", "assistant", "alerting"};

/// The settings object of the document name, read from the spec table; an
/// unknown name is refused before the table is looked at.
cv::core::Result<Settings> read_settings(std::string_view name, const SpecValue& spec);
/// The JSON form of the object held (which name chose it is not recorded).
SpecValue settings_to_json(const Settings& settings);

}  // namespace cv::spec
