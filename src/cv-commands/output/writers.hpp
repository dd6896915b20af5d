// The writers every command prints through: results on standard output,
// messages on the error stream.
//
// Every text written to the terminal passes core::terminal_text: whatever
// a line holds, no control, bidi or invisible character reaches the
// terminal raw (the line feeds that end lines excepted). The texts of
// answers, files and paths are shown by the one rule (core::shown_text)
// where a line is built; this is the guarantee behind it. JSON output is
// written with those characters as JSON escapes (the same value), and the
// documents a command hands over whole (`write_out_document`) go byte for
// byte to a file or a pipe.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

/// Detail of a failed write to standard output whose reader has gone (a
/// broken pipe: `corvctl commands --json | head`). The run ends with 1
/// and no message, as the other programs of a pipeline do; every other
/// failed write keeps its message.
class BrokenStdoutPipe final : public core::ErrorDetail {};
bool is_broken_stdout_pipe(const core::Error& error);

/// Pretty JSON and one newline, in one write, with the escapes of
/// core::JsonStrings::shown. A failed write is the error.
core::Status print_json(CommandContext& ctx, const core::Json& value);
/// Compact JSON and one newline (a stream of values, one a line), with the
/// same escapes.
core::Status print_json_line(CommandContext& ctx, const core::Json& value);
/// The text unchanged but for core::terminal_text (tabs escaped unless
/// kept: the lines of a file keep theirs). A failed write is the error.
core::Status write_out_fmt(CommandContext& ctx, std::string_view text, core::Tabs tabs = core::Tabs::escaped);
/// The text and "\n"; the newline only when the text was written.
core::Status write_out_line(CommandContext& ctx, std::string_view text);
/// The text and "\n" on the error stream, as two writes; failures ignored.
void write_err_line(CommandContext& ctx, std::string_view text);
/// Sends what standard output holds so far. A failed write is the error.
core::Status flush_out(CommandContext& ctx);
/// A document handed over whole (a configuration as the server holds it,
/// an environment file), to be saved or read by programs: byte for byte to
/// a file or a pipe; on a terminal through core::terminal_text with its
/// tabs and line feeds kept, so that its layout shows and nothing in it
/// acts on the terminal (an escape sequence that sets the clipboard or
/// clears the screen shows as text). A failed write is the error.
core::Status write_out_document(CommandContext& ctx, std::string_view text);

/// The same writers on a bare writer, for code that runs before a context
/// exists (login, context, the final report).
core::Status print_json_to(core::Writer& out, const core::Json& value);
core::Status write_text_to(core::Writer& out, std::string_view text);
/// Sends what the writer holds so far, as standard output does.
core::Status flush_to(core::Writer& out);
void write_err_line_to(core::Writer& err, std::string_view text);

}  // namespace cv::commands
