// Typed reads against the outcomes that Rust's serde stack gives for the
// same values (tests/data/typed-cases.json, written by scripts/gen-typed-cases
// from a mirror of these records).
#include <gtest/gtest.h>

#include "cv-spec/metadata.hpp"
#include "cv-spec/template_parts.hpp"
#include "support/typed_cases.hpp"

namespace cv::spec {
namespace typed_cases_test {

using cv::core::Json;

// Turns a read into its outcome: nullopt on success, otherwise the error's message text. Outcomes
// can then be compared as plain strings with the recorded ones.
template <class T>
std::optional<std::string> outcome(const Json& value) {
  auto read = read_typed_value<T>(value);
  if (read) return std::nullopt;
  return read.error().message();
}

// Maps a type name from the cases file to the matching typed read.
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
  // ADD_FAILURE marks the test failed but lets it go on. The unknown case then returns nullopt,
  // the same outcome as a successful read.
  ADD_FAILURE() << "unknown type " << type;
  return std::nullopt;
}

// Each case's outcome from read_as is checked against the outcome recorded in the named data file.
TEST(TypedCases, AgreeWithTheRustMirror) { cv::testing::expect_typed_cases("typed-cases.json", &read_as, 500); }

}  // namespace typed_cases_test
}  // namespace cv::spec
