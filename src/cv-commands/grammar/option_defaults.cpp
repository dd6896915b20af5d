/*
 * Looks up each shared option's default text in a static array that is built on the first call.
 * The array's order must follow the OptionDefault enumerators, because the enumerator value is the
 * index.
 */
#include "cv-commands/grammar/option_defaults.hpp"

#include <fmt/format.h>

namespace cv::commands {

const std::string& option_default_text(OptionDefault option) {
  static const std::string texts[] = {fmt::format("{}", 400), "telegraf", "table", fmt::format("{}", 20)};
  return texts[static_cast<int>(option)];
}

}  // namespace cv::commands
