/*
 * Carries out the output writers: every standard-output path ends in write_as_received_to, which
 * writes the bytes and passes the result through stdout_status. Text paths first run
 * core::terminal_text, JSON paths render with JsonStrings::shown, and documents go unchanged
 * unless standard output is a terminal. Writes to the error stream discard their failures. The
 * functions taking a context only pick ctx.stdout_writer or ctx.stderr_writer and hand off to the
 * bare-writer versions.
 */
#include "cv-commands/output/writers.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include "cv-core/io.hpp"

namespace cv::commands {
namespace {

constexpr const char* kStdoutContext = "writing standard output";

// The error of a write to standard output: named as such, and a broken
// pipe marked as one, so that the run can end quietly.
core::Status stdout_status(core::Status status) {
  if (status) return status;
  core::Error error = std::move(status).error();
  if (core::os_error_number(error) == EPIPE) {
    const std::vector<std::string>& chain = error.chain();
    core::Error marked(chain.back(), std::make_shared<BrokenStdoutPipe>());
    // Rebuilds the error from its innermost message outward: chain.back() becomes the root
    // carrying the BrokenStdoutPipe detail, then the loop (i-- > 0, indices size-2 down to 0)
    // re-adds each earlier message as context, so the text is unchanged and only the marker is
    // new.
    for (std::size_t i = chain.size() - 1; i-- > 0;) marked = std::move(marked).context(chain[i]);
    error = std::move(marked);
  }
  // Every failure, broken pipe or not, gets the same outer context, so messages read "writing
  // standard output: ...".
  return std::unexpected(std::move(error).context(kStdoutContext));
}

core::Status write_as_received_to(core::Writer& out, std::string_view text) {
  return stdout_status(out.write_all(text));
}

core::Status write_terminal_text_to(core::Writer& out, std::string_view text, core::Tabs tabs) {
  // The escaped text may be built in scratch, which stays alive until the write returns.
  std::string scratch;
  return write_as_received_to(out, core::terminal_text(text, scratch, tabs));
}

}  // namespace

bool is_broken_stdout_pipe(const core::Error& error) { return error.find<BrokenStdoutPipe>() != nullptr; }

core::Status write_text_to(core::Writer& out, std::string_view text) {
  return write_terminal_text_to(out, text, core::Tabs::escaped);
}

core::Status print_json_to(core::Writer& out, const core::Json& value) {
  std::string text = core::json_pretty(value, core::JsonStrings::shown);
  text += '\n';
  return write_as_received_to(out, text);
}

core::Status flush_to(core::Writer& out) { return stdout_status(out.flush()); }

void write_err_line_to(core::Writer& err, std::string_view text) {
  // Two writes with their results discarded: the newline is still tried after a failed text write,
  // and no failure reaches the caller.
  std::string scratch;
  (void)err.write_all(core::terminal_text(text, scratch));
  (void)err.write_all("\n");
}

core::Status print_json(CommandContext& ctx, const core::Json& value) {
  return print_json_to(*ctx.stdout_writer, value);
}

core::Status print_json_line(CommandContext& ctx, const core::Json& value) {
  std::string text = core::json_compact(value, core::JsonStrings::shown);
  text += '\n';
  return write_as_received_to(*ctx.stdout_writer, text);
}

core::Status flush_out(CommandContext& ctx) { return flush_to(*ctx.stdout_writer); }

core::Status write_out_fmt(CommandContext& ctx, std::string_view text, core::Tabs tabs) {
  return write_terminal_text_to(*ctx.stdout_writer, text, tabs);
}

core::Status write_out_line(CommandContext& ctx, std::string_view text) {
  // CV_TRY returns at once on a failed text write, so the newline is written only after the text
  // was.
  CV_TRY(write_text_to(*ctx.stdout_writer, text));
  return write_text_to(*ctx.stdout_writer, "\n");
}

void write_err_line(CommandContext& ctx, std::string_view text) { write_err_line_to(*ctx.stderr_writer, text); }

core::Status write_out_document(CommandContext& ctx, std::string_view text) {
  // On a terminal tabs are kept so the document's layout shows while other control characters are
  // escaped; to a file or pipe the bytes go unchanged.
  if (ctx.stdout_is_terminal) return write_out_fmt(ctx, text, core::Tabs::kept);
  return write_as_received_to(*ctx.stdout_writer, text);
}

}  // namespace cv::commands
