/*
 * Checks instance keys against the sections each agent kind allows, and checks an agent's
 * telemetry interval. check_instance_key splits the key on dots and looks up the first piece in
 * the kind's sections. It then applies one of three shapes: the settings form, the elastic-agent
 * input form, or the generic component form. lint_telemetry_interval parses the duration and adds
 * one finding when it is unparsable, has a fraction of a second, or lies outside 15 to 300
 * seconds.
 */
#include "cv-spec/lint/instance_key.hpp"

#include <fmt/format.h>

#include <span>

#include "cv-core/duration.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

using core::AgentKind;

// The arrays are static, so the returned spans stay valid after the call. CorvaneAgent gets an
// empty span, so every key fails the section rule with an empty list in its message.
std::span<const std::string_view> sections_of(AgentKind kind) {
  static constexpr std::string_view telegraf[] = {"inputs",      "outputs",      "processors",
                                                  "aggregators", "secretstores", "settings"};
  static constexpr std::string_view elastic[] = {"inputs", "settings"};
  static constexpr std::string_view vector[] = {"sources", "transforms", "sinks", "enrichment_tables", "settings"};
  static constexpr std::string_view logstash[] = {"input", "filter", "output"};
  switch (kind) {
    case AgentKind::Telegraf: return telegraf;
    case AgentKind::ElasticAgent: return elastic;
    case AgentKind::CorvaneAgent: return {};
    case AgentKind::Vector: return vector;
    case AgentKind::Logstash: return logstash;
  }
  return {};
}

}  // namespace

std::optional<std::string> check_instance_key(AgentKind kind, std::string_view key) {
  // Empty pieces from doubled or trailing dots stay in the list; "inputs..cpu" thus has an empty
  // plugin piece, which the word check rejects.
  const std::vector<std::string_view> pieces = core::collect_split(key, '.');
  const auto sections = sections_of(kind);
  if (std::find(sections.begin(), sections.end(), pieces[0]) == sections.end())
    return fmt::format("instance key {}: section must be one of {}", core::quote_text(key),
                       core::join_strs({sections.begin(), sections.end()}, ", "));
  if (pieces[0] == "settings") {
    // Vector settings live under "global", all others under "agent". Logstash has no settings
    // section, so its settings keys have already failed above.
    const std::string_view part = kind == AgentKind::Vector ? "global" : "agent";
    bool ok = pieces.size() >= 2 && pieces[1] == part;
    // Every piece after the second must be a lower word in the stricter form (false), which
    // rejects "a-b".
    for (std::size_t i = 2; ok && i < pieces.size(); ++i) ok = is_lower_word(pieces[i], false);
    if (ok) return std::nullopt;
    return fmt::format("instance key {}: settings keys are settings.{}[.<part>]", core::quote_text(key), part);
  }
  // Elastic-agent inputs take exactly one id piece, in the looser form that allows "my-input".
  if (kind == AgentKind::ElasticAgent) {
    if (pieces.size() == 2 && is_lower_word(pieces[1], true)) return std::nullopt;
    return fmt::format("instance key {}: elastic-agent inputs are inputs.<id>", core::quote_text(key));
  }
  // Two or three pieces. The plugin uses the strict form, rejecting "cpu-x", and the optional name
  // the looser one, accepting "main-2".
  if ((pieces.size() == 2 || pieces.size() == 3) && is_lower_word(pieces[1], false) &&
      (pieces.size() == 2 || is_lower_word(pieces[2], true)))
    return std::nullopt;
  return fmt::format("instance key {} must be <section>.<plugin>[.<name>]", core::quote_text(key));
}

void lint_telemetry_interval(Findings& findings, const std::optional<AgentTelemetry>& telemetry) {
  if (!telemetry || !telemetry->interval) return;
  auto interval = core::parse_duration(*telemetry->interval);
  // Whole seconds only, with both bounds included: "1m30s" gives 90 s and passes. "15s500ms" has
  // nanoseconds and fails, and so does an unparsable text.
  if (interval && interval->nanoseconds == 0 && interval->seconds >= 15 && interval->seconds <= 300) return;
  findings.add("settings.telemetry_interval", "telemetry.interval must be whole seconds from 15s to 5m",
               "spec.telemetry.interval");
}

}  // namespace cv::spec
