/*
 * Passes a view's built text to write_out_fmt, returning success without writing anything when the
 * text is empty.
 */
#include "cv-commands/output/view.hpp"

namespace cv::commands {

core::Status write_view_text(CommandContext& ctx, std::string_view text) {
  if (text.empty()) return {};
  return write_out_fmt(ctx, text);
}

}  // namespace cv::commands
