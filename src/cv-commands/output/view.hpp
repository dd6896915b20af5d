// The one rendering path of every result view: with JSON output the answer
// goes unchanged to print_json; otherwise the view's whole text is built in
// memory and written in one write.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "cv-commands/context.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::commands {

/// Writes a built text in one write; an empty text writes nothing.
core::Status write_view_text(CommandContext& ctx, std::string_view text);

template <class Build>
core::Status render_view(CommandContext& ctx, const Json& answer, Build&& build) {
  if (ctx.json) return print_json(ctx, answer);
  return write_view_text(ctx, std::forward<Build>(build)());
}

}  // namespace cv::commands
