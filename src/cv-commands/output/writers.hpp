// The four writers every command prints through: results on standard
// output, messages on the error stream.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Pretty JSON and one newline, in one write. A failed write is the error.
core::Status print_json(CommandContext& ctx, const core::Json& value);
/// The text unchanged. A failed write is the error.
core::Status write_out_fmt(CommandContext& ctx, std::string_view text);
/// The text and "\n"; the newline only when the text was written.
core::Status write_out_line(CommandContext& ctx, std::string_view text);
/// The text and "\n" on the error stream, as two writes; failures ignored.
void write_err_line(CommandContext& ctx, std::string_view text);
/// Sends what standard output holds so far. A failed write is the error.
core::Status flush_out(CommandContext& ctx);

/// The same writers on a bare writer, for code that runs before a context
/// exists (login, context).
core::Status print_json_to(core::Writer& out, const core::Json& value);
core::Status write_text_to(core::Writer& out, std::string_view text);
void write_err_line_to(core::Writer& err, std::string_view text);

}  // namespace cv::commands
