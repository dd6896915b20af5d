/*
 * Turns a failed command's error into an exit code and an explanation on standard error, and ends
 * each dispatched command. exit_code_for_error picks the code and report_command_result prints the
 * message. finish_command calls report_command_result first and flushes standard output after it,
 * so a flush failure can still change the outcome.
 */
#include "corvctl/report.hpp"

#include "cv-commands/api/api_error.hpp"
#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::corvctl {

std::uint8_t exit_code_for_error(const core::Error& error) {
  // A usage error gives 2 before any API status is looked at. So a usage error that merely
  // mentions 409 still exits 2.
  if (core::is_usage_error(error)) return 2;
  if (const auto* api = error.find<commands::ApiError>()) {
    switch (api->status) {
      case 409:
      case 412:
      case 422: return 3;
      default: return 1;
    }
  }
  return 1;
}

core::Error no_context_error(const std::string& name) { return core::Error("no context " + name); }

std::uint8_t report_command_result(commands::CommandContext& ctx, const CommandResult& result) {
  if (result) return *result;
  const core::Error& error = result.error();
  std::uint8_t code = exit_code_for_error(error);
  // Standard output's reader has gone: nobody reads what would explain it.
  if (commands::is_broken_stdout_pipe(error)) return code;
  // With JSON output, the API error's body goes to standard output before the error line is
  // written to standard error.
  if (const auto* api = error.find<commands::ApiError>()) {
    if (ctx.json) (void)commands::print_json(ctx, api->body);
    commands::write_err_line(ctx, "error: " + api->display());
    for (const auto& d : api->diagnostics) commands::write_err_line(ctx, "  " + commands::format_diagnostic_line(d));
  } else {
    commands::write_err_line(ctx, "error: " + error.full());
  }
  return code;
}

std::uint8_t finish_command(commands::CommandContext& ctx, const CommandResult& result) {
  std::uint8_t code = report_command_result(ctx, result);
  auto flushed = commands::flush_out(ctx);
  // A flush failure is reported only when the command succeeded. A failed command has already
  // printed its own error, so its code stands. For example, a result of 0 whose flush fails with
  // ENOSPC ends with code 1 and an error line.
  if (!flushed && result) return report_command_result(ctx, std::unexpected(std::move(flushed).error()));
  return code;
}

}  // namespace cv::corvctl
