/*
 * Table-driven tests for check_instance_key and lint_telemetry_interval. Each row gives an agent
 * kind and a key with the exact expected message, or null for acceptance. The interval test checks
 * both bounds, values just outside, fractions and unparsable texts. It expects either no finding
 * or exactly one fixed finding.
 */
#include "cv-spec/lint/instance_key.hpp"

#include <gtest/gtest.h>

namespace cv::spec {
namespace instance_key_test {

using core::AgentKind;

TEST(InstanceKey, PerAgentKind) {
  struct Row {
    AgentKind kind;
    std::string key;
    const char* message;  // nullptr: accepted
  };
  // The rows cover each kind's sections and each rejection branch: bad section, settings shape,
  // elastic-agent id and the generic component shape, as well as empty pieces, capitals and dashes
  // in the plugin piece.
  const Row rows[] = {
      {AgentKind::Telegraf, "inputs.cpu", nullptr},
      {AgentKind::Telegraf, "inputs.cpu.main", nullptr},
      {AgentKind::Telegraf, "inputs.cpu.main-2", nullptr},
      {AgentKind::Telegraf, "outputs.influxdb_v2", nullptr},
      {AgentKind::Telegraf, "secretstores.os", nullptr},
      {AgentKind::Telegraf, "settings.agent", nullptr},
      {AgentKind::Telegraf, "settings.agent.a_1.b", nullptr},
      {AgentKind::Telegraf, "inputs", R"(instance key "inputs" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "inputs.cpu-x", R"(instance key "inputs.cpu-x" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "inputs.cpu.a.b", R"(instance key "inputs.cpu.a.b" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "inputs.cpu.", R"(instance key "inputs.cpu." must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "inputs..cpu", R"(instance key "inputs..cpu" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "inputs.CPU", R"(instance key "inputs.CPU" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Telegraf, "Inputs.cpu",
       R"(instance key "Inputs.cpu": section must be one of inputs, outputs, processors, aggregators, secretstores, settings)"},
      {AgentKind::Telegraf, "settings", R"(instance key "settings": settings keys are settings.agent[.<part>])"},
      {AgentKind::Telegraf, "settings.global", R"(instance key "settings.global": settings keys are settings.agent[.<part>])"},
      {AgentKind::Telegraf, "settings.agent.", R"(instance key "settings.agent.": settings keys are settings.agent[.<part>])"},
      {AgentKind::Telegraf, "settings.agent.a-b", R"(instance key "settings.agent.a-b": settings keys are settings.agent[.<part>])"},
      {AgentKind::Vector, "sources.kafka_in", nullptr},
      {AgentKind::Vector, "sinks.s3.archive-1", nullptr},
      {AgentKind::Vector, "enrichment_tables.geo", nullptr},
      {AgentKind::Vector, "settings.global", nullptr},
      {AgentKind::Vector, "settings.global.api", nullptr},
      {AgentKind::Vector, "sinks.out-1", R"(instance key "sinks.out-1" must be <section>.<plugin>[.<name>])"},
      {AgentKind::Vector, "settings.agent", R"(instance key "settings.agent": settings keys are settings.global[.<part>])"},
      {AgentKind::ElasticAgent, "inputs.my-input", nullptr},
      {AgentKind::ElasticAgent, "inputs.system_1", nullptr},
      {AgentKind::ElasticAgent, "settings.agent.logging", nullptr},
      {AgentKind::ElasticAgent, "inputs.a.b", R"(instance key "inputs.a.b": elastic-agent inputs are inputs.<id>)"},
      {AgentKind::ElasticAgent, "inputs.", R"(instance key "inputs.": elastic-agent inputs are inputs.<id>)"},
      {AgentKind::ElasticAgent, "outputs.default", R"(instance key "outputs.default": section must be one of inputs, settings)"},
      {AgentKind::Logstash, "input.beats", nullptr},
      {AgentKind::Logstash, "filter.grok.main", nullptr},
      {AgentKind::Logstash, "output.elasticsearch", nullptr},
      {AgentKind::Logstash, "settings.agent", R"(instance key "settings.agent": section must be one of input, filter, output)"},
      {AgentKind::CorvaneAgent, "inputs.cpu", R"(instance key "inputs.cpu": section must be one of )"},
      // Keys are quoted: a tab and a line separator are escaped.
      {AgentKind::Telegraf, "inputs.a\tb", "instance key \"inputs.a\\tb\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "x\xe2\x80\xa8", "instance key \"x\\u{2028}\": section must be one of inputs, outputs, processors, aggregators, secretstores, settings"},
  };
  // Compares the whole message, so a change to any error wording must update these rows; the key
  // is printed on failure.
  for (const Row& row : rows) {
    auto got = check_instance_key(row.kind, row.key);
    if (row.message) EXPECT_EQ(got, std::string(row.message)) << row.key;
    else EXPECT_EQ(got, std::nullopt) << row.key;
  }
  // The empty key fails the section rule for every kind.
  for (AgentKind kind : core::all_agent_kinds) {
    // An empty key has no known section for any kind, CorvaneAgent included. Only the message's
    // prefix is checked because the section list differs by kind.
    auto got = check_instance_key(kind, "");
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->starts_with(R"(instance key "": section must be one of)")) << *got;
  }
}

TEST(TelemetryInterval, WholeSecondsFrom15sTo5m) {
  // 300s and 5m sit on the inclusive upper bound, and 14s and 301s just outside the range. "1m30s"
  // checks that mixed units add up to 90 s.
  const std::pair<const char*, bool> rows[] = {
      {"15s", true}, {"1m", true},  {"1m30s", true},    {"5m", true}, {"300s", true},
      {"14s", false}, {"301s", false}, {"6m", false}, {"15s500ms", false}, {"0", false},
      {"abc", false}, {"", false},
  };
  for (const auto& [interval, ok] : rows) {
    std::vector<Diagnostic> items;
    Findings findings("settings/telegraf.toml", items);
    // Each row passes telemetry with its interval set; a failing row must give exactly one
    // finding, equal field by field to the one lint_finding builds.
    lint_telemetry_interval(findings, AgentTelemetry{true, interval, std::nullopt});
    if (ok) {
      EXPECT_TRUE(items.empty()) << interval;
      continue;
    }
    ASSERT_EQ(items.size(), 1u) << interval;
    EXPECT_EQ(items[0], lint_finding("settings/telegraf.toml", "settings.telemetry_interval",
                                     "telemetry.interval must be whole seconds from 15s to 5m",
                                     "spec.telemetry.interval"));
  }
  std::vector<Diagnostic> items;
  Findings findings("settings/telegraf.toml", items);
  // The test expects no finding for absent telemetry or for a default-constructed one.
  lint_telemetry_interval(findings, std::nullopt);
  lint_telemetry_interval(findings, AgentTelemetry{});
  EXPECT_TRUE(items.empty());
}

}  // namespace instance_key_test
}  // namespace cv::spec
