/*
 * Pins the exact text format_diagnostic_line produces for each shape of location. It also pins
 * which JSON the readers accept, refuse or skip, covering the object and array forms and the
 * numeric limits on line.
 */
#include "cv-commands/diagnostic_line.hpp"
#include "support/json.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace diagnostic_line_test {

TEST(DiagnosticLine, LocationForms) {
  spec::Diagnostic base;
  base.level = spec::Level::spec;
  base.severity = spec::Severity::warning;
  base.code = "spec.invalid_path";
  base.message = "bad";
  // Each case names itself for the failure message and fills in only the fields it varies on top
  // of base.
  struct Case {
    const char* name;
    void (*fill)(spec::Diagnostic&);
    const char* line;
  };
  const Case cases[] = {
      {"none", [](spec::Diagnostic&) {}, "warning [spec] bad (spec.invalid_path)"},
      {"file line path",
       [](spec::Diagnostic& d) {
         d.file = "layers/a.toml";
         d.line = 3;
         d.path = "spec.x";
       },
       "warning [spec] layers/a.toml:3 spec.x: bad (spec.invalid_path)"},
      {"line without file is hidden", [](spec::Diagnostic& d) { d.line = 9; }, "warning [spec] bad (spec.invalid_path)"},
      {"host only keeps its leading space", [](spec::Diagnostic& d) { d.host = "h1"; },
       "warning [spec]  [h1]: bad (spec.invalid_path)"},
      {"agent needs kind and version",
       [](spec::Diagnostic& d) {
         d.file = "f";
         d.agent_kind = "vector";
       },
       "warning [spec] f: bad (spec.invalid_path)"},
      {"agent kind and version",
       [](spec::Diagnostic& d) {
         d.agent_kind = "vector";
         d.agent_version = "0.40";
       },
       "warning [spec]  [vector 0.40]: bad (spec.invalid_path)"},
  };
  // Copying base for each case keeps the fields set by one fill from leaking into the next case.
  for (const auto& c : cases) {
    spec::Diagnostic d = base;
    c.fill(d);
    EXPECT_EQ(format_diagnostic_line(d), c.line) << c.name;
  }
}

// The object form ignores unknown members such as "unknown", reads a null path as absent, and
// keeps an empty artifact_hash as an empty string rather than as absent.
TEST(DiagnosticFromJson, ObjectAndArrayForms) {
  auto d = diagnostic_from_json(cv::testing::json_value(
      R"({"level":"schema","severity":"warning","code":"c","message":"m","file":"a.toml","path":null,"line":7,
          "host":"h","agent_kind":"vector","agent_version":"0.40","artifact_hash":"","unknown":[1]})"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->level, spec::Level::schema);
  EXPECT_EQ(d->severity, spec::Severity::warning);
  EXPECT_EQ(d->file, "a.toml");
  EXPECT_EQ(d->path, std::nullopt);
  EXPECT_EQ(d->line, 7u);
  EXPECT_EQ(d->artifact_hash, "");

  // A six-element array reads. The level may be a one-key object with a null value, and the null
  // fifth element leaves file absent.
  auto a = diagnostic_from_json(cv::testing::json_value(R"([{"sandbox":null},"info","c","m",null,"p"])"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->level, spec::Level::sandbox);
  EXPECT_EQ(a->severity, spec::Severity::info);
  EXPECT_EQ(a->path, "p");
  EXPECT_EQ(a->file, std::nullopt);
}

// Refused inputs cover missing required members, capitalised level or severity names, a null code,
// and a line that is negative, written as 3.0 or past the unsigned 32-bit range. They also cover a
// file of the wrong type, a level object with two keys or a non-null value, arrays of three or
// twelve elements, and bare strings and numbers.
TEST(DiagnosticFromJson, RefusedValues) {
  const char* refused[] = {
      R"({"severity":"error","code":"c","message":"m"})",
      R"({"level":"spec","severity":"error","code":"c"})",
      R"({"level":"spec","severity":"Error","code":"c","message":"m"})",
      R"({"level":"Spec","severity":"error","code":"c","message":"m"})",
      R"({"level":"spec","severity":"error","code":null,"message":"m"})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":-1})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":4294967296})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":3.0})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","file":5})",
      R"({"level":{"spec":null,"schema":null},"severity":"error","code":"c","message":"m"})",
      R"({"level":{"spec":1},"severity":"error","code":"c","message":"m"})",
      R"(["spec","error","c"])",
      R"(["spec","error","c","m",null,null,null,null,null,null,null,null])",
      R"("spec")",
      "7",
  };
  for (const char* text : refused) EXPECT_FALSE(diagnostic_from_json(cv::testing::json_value(text))) << text;
  // 4294967295, the largest unsigned 32-bit value, still reads, so the bound on line sits exactly
  // there.
  EXPECT_TRUE(diagnostic_from_json(cv::testing::json_value(
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":4294967295})")));
}

// The bare 2 between the two findings is dropped without failing the list. Order is kept, so the
// second survivor is "b".
TEST(DiagnosticFromJson, ArrayItemsSkipWhatDoesNotRead) {
  auto list = diagnostics_from_json(cv::testing::json_value(R"([
      {"level":"spec","severity":"error","code":"a","message":"one"}, 2,
      {"level":"spec","severity":"error","code":"b","message":"two"}])"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].code, "b");
  // Any non-array, including an empty object, gives an empty list rather than an error.
  for (const char* other : {"{}", "null", R"("x")", "3", "true"})
    EXPECT_TRUE(diagnostics_from_json(cv::testing::json_value(other)).empty()) << other;
}

}  // namespace diagnostic_line_test
}  // namespace cv::commands
