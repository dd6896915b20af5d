#include "cv-commands/agent_env_file.hpp"

#include "cv-core/text.hpp"

namespace cv::commands {

std::string drop_vector_config_lines(std::string_view text) {
  std::string out;
  for (std::string_view line : core::split_lines(text)) {
    // An indented assignment still sets the variable when the file is read.
    if (core::trim_start_white_space(line).starts_with("VECTOR_CONFIG=")) continue;
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace cv::commands
