#include "cv-lscl/config_files.hpp"

#include <system_error>

#include "cv-core/json_text.hpp"

namespace cv::lscl {

std::vector<std::filesystem::path> list_logstash_config_files(std::filesystem::directory_iterator listing) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::move(listing); it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the enumeration cannot go on past a failed read
    if (is_logstash_config_file(it->path())) out.push_back(it->path());
  }
  return out;
}

bool is_logstash_config_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  return !core::utf8_lossy(path.filename().string()).ends_with('~');
}

}  // namespace cv::lscl
