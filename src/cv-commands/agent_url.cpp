#include "cv-commands/agent_url.hpp"

#include <cctype>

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

bool is_scheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

std::string default_agent_url(std::string_view server_url) {
  const auto keep = [&] { return trim_trailing_slashes(std::string(server_url)); };
  auto scheme_end = server_url.find("://");
  if (scheme_end == std::string_view::npos || !is_scheme(server_url.substr(0, scheme_end))) return keep();
  std::string_view rest = server_url.substr(scheme_end + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::string_view userinfo;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at + 1);
    authority.remove_prefix(at + 1);
  }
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

  std::string url = lower(server_url.substr(0, scheme_end));
  url += "://";
  url += userinfo;
  url += lower(host);
  url += ":8444";
  url += tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  return trim_trailing_slashes(std::move(url));
}

}  // namespace cv::commands
