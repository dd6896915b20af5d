#include "cv-core/url.hpp"

namespace cv::core {
namespace {

bool is_scheme(std::string_view text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text.front())) return false;
  for (char c : text)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// The authority at the start of `rest` and what follows it.
void split_authority(std::string_view rest, UrlParts& parts) {
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  parts.tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  parts.host_port = authority;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || !is_scheme(text.substr(0, scheme_end))) return std::nullopt;
  UrlParts parts;
  parts.scheme = text.substr(0, scheme_end);
  split_authority(text.substr(scheme_end + 3), parts);
  return parts;
}

std::string shown_url(std::string_view url) {
  std::optional<UrlParts> parts = split_url(url);
  if (!parts) {
    parts.emplace();
    split_authority(url, *parts);
  }
  if (!parts->userinfo) return std::string(url);
  const std::string_view userinfo = *parts->userinfo;
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos || colon + 1 == userinfo.size()) return std::string(url);
  // The password lies within the text: keep what stands around it.
  const std::size_t begin = static_cast<std::size_t>(userinfo.data() - url.data()) + colon + 1;
  const std::size_t end = static_cast<std::size_t>(userinfo.data() - url.data()) + userinfo.size();
  std::string out(url.substr(0, begin));
  out += "***";
  out += url.substr(end);
  return out;
}

}  // namespace cv::core
