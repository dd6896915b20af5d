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

// Whatever a line holds, the text writers let no control, bidi or
// invisible character reach the terminal raw; JSON output and documents
// handed over whole are written as they came.
TEST(Writers, TextWritersEscapeWhatTheRuleEscapesJsonAndDocumentsDoNot) {
  const std::string hostile = "id\x1b]52;c;eA==\x07\x1b[2J\u202e\u200b\u3164";
  const std::string escaped = "id\\u{1b}]52;c;eA==\\u{7}\\u{1b}[2J\\u{202e}\\u{200b}\\u{3164}";
  Ctx c;
  ASSERT_TRUE(write_out_line(c.ctx, "stopped " + hostile));
  ASSERT_TRUE(write_out_fmt(c.ctx, "a\tb\r\nc\n"));
  write_err_line(c.ctx, "error: " + hostile);
  EXPECT_EQ(c.out->text(), "stopped " + escaped + "\na\\tb\\r\nc\n");
  EXPECT_EQ(c.err->text(), "error: " + escaped + "\n");

  Ctx raw;
  ASSERT_TRUE(print_json(raw.ctx, core::Json(hostile)));
  ASSERT_TRUE(write_out_as_received(raw.ctx, "key = \"\tv\u200b\"\r\n"));
  EXPECT_EQ(raw.out->text(), core::json_pretty(core::Json(hostile)) + "\nkey = \"\tv\u200b\"\r\n");

  core::StringWriter out, err;
  ASSERT_TRUE(write_text_to(out, hostile));
  write_err_line_to(err, hostile);
  EXPECT_EQ(out.text(), escaped);
  EXPECT_EQ(err.text(), escaped + "\n");
}

}  // namespace output_writers_test
}  // namespace cv::commands
