// A command context whose standard output and error are captured, for the
// view tests.
#pragma once

#include <memory>
#include <string>

#include "cv-commands/context.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"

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

inline core::Json parse(const char* text) { return core::Json::parse(text); }

}  // namespace cv::commands::testing

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace cv::commands::testing {

/// One golden case of a view: its text output over the answer, and (unless
/// the view prints something else in JSON mode) the answer unchanged as JSON.
struct ViewCase {
  const char* name;
  std::function<core::Status(CommandContext&, const core::Json&)> view;
  const char* answer;
  const char* want;
};

inline void check_view_cases(const std::vector<ViewCase>& cases, bool json_is_answer = true) {
  for (const auto& c : cases) {
    const auto answer = core::Json::parse(c.answer);
    CapturedContext table;
    ASSERT_TRUE(c.view(table.ctx, answer)) << c.name;
    EXPECT_EQ(table.text(), c.want) << c.name;
    EXPECT_EQ(table.err->text(), "") << c.name;
    if (json_is_answer) {
      CapturedContext json(true);
      ASSERT_TRUE(c.view(json.ctx, answer)) << c.name;
      EXPECT_EQ(json.text(), core::json_pretty(answer) + "\n") << c.name;
    }
    CapturedContext broken;
    broken.out->fail_writes(true);
    if (*c.want) {
      EXPECT_FALSE(c.view(broken.ctx, answer)) << c.name << ": a failed write is the error";
    }
  }
}

}  // namespace cv::commands::testing
