#include "cv-commands/output/writers.hpp"

#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

constexpr const char* kStdoutContext = "writing standard output";

core::Status write_as_received_to(core::Writer& out, std::string_view text) {
  return core::add_context(out.write_all(text), kStdoutContext);
}

}  // namespace

core::Status write_text_to(core::Writer& out, std::string_view text) {
  std::string scratch;
  return write_as_received_to(out, core::terminal_text(text, scratch));
}

core::Status print_json_to(core::Writer& out, const core::Json& value) {
  std::string text = core::json_pretty(value);
  text += '\n';
  return write_as_received_to(out, text);
}

void write_err_line_to(core::Writer& err, std::string_view text) {
  std::string scratch;
  (void)err.write_all(core::terminal_text(text, scratch));
  (void)err.write_all("\n");
}

core::Status print_json(CommandContext& ctx, const core::Json& value) {
  return print_json_to(*ctx.stdout_writer, value);
}

core::Status flush_out(CommandContext& ctx) {
  return core::add_context(ctx.stdout_writer->flush(), kStdoutContext);
}

core::Status write_out_fmt(CommandContext& ctx, std::string_view text) {
  return write_text_to(*ctx.stdout_writer, text);
}

core::Status write_out_line(CommandContext& ctx, std::string_view text) {
  CV_TRY(write_text_to(*ctx.stdout_writer, text));
  return write_text_to(*ctx.stdout_writer, "\n");
}

void write_err_line(CommandContext& ctx, std::string_view text) { write_err_line_to(*ctx.stderr_writer, text); }

core::Status write_out_as_received(CommandContext& ctx, std::string_view text) {
  return write_as_received_to(*ctx.stdout_writer, text);
}

}  // namespace cv::commands
