#include "cv-commands/output/writers.hpp"

#include <cerrno>
#include <vector>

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

// A failed write is the error, named; a broken pipe is marked as one (the
// run then ends quietly), any other failure is not.
TEST(Writers, FailedStdoutWriteIsTheError) {
  struct Case {
    int errnum;
    const char* full;
    bool broken_pipe;
  };
  const Case cases[] = {
      {EPIPE, "writing standard output: Broken pipe (os error 32)", true},
      {ENOSPC, "writing standard output: No space left on device (os error 28)", false},
      {EBADF, "writing standard output: Bad file descriptor (os error 9)", false},
  };
  for (const auto& c : cases) {
    Ctx ctx;
    ctx.out->fail_writes(true, c.errnum);
    const std::vector<core::Status> failed = {write_out_line(ctx.ctx, "x"), print_json(ctx.ctx, 1),
                                              print_json_line(ctx.ctx, 1), write_out_fmt(ctx.ctx, "t"),
                                              write_out_document(ctx.ctx, "d")};
    for (const auto& r : failed) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().full(), c.full);
      EXPECT_EQ(is_broken_stdout_pipe(r.error()), c.broken_pipe) << c.full;
      EXPECT_EQ(is_broken_stdout_pipe(r.error().context("printing hosts")), c.broken_pipe) << c.full;
    }
    Ctx flushed;
    flushed.out->fail_flush(true, c.errnum);
    auto r = flush_out(flushed.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), c.full);
    EXPECT_EQ(is_broken_stdout_pipe(r.error()), c.broken_pipe);
  }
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
// invisible character reach the terminal raw. JSON output writes them as
// JSON escapes (the same value); a document handed over whole goes byte for
// byte to a file or a pipe, and on a terminal through the same rule with
// its tabs and line feeds kept.
TEST(Writers, TextWritersEscapeWhatTheRuleEscapesJsonAndDocumentsToo) {
  const std::string hostile = "id\x1b]52;c;eA==\x07\x1b[2J\u202e\u200b\u3164";
  const std::string escaped = "id\\u{1b}]52;c;eA==\\u{7}\\u{1b}[2J\\u{202e}\\u{200b}\\u{3164}";
  Ctx c;
  ASSERT_TRUE(write_out_line(c.ctx, "stopped " + hostile));
  ASSERT_TRUE(write_out_fmt(c.ctx, "a\tb\r\nc\n"));
  ASSERT_TRUE(write_out_fmt(c.ctx, "a\tb\r\nc\n", core::Tabs::kept));
  write_err_line(c.ctx, "error: " + hostile);
  EXPECT_EQ(c.out->text(), "stopped " + escaped + "\na\\tb\\r\nc\na\tb\\r\nc\n");
  EXPECT_EQ(c.err->text(), "error: " + escaped + "\n");

  const std::string json_escaped = "\"id\\u001b]52;c;eA==\\u0007\\u001b[2J\\u202e\\u200b\\u3164\"";
  const std::string document = "key = \"\tv\u200b\"\r\n{\"content\":\"\x1b]52;c;SGk=\x07\x1b[2J\"}\n";
  Ctx piped;
  ASSERT_TRUE(print_json(piped.ctx, core::Json(hostile)));
  ASSERT_TRUE(print_json_line(piped.ctx, core::Json{{"m", hostile}}));
  ASSERT_TRUE(write_out_document(piped.ctx, document));
  EXPECT_EQ(piped.out->text(), json_escaped + "\n{\"m\":" + json_escaped + "}\n" + document);

  Ctx terminal;
  terminal.ctx.stdout_is_terminal = true;
  ASSERT_TRUE(print_json(terminal.ctx, core::Json(hostile)));
  ASSERT_TRUE(write_out_document(terminal.ctx, document));
  EXPECT_EQ(terminal.out->text(), json_escaped + "\nkey = \"\tv\\u{200b}\"\\r\n{\"content\":\"\\u{1b}]52;c;SGk=\\u{7}\\u{1b}[2J\"}\n");

  core::StringWriter out, err;
  ASSERT_TRUE(write_text_to(out, hostile));
  write_err_line_to(err, hostile);
  EXPECT_EQ(out.text(), escaped);
  EXPECT_EQ(err.text(), escaped + "\n");
}

}  // namespace output_writers_test
}  // namespace cv::commands
