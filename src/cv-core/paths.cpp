#include "cv-core/paths.hpp"

#include <system_error>

namespace cv::core {

std::optional<std::string> absolute_path_text(const std::filesystem::path& base,
                                              const std::optional<std::string>& relative) {
  if (!relative) return std::nullopt;
  std::filesystem::path joined = base / *relative;
  if (joined.empty()) return utf8_lossy(joined.string());
  std::error_code ec;
  auto absolute = std::filesystem::absolute(joined, ec);
  return utf8_lossy(ec ? joined.string() : absolute.string());
}

std::vector<Json> collect_map_entries(const std::map<std::string, std::string>& files) {
  std::vector<Json> out;
  out.reserve(files.size());
  for (const auto& [path, content] : files) out.push_back(Json{{"path", path}, {"content", content}});
  return out;
}

Status create_dir_all(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace cv::core
