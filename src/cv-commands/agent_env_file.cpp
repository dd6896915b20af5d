#include "cv-commands/agent_env_file.hpp"

namespace cv::commands {

std::string drop_vector_config_lines(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    if (!line.starts_with("VECTOR_CONFIG=")) {
      out += line;
      out += '\n';
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace cv::commands
