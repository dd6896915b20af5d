#include "cv-commands/api/api_error.hpp"

#include <memory>

#include "cv-core/text.hpp"

namespace cv::commands {

std::string ApiError::display() const {
  // Every part but the status is the server's text, shown on a terminal: a
  // plain-text body's final line end goes, any other control character is
  // escaped.
  std::string out = fmt::format("{} {}", status, core::trim_end_white_space(detail ? *detail : title));
  if (!code.empty()) out += fmt::format(" ({})", code);
  return core::shown_text(out);
}

core::Error make_api_error(ApiError error) {
  std::string text = error.display();
  return core::Error(std::move(text), std::make_shared<const ApiError>(std::move(error)));
}

}  // namespace cv::commands
