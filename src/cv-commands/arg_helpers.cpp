#include "cv-commands/arg_helpers.hpp"

#include "cv-commands/cmds/errors.hpp"

namespace cv::commands {

core::Result<core::Selector> parse_selector_arg(std::string_view text) {
  auto parsed = core::parse_selector_text(text);
  if (!parsed) return std::unexpected(invalid_selector_error(parsed.error().full()));
  return std::move(*parsed);
}

}  // namespace cv::commands
