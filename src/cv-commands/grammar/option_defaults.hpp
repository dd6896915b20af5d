// Default texts of options shared by several commands.
#pragma once

#include <string>

namespace cv::commands {

enum class OptionDefault { import_precedence, catalog_kind, output, log_limit };
/// "400", "telegraf", "table", "20"; built once per process.
const std::string& option_default_text(OptionDefault option);

}  // namespace cv::commands
