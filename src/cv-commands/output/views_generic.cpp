/*
 * Small views for commands without a table of their own. Three of them pass a lambda that builds
 * the table text to render_view. render_done writes its message itself, and in JSON mode prints
 * {"ok": true} in place of a null answer.
 */
#include "cv-commands/output/views_generic.hpp"

#include <vector>

#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/url.hpp"

namespace cv::commands {

core::Status render_done(CommandContext& ctx, const Json& answer, std::string_view message) {
  // Only null is replaced: an empty object is printed as {}.
  if (ctx.json) return print_json(ctx, answer.is_null() ? Json{{"ok", true}} : answer);
  CV_TRY(write_out_fmt(ctx, message));
  return write_out_fmt(ctx, "\n");
}

core::Status render_pretty_document(CommandContext& ctx, const Json& answer) {
  // Text output of a document: its lines kept, what they show by the one
  // rule (JSON escapes no bidi or invisible character).
  return render_view(ctx, answer, [&] {
    std::string out;
    append_shown_lines(out, core::json_pretty(answer));
    return out + "\n";
  });
}

core::Status render_id_line(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] { return shown_at(answer, "id") + "\n"; });
}

core::Status render_object_fields(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    std::vector<FieldEntry> entries;
    if (answer.is_object())
      for (const auto& [key, value] : answer.items())
        entries.push_back({key, is_url_key(key) ? core::shown_url(cell_text(value)) : cell_text(value)});
    return format_field_block(entries);
  });
}

}  // namespace cv::commands
