#include "cv-commands/diagnostic_line.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace {

TEST(DiagnosticLine, LocationForms) {
  spec::Diagnostic base;
  base.level = spec::Level::spec;
  base.severity = spec::Severity::warning;
  base.code = "spec.invalid_path";
  base.message = "bad";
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
  for (const auto& c : cases) {
    spec::Diagnostic d = base;
    c.fill(d);
    EXPECT_EQ(format_diagnostic_line(d), c.line) << c.name;
  }
}

}  // namespace
}  // namespace cv::commands
