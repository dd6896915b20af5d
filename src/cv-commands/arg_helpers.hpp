// Readers of command-line argument texts that several command families
// share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/selector.hpp"

namespace cv::commands {

/// A label selector in the short form, or the usage error
/// "invalid selector: {}" with the parser's message.
core::Result<core::Selector> parse_selector_arg(std::string_view text);

/// The whole file as UTF-8 text, or "{path}: {system error}" (for text that
/// is not UTF-8: "stream did not contain valid UTF-8").
core::Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace cv::commands
