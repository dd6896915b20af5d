/*
 * Runs each view case three times: text mode against the golden text with an empty standard error;
 * JSON mode against the pretty answer plus a newline; then over a failing writer.
 */
#include "support/view_context.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::commands::testing {

void check_view_cases(const std::vector<ViewCase>& cases, bool json_is_answer) {
  for (const auto& c : cases) {
    const auto answer = cv::testing::json_value(c.answer);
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
    // Only a case whose golden text is non-empty must fail, since an empty view may write nothing.
    if (*c.want) {
      EXPECT_FALSE(c.view(broken.ctx, answer)) << c.name << ": a failed write is the error";
    }
  }
}

}  // namespace cv::commands::testing
