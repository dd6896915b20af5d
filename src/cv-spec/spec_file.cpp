#include "cv-spec/spec_file.hpp"

namespace cv::spec {

bool is_valid_spec_path(std::string_view path) {
  if (path.size() < 5 || path.size() > 1024 || !path.ends_with(".toml") || path.front() == '/') return false;
  std::size_t segment = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i == segment || path[segment] == '.') return false;
      segment = i + 1;
      continue;
    }
    auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(path[i + 1]) <= 0x9f)
      return false;
  }
  return true;
}

}  // namespace cv::spec
