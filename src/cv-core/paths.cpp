#include "cv-core/paths.hpp"
#include "cv-core/text.hpp"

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

std::vector<std::string> collect_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  std::size_t pos = 0;
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]) && path.size() > 2 && !is_sep(path[2])) {
    // UNC share: \\server\share
    std::size_t server_end = path.find_first_of("/\\", 2);
    std::size_t share_end =
        server_end == std::string_view::npos ? std::string_view::npos : path.find_first_of("/\\", server_end + 1);
    parts.emplace_back(path.substr(0, share_end));
    pos = share_end == std::string_view::npos ? path.size() : share_end;
  } else if (path.size() >= 2 && path[1] == ':' &&
             is_ascii_alpha(path[0])) {
    parts.emplace_back(path.substr(0, 2));
    pos = 2;
  }
  if (pos < path.size() && is_sep(path[pos])) {
    parts.emplace_back("\\");
    while (pos < path.size() && is_sep(path[pos])) ++pos;
  }
  bool first = parts.empty();
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_sep(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    if (!name.empty() && !(name == "." && !first)) parts.push_back(utf8_lossy(name));
    first = false;
    pos = end;
    while (pos < path.size() && is_sep(path[pos])) ++pos;
  }
  return parts;
}

}  // namespace cv::core
