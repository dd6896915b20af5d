// Settings documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace settings_checks_test {

using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

std::string settings(std::string_view name, std::string_view spec) { return spec_document("Settings", name, spec); }

struct Case {
  std::string name;
  std::string spec;
  std::vector<Finding> want;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(findings_of("settings/" + c.name + ".toml", settings(c.name, c.spec)), c.want) << c.name << "\n"
                                                                                             << c.spec;
  }
}

TEST(SettingsChecks, Tap) {
  check({
      {"telegraf", "tap = { maxSeconds = 300, maxEvents = 500 }\n", {}},
      {"telegraf", "tap = { enabled = true }\n", {}},
      {"telegraf",
       "tap = { maxSeconds = 0 }\n",
       {{"telegraf.tap_seconds", "tap.maxSeconds must be 1 to 300", "spec.tap.maxSeconds"}}},
      {"telegraf",
       "tap = { maxSeconds = 301, maxEvents = 501, redact = [\"\", \"password\", \"\"] }\n",
       {{"telegraf.tap_events", "tap.maxEvents must be 1 to 500", "spec.tap.maxEvents"},
        {"telegraf.tap_seconds", "tap.maxSeconds must be 1 to 300", "spec.tap.maxSeconds"},
        {"telegraf.tap_redact", "tap.redact holds non-empty keys", "spec.tap.redact"}}},
      {"vector",
       "tap = { maxEvents = 0 }\n",
       {{"vector.tap_events", "tap.maxEvents must be 1 to 500", "spec.tap.maxEvents"}}},
      {"logstash",
       "tap = { redact = [\"\"] }\n",
       {{"logstash.tap_redact", "tap.redact holds non-empty keys", "spec.tap.redact"}}},
  });
}

TEST(SettingsChecks, DurationsAndTelemetry) {
  check({
      {"telegraf", "heartbeat = { logLevel = \"info\" }\n", {}},
      {"telegraf",
       "watchInterval = \"soon\"\nheartbeat = { interval = \"10 s\" }\n",
       {{"spec.invalid_duration", "invalid duration \"10 s\"", "spec.heartbeat.interval"},
        {"spec.invalid_duration", "invalid duration \"soon\"", "spec.watchInterval"}}},
      {"telegraf",
       "telemetry = { interval = \"14s\" }\n",
       {{"settings.telemetry_interval", "telemetry.interval must be whole seconds from 15s to 5m",
         "spec.telemetry.interval"}}},
      {"vector",
       "pollInterval = \"x\"\ntelemetry = { interval = \"6m\" }\n",
       {{"spec.invalid_duration", "invalid duration \"x\"", "spec.pollInterval"},
        {"settings.telemetry_interval", "telemetry.interval must be whole seconds from 15s to 5m",
         "spec.telemetry.interval"}}},
      {"logstash",
       "pollInterval = \"1m\"\nheartbeat = { interval = \"q\" }\n",
       {{"spec.invalid_duration", "invalid duration \"q\"", "spec.heartbeat.interval"}}},
      {"elastic-agent",
       "pollTimeout = \"forever\"\n",
       {{"spec.invalid_duration", "invalid duration \"forever\"", "spec.pollTimeout"}}},
  });
}

TEST(SettingsChecks, UpgradeSourceAndRetention) {
  check({
      {"elastic-agent", "upgradeSourceUri = \"https://\"\n", {}},
      {"elastic-agent",
       "upgradeSourceUri = \"http://artifacts.example.com\"\n",
       {{"settings.upgrade_source", "upgradeSourceUri \"http://artifacts.example.com\" is not an https:// URL",
         "spec.upgradeSourceUri"}}},
      {"elastic-agent",
       "upgradeSourceUri = \"http://get:s3cret@artifacts.example.com\"\n",
       {{"settings.upgrade_source", "upgradeSourceUri \"http://get:***@artifacts.example.com\" is not an https:// URL",
         "spec.upgradeSourceUri"}}},
      {"retention", "silentAgents = \"1d\"\nstatusEvents = \"30d\"\n", {}},
      {"retention", "silentAgents = \"24h\"\n", {}},
      {"retention",
       "silentAgents = \"23h\"\n",
       {{"settings.silent_agents", "silentAgents \"23h\" is shorter than 1d", "spec.silentAgents"}}},
      {"retention",
       "silentAgents = \"a day\"\n",
       {{"spec.invalid_duration", "invalid duration \"a day\"", "spec.silentAgents"}}},
      {"retention",
       "statusEvents = \"a\"\nagentLogs = \"b\"\nsecretDeliveries = \"c\"\nartifactsUnreferenced = \"d\"\n"
       "diagnostics = \"e\"\n",
       {{"spec.invalid_duration", "invalid duration \"a\"", "spec.statusEvents"},
        {"spec.invalid_duration", "invalid duration \"b\"", "spec.agentLogs"},
        {"spec.invalid_duration", "invalid duration \"c\"", "spec.secretDeliveries"},
        {"spec.invalid_duration", "invalid duration \"d\"", "spec.artifactsUnreferenced"},
        {"spec.invalid_duration", "invalid duration \"e\"", "spec.diagnostics"}}},
  });
}

TEST(SettingsChecks, AlertingNames) {
  check({
      {"alerting", "labels = [\"team\", \"_\"]\nrequiredTags = [\"env\"]\n", {}},
      {"alerting",
       "labels = [\"team\", \"team\"]\n",
       {{"settings.alerting", "labels must be distinct", "spec.labels"}}},
      {"alerting",
       "labels = [\"__name\"]\nrequiredTags = [\"\"]\nrequiredAnyTags = [\"9lives\"]\nforbiddenTags = [\"a-b\"]\n"
       "forbiddenAlertLabels = [\"ok\", \"Ü\"]\n",
       {{"settings.alerting", "\"\" is not a label name", "spec"},
        {"settings.alerting", "\"9lives\" is not a label name", "spec"},
        {"settings.alerting", "\"__name\" is not a label name", "spec"},
        {"settings.alerting", "\"a-b\" is not a label name", "spec"},
        {"settings.alerting", "\"Ü\" is not a label name", "spec"}}},
  });
}

TEST(SettingsChecks, ObjectsWithoutChecks) {
  // Whatever they hold, these settings objects add nothing of their own.
  for (const char* name : {"journeys", "usage", "assistant"}) {
    EXPECT_EQ(findings_of(std::string("settings/") + name + ".toml", settings(name, "")), std::vector<Finding>{})
        << name;
  }
}

}  // namespace settings_checks_test
}  // namespace cv::spec
