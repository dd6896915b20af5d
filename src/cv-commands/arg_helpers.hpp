// Readers of command-line argument texts that several command families
// share.
#pragma once

#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/selector.hpp"

namespace cv::commands {

/// A label selector in the short form, or the usage error
/// "invalid selector: {}" with the parser's message.
core::Result<core::Selector> parse_selector_arg(std::string_view text);

}  // namespace cv::commands
