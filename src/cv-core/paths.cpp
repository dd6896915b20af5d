/*
 * Turns an optional relative path into absolute text against a base. When the join is empty or
 * cannot be made absolute, it falls back to the plain joined path.
 */
#include "cv-core/paths.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"

#include <system_error>

namespace cv::core {

std::optional<std::string> absolute_path_text(const std::filesystem::path& base,
                                              const std::optional<std::string>& relative) {
  if (!relative) return std::nullopt;
  std::filesystem::path joined = base / *relative;
  // An empty join, where base and relative are both empty, is returned unchanged rather than
  // resolved.
  if (joined.empty()) return utf8_lossy(joined.string());
  std::error_code ec;
  auto absolute = std::filesystem::absolute(joined, ec);
  return utf8_lossy(ec ? joined.string() : absolute.string());
}

}  // namespace cv::core
