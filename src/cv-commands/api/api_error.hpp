// The error of an answer outside 2xx.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-spec/diagnostic.hpp"

namespace cv::commands {

struct ApiError final : core::ErrorDetail {
  std::uint16_t status = 0;
  std::string code;
  std::string title;
  std::optional<std::string> detail;
  std::vector<spec::Diagnostic> diagnostics;
  core::Json body;

  /// The status and the detail (else the title), then the code in
  /// parentheses when it is not empty.
  std::string display() const;
};

/// An error value carrying the API error; its message is the display text.
core::Error make_api_error(ApiError error);

}  // namespace cv::commands
