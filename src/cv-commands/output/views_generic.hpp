// Views without a table of their own: done messages, pretty documents, id
// lines and the fields of one object.
#pragma once

#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-commands/output/cells.hpp"

namespace cv::commands {

/// JSON: the answer, or {"ok": true} for a null answer. Table: the message
/// and "\n" (two writes; the newline only after the message was written).
core::Status render_done(CommandContext& ctx, const Json& answer, std::string_view message);

/// Table: the pretty JSON text of the answer and "\n", each line shown by
/// the one rule (core::shown_text).
core::Status render_pretty_document(CommandContext& ctx, const Json& answer);

/// Table: the answer's string "id" and "\n"; "\n" alone otherwise.
core::Status render_id_line(CommandContext& ctx, const Json& answer);

/// Table: one field per member in key order, valued by cell_text; nothing
/// for an answer that is not an object.
core::Status render_object_fields(CommandContext& ctx, const Json& answer);

}  // namespace cv::commands
