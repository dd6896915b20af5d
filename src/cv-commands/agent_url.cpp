#include "cv-commands/agent_url.hpp"

#include <optional>

#include "cv-core/url.hpp"

namespace cv::commands {

namespace {

std::string trim_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string default_agent_url(std::string_view server_url) {
  const auto keep = [&] { return trim_trailing_slashes(std::string(server_url)); };
  const std::optional<core::UrlParts> parts = core::split_url(server_url);
  if (!parts) return keep();
  std::string_view authority = parts->host_port;
  const std::string_view tail = parts->tail;
  // The port follows the last ":" outside an IPv6 literal.
  std::size_t host_end = authority.size();
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return keep();
    host_end = close + 1;
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host_end = colon;
  }
  std::string_view host = authority.substr(0, host_end);
  std::string_view port_part = authority.substr(host_end);
  if (host.empty() || port_part.size() < 2 || port_part.front() != ':') return keep();
  std::string_view digits = port_part.substr(1);
  unsigned long port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return keep();
    port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port > 65535) return keep();
  }
  if (port != 8443) return keep();

  std::string url = lower(parts->scheme);
  url += "://";
  if (parts->userinfo) {
    url += *parts->userinfo;
    url += '@';
  }
  url += lower(host);
  url += ":8444";
  url += tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  return trim_trailing_slashes(std::move(url));
}

}  // namespace cv::commands
