/*
 * Opens the working copy for a command with a lock wait built from the command's context, so
 * waiting notices go to its standard error and pauses go through its transport's sleeper.
 */
#include "cv-commands/held_working_copy.hpp"

#include <thread>

#include "cv-core/text.hpp"

namespace cv::commands {

LockWait lock_wait(CommandContext& ctx) {
  LockWait wait;
  wait.notice = [&ctx](std::string_view line) {
    // The line may name paths: what reaches the terminal passes the one
    // rule's escapes, as through the output writers.
    if (!ctx.stderr_writer) return;
    std::string scratch;
    (void)ctx.stderr_writer->write_all(core::terminal_text(line, scratch));
    (void)ctx.stderr_writer->write_all("\n");
  };
  wait.sleep = [&ctx](std::chrono::milliseconds pause) {
    if (ctx.transport)
      ctx.transport->sleeper().sleep(pause);
    else
      std::this_thread::sleep_for(pause);
  };
  // The steady clock is not moved by wall-clock changes, so measured waits stay monotonic.
  wait.now = [] { return std::chrono::steady_clock::now(); };
  return wait;
}

core::Result<std::optional<HeldWorkingCopy>> hold_working_copy_if_any(CommandContext& ctx, LockMode mode) {
  return open_working_copy(ctx.cwd, mode, lock_wait(ctx));
}

core::Result<HeldWorkingCopy> hold_working_copy(CommandContext& ctx, LockMode mode) {
  std::optional<HeldWorkingCopy> held = CV_TRY(hold_working_copy_if_any(ctx, mode));
  // An absent working copy becomes the fixed not_in_working_copy error, while failures while
  // opening pass through CV_TRY unchanged.
  if (!held) return std::unexpected(not_in_working_copy());
  return std::move(*held);
}

core::Error not_in_working_copy() { return core::Error("not in a working copy (run `corvctl spec pull` first)"); }

}  // namespace cv::commands
