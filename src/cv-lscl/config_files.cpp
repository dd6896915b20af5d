/*
 * Accepts a path only when it resolves, links followed, to a regular file whose lossily decoded
 * name has no trailing tilde.
 */
#include "cv-lscl/config_files.hpp"

#include <system_error>

#include "cv-core/json_text.hpp"

namespace cv::lscl {

bool is_logstash_config_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // A status error, such as a dangling link, rejects the path.
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  return !core::utf8_lossy(path.filename().string()).ends_with('~');
}

}  // namespace cv::lscl
