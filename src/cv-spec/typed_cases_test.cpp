// Typed reads against the outcomes that Rust's serde stack gives for the
// same values (tests/data/typed-cases.json, written by scripts/gen-typed-cases
// from a mirror of these records).
#include <gtest/gtest.h>

#include "cv-spec/metadata.hpp"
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
  ADD_FAILURE() << "unknown type " << type;
  return std::nullopt;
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
    const std::optional<std::string> want = cv::testing::with_our_float_words(
        c["error"].is_null() ? std::nullopt : std::optional<std::string>(c["error"].get<std::string>()), rewritten);
    EXPECT_EQ(got, want) << type << " " << cv::core::json_compact(c["value"]);
    if (got != want && ++failures > 20) break;
  }
  EXPECT_GE(cases.size(), 500u);
  EXPECT_GT(rewritten, 0);  // the float cases are still in the table
}

}  // namespace typed_cases_test
}  // namespace cv::spec
