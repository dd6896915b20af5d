// Settings checks: durations, the event taps of the agents that have one,
// the agent-upgrade source, the retention of silent agents and the label
// names of alerting.
#include <fmt/format.h>

#include <set>

#include "cv-core/duration.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"
#include "cv-spec/lint/instance_key.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

using core::quote_text;

// A present duration that does not parse, reported under its dotted name.
void lint_duration(Findings& findings, std::string_view field, const std::optional<std::string>& text) {
  // An absent field passes. A present one that does not parse is reported under "spec." plus the
  // field, such as "spec.heartbeat.interval".
  if (text && !core::parse_duration(*text)) {
    findings.add("spec.invalid_duration", fmt::format("invalid duration {}", quote_text(*text)),
                 fmt::format("spec.{}", field));
  }
}

// A template because each agent's settings record has its own heartbeat type; it only needs an
// optional text interval.
template <class HeartbeatRecord>
void lint_heartbeat(Findings& findings, const std::optional<HeartbeatRecord>& heartbeat) {
  if (heartbeat) lint_duration(findings, "heartbeat.interval", heartbeat->interval);
}

// The limits of an agent's event tap; the codes carry the agent's word.
void lint_tap(Findings& findings, std::string_view agent, const std::optional<Tap>& tap) {
  // Without a tap there is nothing to check; otherwise all three rules run.
  if (!tap) return;
  // Both limits are inclusive: 1 and 300 pass, 0 and 301 fail. With agent "telegraf" the code is
  // "telegraf.tap_seconds".
  if (tap->max_seconds && (*tap->max_seconds < 1 || *tap->max_seconds > 300)) {
    findings.add(fmt::format("{}.tap_seconds", agent), "tap.maxSeconds must be 1 to 300", "spec.tap.maxSeconds");
  }
  if (tap->max_events && (*tap->max_events < 1 || *tap->max_events > 500)) {
    findings.add(fmt::format("{}.tap_events", agent), "tap.maxEvents must be 1 to 500", "spec.tap.maxEvents");
  }
  // Any number of empty keys gives one finding.
  if (std::any_of(tap->redact.begin(), tap->redact.end(), [](const std::string& key) { return key.empty(); })) {
    findings.add(fmt::format("{}.tap_redact", agent), "tap.redact holds non-empty keys", "spec.tap.redact");
  }
}

// Telegraf settings: telemetry interval, tap, watch interval and heartbeat, each checked
// separately.
void lint_object(Findings& findings, const TelegrafSettings& s) {
  lint_telemetry_interval(findings, s.telemetry);
  lint_tap(findings, "telegraf", s.tap);
  lint_duration(findings, "watchInterval", s.watch_interval);
  lint_heartbeat(findings, s.heartbeat);
}

// Vector settings get the same checks as Telegraf, with pollInterval instead of watchInterval.
void lint_object(Findings& findings, const VectorSettings& s) {
  lint_telemetry_interval(findings, s.telemetry);
  lint_tap(findings, "vector", s.tap);
  lint_duration(findings, "pollInterval", s.poll_interval);
  lint_heartbeat(findings, s.heartbeat);
}

// Logstash settings have no telemetry interval check.
void lint_object(Findings& findings, const LogstashSettings& s) {
  lint_tap(findings, "logstash", s.tap);
  lint_duration(findings, "pollInterval", s.poll_interval);
  lint_heartbeat(findings, s.heartbeat);
}

void lint_object(Findings& findings, const ElasticSettings& s) {
  lint_duration(findings, "pollTimeout", s.poll_timeout);
  if (s.upgrade_source_uri && !s.upgrade_source_uri->starts_with("https://")) {
    findings.add("settings.upgrade_source",
                 fmt::format("upgradeSourceUri {} is not an https:// URL", quote_text(core::shown_url(*s.upgrade_source_uri))),
                 "spec.upgradeSourceUri");
  }
}

// Each retention duration is first checked alone, so a bad one gets the usual duration finding.
void lint_object(Findings& findings, const RetentionSettings& s) {
  lint_duration(findings, "statusEvents", s.status_events);
  lint_duration(findings, "agentLogs", s.agent_logs);
  lint_duration(findings, "secretDeliveries", s.secret_deliveries);
  lint_duration(findings, "artifactsUnreferenced", s.artifacts_unreferenced);
  lint_duration(findings, "silentAgents", s.silent_agents);
  lint_duration(findings, "diagnostics", s.diagnostics);
  // Without silentAgents the one-day floor does not apply.
  if (!s.silent_agents) return;
  // 86400 seconds is one day: "23h" (82800) is reported and "24h" passes. An unparsable value
  // fails the condition, so it gets only the duration finding above.
  if (auto silent = core::parse_duration(*s.silent_agents); silent && silent->seconds < 86400) {
    findings.add("settings.silent_agents",
                 fmt::format("silentAgents {} is shorter than 1d", quote_text(*s.silent_agents)), "spec.silentAgents");
  }
}

void lint_object(Findings& findings, const AlertingSettings& s) {
  // The views point into s.labels, which outlives the set.
  std::set<std::string_view> seen;
  // all_of stops at the first repeated label, so any number of duplicates gives one finding.
  if (!std::all_of(s.labels.begin(), s.labels.end(), [&](const std::string& l) { return seen.insert(l).second; })) {
    findings.add("settings.alerting", "labels must be distinct", "spec.labels");
  }
  // Labels are also name-checked here, so a repeated bad label gives the distinct finding plus one
  // finding per copy. All five lists report at the plain "spec" location.
  for (const auto* names :
       {&s.labels, &s.required_tags, &s.required_any_tags, &s.forbidden_tags, &s.forbidden_alert_labels}) {
    for (const auto& name : *names) {
      if (!is_label_name(name)) {
        findings.add("settings.alerting", fmt::format("{} is not a label name", quote_text(name)), "spec");
      }
    }
  }
}

// The journeys, usage and assistant settings have nothing to check here.
void lint_object(Findings&, const JourneySettings&) {}
// Empty overloads keep the visit in lint_settings complete for these settings kinds.
void lint_object(Findings&, const UsageSettings&) {}
void lint_object(Findings&, const AssistantSettings&) {}

}  // namespace

void lint_settings(Findings& findings, const Settings& settings) {
  // std::visit calls the lint_object overload for the alternative held, and the call compiles only
  // if every alternative of Settings has an overload.
  std::visit([&](const auto& object) { lint_object(findings, object); }, settings);
}

}  // namespace cv::spec
