#include "cv-commands/api/api_error.hpp"

#include <memory>

namespace cv::commands {

std::string ApiError::display() const {
  std::string out = fmt::format("{} {}", status, detail ? *detail : title);
  if (!code.empty()) out += fmt::format(" ({})", code);
  return out;
}

core::Error make_api_error(ApiError error) {
  std::string text = error.display();
  return core::Error(std::move(text), std::make_shared<const ApiError>(std::move(error)));
}

}  // namespace cv::commands
