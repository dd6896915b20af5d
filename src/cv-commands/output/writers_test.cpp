#include "cv-commands/output/writers.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_writers_test {

using Ctx = cv::commands::testing::CapturedContext;

TEST(Writers, PrintJsonSortsAndEndsWithNewline) {
  Ctx c;
  ASSERT_TRUE(print_json(c.ctx, core::Json::object()));
  ASSERT_TRUE(print_json(c.ctx, core::Json{{"b", "x\ty"}, {"a", "\x01"}}));
  EXPECT_EQ(c.out->text(), "{}\n{\n  \"a\": \"\\u0001\",\n  \"b\": \"x\\ty\"\n}\n");
}

TEST(Writers, FailedStdoutWriteIsTheError) {
  Ctx c;
  c.out->fail_writes(true);
  auto r = write_out_line(c.ctx, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full(), "writing standard output: Broken pipe (os error 32)");
  EXPECT_FALSE(print_json(c.ctx, 1));
  EXPECT_FALSE(write_out_fmt(c.ctx, "t"));
}

TEST(Writers, ErrLineIgnoresFailures) {
  Ctx c;
  write_err_line(c.ctx, "progress");
  EXPECT_EQ(c.err->text(), "progress\n");
  c.err->fail_writes(true);
  write_err_line(c.ctx, "lost");  // must not throw or report
  EXPECT_EQ(c.err->text(), "progress\n");
}

}  // namespace output_writers_test
}  // namespace cv::commands
