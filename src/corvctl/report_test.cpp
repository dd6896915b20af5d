/*
 * Checks exit codes, the text of error reports, and the final flush of a finished command, using a
 * captured context whose output streams can be read back or made to fail.
 */
#include "corvctl/report.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "support/view_context.hpp"

#include "cv-commands/api/api_error.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::corvctl {
namespace report_test {

// Only the status and the diagnostics vary between calls. The code, title, detail and body are
// fixed, so the display reads "status revision moved (conflict)".
core::Error api_error(std::uint16_t status, std::vector<spec::Diagnostic> diags = {}) {
  commands::ApiError e;
  e.status = status;
  e.code = "conflict";
  e.title = "Conflict";
  e.detail = "revision moved";
  e.diagnostics = std::move(diags);
  e.body = core::Json{{"title", "Conflict"}, {"code", "conflict"}};
  return commands::make_api_error(std::move(e));
}

using Ctx = cv::commands::testing::CapturedContext;

TEST(Report, ExitCodes) {
  struct Case {
    core::Error error;
    int code;
  };
  // Only 409, 412 and 422 give 3; nearby statuses such as 408, 410 and 423 give 1. Wrapping an
  // error in a context keeps its code.
  const Case cases[] = {
      {api_error(409), 3},
      {api_error(412), 3},
      {api_error(422), 3},
      {api_error(410), 1},
      {api_error(404), 1},
      {api_error(408), 1},
      {api_error(423), 1},
      {core::usage_error("server answered 409"), 2},
      {core::usage_error("u").context("wrapped"), 2},
      {api_error(409).context("merging"), 3},
      {core::Error("plain"), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_code_for_error(c.error), c.code) << c.error.full();
}

TEST(Report, ApiErrorWithDiagnostics) {
  spec::Diagnostic d;
  d.code = "spec.invalid_path";
  d.message = "bad path";
  Ctx c;
  // Each diagnostic gets its own indented line under the error. Standard output stays empty
  // because JSON output is off.
  auto code = report_command_result(c.ctx, std::unexpected(api_error(422, {d, d})));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(c.out->text(), "");
  EXPECT_EQ(c.err->text(),
            "error: 422 revision moved (conflict)\n"
            "  error [syntax] bad path (spec.invalid_path)\n"
            "  error [syntax] bad path (spec.invalid_path)\n");
}

TEST(Report, JsonOutputPrintsBodyFirst) {
  Ctx c(/*json=*/true);
  EXPECT_EQ(report_command_result(c.ctx, std::unexpected(api_error(404))), 1);
  EXPECT_EQ(c.out->text(), "{\n  \"code\": \"conflict\",\n  \"title\": \"Conflict\"\n}\n");
  EXPECT_EQ(c.err->text(), "error: 404 revision moved (conflict)\n");
}

TEST(Report, PlainErrorFullChainAndOwnCodes) {
  Ctx c;
  EXPECT_EQ(report_command_result(c.ctx, std::unexpected(core::Error("denied").context("reading /x"))), 1);
  EXPECT_EQ(c.err->text(), "error: reading /x: denied\n");
  Ctx d;
  // A successful result passes its own exit code through and prints nothing.
  EXPECT_EQ(report_command_result(d.ctx, std::uint8_t{3}), 3);
  EXPECT_EQ(d.err->text(), "");
}

TEST(Report, ApiDisplayWithoutDetailShowsTitle) {
  commands::ApiError e;
  e.status = 404;
  e.title = "HTTP 404";
  // Without a detail, the display falls back to the status and the title.
  EXPECT_EQ(e.display(), "404 HTTP 404");
}

// Output that never arrived is no success: a failed final flush fails the
// run with its message, a broken pipe (nobody left to read one) quietly.
TEST(Report, FailedFinalFlushIsAnError) {
  struct Case {
    int errnum;
    std::string err;
  };
  const Case cases[] = {
      {ENOSPC, "error: writing standard output: No space left on device (os error 28)\n"},
      {EPIPE, ""},
  };
  // Each errno is tried twice: once on the final flush and once on a write inside the command.
  // Every case exits 1. ENOSPC prints its message with the OS error number, while EPIPE prints
  // nothing.
  for (const auto& c : cases) {
    Ctx ctx;
    ctx.out->fail_flush(true, c.errnum);
    EXPECT_EQ(finish_command(ctx.ctx, std::uint8_t{0}), 1);
    EXPECT_EQ(ctx.err->text(), c.err);
    // A command that failed on its own write reports the same way.
    Ctx failed;
    failed.out->fail_writes(true, c.errnum);
    CommandResult result = std::unexpected(commands::write_out_fmt(failed.ctx, "x").error());
    EXPECT_EQ(finish_command(failed.ctx, result), 1);
    EXPECT_EQ(failed.err->text(), c.err);
  }
  Ctx ok;
  EXPECT_EQ(finish_command(ok.ctx, std::uint8_t{0}), 0);
}

}  // namespace report_test
}  // namespace cv::corvctl
