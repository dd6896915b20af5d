// Typed reads against the outcomes that Rust's serde stack gives for the
// same values (tests/data/typed-cases.json, written by scripts/gen-typed-cases
// from a mirror of these records).
#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "cv-spec/metadata.hpp"
#include "cv-spec/objects/workload.hpp"
#include "cv-spec/template_parts.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::spec {
namespace typed_cases_test {

using cv::core::Json;

template <class T>
std::optional<std::string> outcome(const Json& value) {
  auto read = read_typed_value<T>(value);
  if (read) return std::nullopt;
  return read.error().message();
}

std::optional<std::string> read_as(const std::string& type, const Json& value) {
  if (type == "Metadata") return outcome<Metadata>(value);
  if (type == "Use") return outcome<Use>(value);
  if (type == "UseDefaults") return outcome<UseDefaults>(value);
  if (type == "Param") return outcome<Param>(value);
  if (type == "Alert") return outcome<Alert>(value);
  if (type == "ForEach") return outcome<ForEach>(value);
  if (type == "map<Use>") return outcome<std::map<std::string, Use>>(value);
  if (type == "map<Param>") return outcome<std::map<std::string, Param>>(value);
  if (type == "map<Alert>") return outcome<std::map<std::string, Alert>>(value);
  if (type == "map<string>") return outcome<std::map<std::string, std::string>>(value);
  if (type == "list<string>") return outcome<std::vector<std::string>>(value);
  if (type == "Workload") return outcome<Workload>(value);
  if (type == "WorkloadPort") return outcome<WorkloadPort>(value);
  if (type == "WorkloadRoute") return outcome<WorkloadRoute>(value);
  if (type == "WorkloadSpread") return outcome<WorkloadSpread>(value);
  if (type == "Toleration") return outcome<Toleration>(value);
  if (type == "WorkloadResources") return outcome<WorkloadResources>(value);
  if (type == "WorkloadPersistence") return outcome<WorkloadPersistence>(value);
  if (type == "WorkloadPodMonitor") return outcome<WorkloadPodMonitor>(value);
  if (type == "WorkloadEnv") return outcome<WorkloadEnv>(value);
  if (type == "WorkloadEnvSource") return outcome<WorkloadEnvSource>(value);
  if (type == "WorkloadKeyRef") return outcome<WorkloadKeyRef>(value);
  if (type == "WorkloadFieldRef") return outcome<WorkloadFieldRef>(value);
  if (type == "WorkloadResourceFieldRef") return outcome<WorkloadResourceFieldRef>(value);
  if (type == "WorkloadVolume") return outcome<WorkloadVolume>(value);
  if (type == "WorkloadEmptyDir") return outcome<WorkloadEmptyDir>(value);
  if (type == "WorkloadProjected") return outcome<WorkloadProjected>(value);
  if (type == "WorkloadProjection") return outcome<WorkloadProjection>(value);
  if (type == "WorkloadProjectedObject") return outcome<WorkloadProjectedObject>(value);
  if (type == "WorkloadKeyPath") return outcome<WorkloadKeyPath>(value);
  if (type == "WorkloadDownwardApi") return outcome<WorkloadDownwardApi>(value);
  if (type == "WorkloadFieldPath") return outcome<WorkloadFieldPath>(value);
  // Rollout and approval policies, usage, settings objects.
  if (type == "AppliesTo") return outcome<AppliesTo>(value);
  if (type == "Window") return outcome<Window>(value);
  if (type == "Stage") return outcome<Stage>(value);
  if (type == "Guardrails") return outcome<Guardrails>(value);
  if (type == "RolloutPolicy") return outcome<RolloutPolicy>(value);
  if (type == "ApprovalPolicy") return outcome<ApprovalPolicy>(value);
  if (type == "Product") return outcome<Product>(value);
  if (type == "UsageApps") return outcome<UsageApps>(value);
  if (type == "UsageWeb") return outcome<UsageWeb>(value);
  if (type == "Usage") return outcome<Usage>(value);
  if (type == "Heartbeat") return outcome<Heartbeat>(value);
  if (type == "LogstashHeartbeat") return outcome<LogstashHeartbeat>(value);
  if (type == "HeartbeatStatus") return outcome<HeartbeatStatus>(value);
  if (type == "AgentTelemetry") return outcome<AgentTelemetry>(value);
  if (type == "Tap") return outcome<Tap>(value);
  if (type == "TelegrafSettings") return outcome<TelegrafSettings>(value);
  if (type == "VectorSettings") return outcome<VectorSettings>(value);
  if (type == "LogstashSettings") return outcome<LogstashSettings>(value);
  if (type == "ElasticSettings") return outcome<ElasticSettings>(value);
  if (type == "JourneySettings") return outcome<JourneySettings>(value);
  if (type == "UsageSettings") return outcome<UsageSettings>(value);
  if (type == "RetentionSettings") return outcome<RetentionSettings>(value);
  if (type == "AssistantSettings") return outcome<AssistantSettings>(value);
  if (type == "AlertingSettings") return outcome<AlertingSettings>(value);
  ADD_FAILURE() << "unknown type " << type;
  return std::nullopt;
}

// Where the packaged serde words a float otherwise than the shortest
// round-trip form our messages use (it writes 3, -0 and 0.0000001 where we
// write 3.0, -0.0 and 1e-7), ours holds: the value is reworded before the
// comparison. Both forms read back as the same double.
std::optional<std::string> with_our_float_words(std::optional<std::string> message, int& rewritten) {
  if (!message) return message;
  constexpr std::string_view opening = "floating point `";
  const auto at = message->find(opening);
  if (at == std::string::npos) return message;
  const auto start = at + opening.size();
  const auto end = message->find('`', start);
  const std::string theirs = message->substr(start, end - start);
  const std::string ours = cv::core::float_text(std::stod(theirs));
  if (ours != theirs) ++rewritten;
  message->replace(start, end - start, ours);
  return message;
}

TEST(TypedCases, AgreeWithTheRustMirror) {
  const auto dir = cv::testing::source_data_dir();
  if (dir.empty()) GTEST_SKIP() << "CORVCTL_SOURCE_DIR not set";
  const Json cases = cv::testing::json_value(cv::testing::read_whole_file(dir / "typed-cases.json"));
  ASSERT_TRUE(cases.is_array());
  std::size_t failures = 0;
  int rewritten = 0;
  for (const Json& c : cases) {
    const std::string& type = c["type"].get_ref<const std::string&>();
    const auto got = read_as(type, c["value"]);
    const std::optional<std::string> want = with_our_float_words(
        c["error"].is_null() ? std::nullopt : std::optional<std::string>(c["error"].get<std::string>()), rewritten);
    EXPECT_EQ(got, want) << type << " " << cv::core::json_compact(c["value"]);
    if (got != want && ++failures > 20) break;
  }
  EXPECT_GE(cases.size(), 500u);
  EXPECT_GT(rewritten, 0);  // the float cases are still in the table
}

}  // namespace typed_cases_test
}  // namespace cv::spec
