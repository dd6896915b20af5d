// A command context whose standard output and error are captured, for the
// view tests.
#pragma once

#include <memory>
#include <string>

#include "cv-commands/context.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"
#include "support/json.hpp"

namespace cv::commands::testing {

struct CapturedContext {
  CommandContext ctx;
  core::StringWriter* out = nullptr;
  core::StringWriter* err = nullptr;

  explicit CapturedContext(bool json = false) {
    auto o = std::make_unique<core::StringWriter>();
    auto e = std::make_unique<core::StringWriter>();
    out = o.get();
    err = e.get();
    ctx.stdout_writer = std::move(o);
    ctx.stderr_writer = std::move(e);
    ctx.json = json;
  }
  const std::string& text() const { return out->text(); }
};

using cv::testing::json_value;

}  // namespace cv::commands::testing

#include <functional>
#include <vector>

namespace cv::commands::testing {

/// One golden case of a view: its text output over the answer, and (unless
/// the view prints something else in JSON mode) the answer unchanged as JSON.
struct ViewCase {
  const char* name;
  std::function<core::Status(CommandContext&, const core::Json&)> view;
  const char* answer;
  const char* want;
};

void check_view_cases(const std::vector<ViewCase>& cases, bool json_is_answer = true);

}  // namespace cv::commands::testing
