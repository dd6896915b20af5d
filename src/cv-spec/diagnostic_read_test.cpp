/*
 * Tests the diagnostic readers on the object form, the array form, enums given as one-key maps,
 * whole-list reads and the builders. The Errors table pairs each malformed record with the exact
 * error line expected, covering type, range, length, variant and missing-field messages. base()
 * supplies the four required fields, and each case sets or erases keys on a copy of it through
 * small lambdas.
 */
#include <gtest/gtest.h>

#include "cv-spec/diagnostic.hpp"

namespace cv::spec {
namespace diagnostic_read_test {

using core::Json;

// Only the four required fields; every optional one stays absent.
Json base() { return {{"level", "spec"}, {"severity", "warning"}, {"code", "spec.x"}, {"message", "m"}}; }

TEST(DiagnosticRead, ObjectForm) {
  auto d = read_diagnostic_value(base());
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Diagnostic{Level::spec, Severity::warning, "spec.x", "m"}));

  Json full = base();
  // Edge values: an empty file string that must stay present, a null path read as absent, the
  // largest u32 line, and an unknown hint object that must be skipped.
  full.update({{"file", ""}, {"path", nullptr}, {"line", 4294967295u}, {"host", "h"}, {"agent_kind", "odd"},
               {"agent_version", "1"}, {"artifact_hash", "ab"}, {"hint", {{"anything", 1}}}});
  d = read_diagnostic_value(full);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->file, "");  // present and empty, not absent
  EXPECT_EQ(d->path, std::nullopt);
  EXPECT_EQ(d->line, 4294967295u);
  EXPECT_EQ(d->agent_kind, "odd");
}

TEST(DiagnosticRead, Errors) {
  auto with = [](const char* key, Json v) {
    Json j = base();
    j[key] = std::move(v);
    return j;
  };
  auto without = [](std::initializer_list<const char*> keys) {
    Json j = base();
    for (auto k : keys) j.erase(k);
    return j;
  };
  // Each row pairs a bad record with its exact error. 4294967296 is 2^32, one past u32, so it
  // fails as a value, not a type. Floats fail even when whole, like 7.0. Two missing fields report
  // only the first, severity. Variant names are case sensitive. An enum map needs exactly one key
  // with a null value. An array needs 4 to 11 elements.
  const std::pair<Json, std::string> cases[] = {
      {with("code", nullptr), "invalid type: null, expected a string"},
      {with("line", 4294967296u), "invalid value: integer `4294967296`, expected u32"},
      {with("line", -1), "invalid value: integer `-1`, expected u32"},
      {with("line", 7.0), "invalid type: floating point `7.0`, expected u32"},
      {with("line", 2.5), "invalid type: floating point `2.5`, expected u32"},
      {with("line", "7"), "invalid type: string \"7\", expected u32"},
      {with("file", true), "invalid type: boolean `true`, expected a string"},
      {with("host", Json::array()), "invalid type: sequence, expected a string"},
      {without({"severity", "message"}), "missing field `severity`"},
      {[&] {
         // Two faults in one record; only one error line comes back.
         Json j = with("code", 3);
         j["level"] = "bogus";
         return j;
       }(),
       ""},
      {with("level", "Syntax"), "unknown variant `Syntax`, expected one of `syntax`, `spec`, `schema`, `sandbox`"},
      {with("severity", Json{{"warning", 1}}), "invalid type: integer `1`, expected unit"},
      {with("severity", Json::object()), "invalid value: map, expected map with a single key"},
      {with("severity", Json{{"error", nullptr}, {"info", nullptr}}), "invalid value: map, expected map with a single key"},
      {with("severity", Json{{"fatal", nullptr}}), "unknown variant `fatal`, expected one of `error`, `warning`, `info`"},
      {with("severity", 0), "invalid type: integer `0`, expected string or map"},
      {Json(3), "invalid type: integer `3`, expected struct Diagnostic"},
      {Json("x"), "invalid type: string \"x\", expected struct Diagnostic"},
      {Json(false), "invalid type: boolean `false`, expected struct Diagnostic"},
      {Json::array({"spec", "warning", "c"}), "invalid length 3, expected struct Diagnostic with 11 elements"},
      {Json::array({"spec", "warning", "c", "m", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1}),
       "invalid length 12, expected fewer elements in array"},
      {Json::array({"spec", "warning", nullptr, "m"}), "invalid type: null, expected a string"},
  };
  for (const auto& [value, message] : cases) {
    auto d = read_diagnostic_value(value);
    ASSERT_FALSE(d) << value.dump();
    // code precedes level in key order, so the code error wins.
    std::string expected = message.empty() ? "invalid type: integer `3`, expected a string" : message;
    EXPECT_EQ(d.error().message(), expected) << value.dump();
  }
}

TEST(DiagnosticRead, ArrayFormAndEnumsFromMaps) {
  // A severity given as a one-key map with null reads like its text, and four elements leave every
  // optional field absent.
  auto d = read_diagnostic_value(Json::array({"spec", Json{{"warning", nullptr}}, "c", "m"}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->severity, Severity::warning);
  EXPECT_FALSE(d->file);
  // Eleven elements: null positions stay absent and the last one fills artifact_hash.
  d = read_diagnostic_value(Json::array({"sandbox", "info", "c", "m", "f", "p", 3, nullptr, nullptr, nullptr, "h"}));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->level, Level::sandbox);
  EXPECT_EQ(d->line, 3u);
  EXPECT_EQ(d->host, std::nullopt);
  EXPECT_EQ(d->artifact_hash, "h");
}

TEST(DiagnosticRead, ListIsWholeOrError) {
  // An empty array gives an empty list, not an error.
  EXPECT_TRUE(read_diagnostic_list(Json::array()).value().empty());
  Json second = base();
  second.erase("code");
  // The second record fails, so the whole read fails with its message and the first record is
  // dropped.
  auto r = read_diagnostic_list(Json::array({base(), second}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "missing field `code`");
  EXPECT_EQ(read_diagnostic_list(Json::array({base(), base()})).value().size(), 2u);
}

TEST(DiagnosticRead, Builders) {
  Diagnostic d = file_diagnostic("spec.invalid_path", std::string_view("bad"), "layers/a.toml");
  EXPECT_EQ(d.level, Level::syntax);
  EXPECT_EQ(d.severity, Severity::error);
  EXPECT_EQ(d.file, "layers/a.toml");
  EXPECT_FALSE(d.path);
  EXPECT_EQ(new_diagnostic(Level::schema, "c", "m").level, Level::schema);
  // Two copies of one finding with different messages check that order is kept.
  d.message = "first";
  Diagnostic e = d;
  e.message = "second";
  EXPECT_EQ(diagnostic_messages({d, e}), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(diagnostic_messages({}).empty());
}

}  // namespace diagnostic_read_test
}  // namespace cv::spec
