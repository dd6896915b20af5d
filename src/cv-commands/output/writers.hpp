// The writers every command prints through: results on standard output,
// messages on the error stream.
//
// Every text written to the terminal passes core::terminal_text: whatever
// a line holds, no control, bidi or invisible character reaches the
// terminal raw (the line feeds that end lines excepted). The texts of
// answers, files and paths are shown by the one rule (core::shown_text)
// where a line is built; this is the guarantee behind it. Only JSON output
// and documents handed over whole (`write_out_as_received`) are written as
// they came.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Pretty JSON and one newline, in one write, as the JSON writer made it.
/// A failed write is the error.
core::Status print_json(CommandContext& ctx, const core::Json& value);
/// The text unchanged but for core::terminal_text. A failed write is the
/// error.
core::Status write_out_fmt(CommandContext& ctx, std::string_view text);
/// The text and "\n"; the newline only when the text was written.
core::Status write_out_line(CommandContext& ctx, std::string_view text);
/// The text and "\n" on the error stream, as two writes; failures ignored.
void write_err_line(CommandContext& ctx, std::string_view text);
/// Sends what standard output holds so far. A failed write is the error.
core::Status flush_out(CommandContext& ctx);
/// The text byte for byte, without the terminal's escapes: JSON lines and
/// the documents a command hands over whole (a configuration as the server
/// holds it), which callers save or read with programs. A failed write is
/// the error.
core::Status write_out_as_received(CommandContext& ctx, std::string_view text);

/// The same writers on a bare writer, for code that runs before a context
/// exists (login, context, the final report).
core::Status print_json_to(core::Writer& out, const core::Json& value);
core::Status write_text_to(core::Writer& out, std::string_view text);
void write_err_line_to(core::Writer& err, std::string_view text);

}  // namespace cv::commands
