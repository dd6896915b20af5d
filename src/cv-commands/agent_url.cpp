/*
 * Derives the agent URL from a server URL by turning an explicit port 8443 into 8444. The text is
 * split by hand into scheme, authority (userinfo, host and port) and tail. Whenever a check fails,
 * the input is returned with its trailing slashes trimmed.
 */
#include "cv-commands/agent_url.hpp"

#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// A scheme must start with a letter and may then hold only letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view text) {
  if (text.empty() || !core::is_ascii_alpha(text.front())) return false;
  for (char c : text)
    if (!core::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

std::string default_agent_url(std::string_view server_url) {
  const auto keep = [&] { return std::string(core::trim_end_char(server_url, '/')); };
  auto scheme_end = server_url.find("://");
  if (scheme_end == std::string_view::npos || !is_scheme(server_url.substr(0, scheme_end))) return keep();
  std::string_view rest = server_url.substr(scheme_end + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::string_view userinfo;
  // The last "@" ends the userinfo, and userinfo keeps that "@" so it can be copied back
  // unchanged.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at + 1);
    authority.remove_prefix(at + 1);
  }
  // The port follows the last ":" outside an IPv6 literal.
  std::size_t host_end = authority.size();
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    // An unclosed bracket cannot hold a host, so the text is kept.
    if (close == std::string_view::npos) return keep();
    host_end = close + 1;
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host_end = colon;
  }
  std::string_view host = authority.substr(0, host_end);
  std::string_view port_part = authority.substr(host_end);
  // A host and a ":" followed by at least one character are required, so "host" and "host:" are
  // both kept.
  if (host.empty() || port_part.size() < 2 || port_part.front() != ':') return keep();
  std::string_view digits = port_part.substr(1);
  unsigned long port = 0;
  for (char c : digits) {
    if (!core::is_ascii_digit(c)) return keep();
    port = port * 10 + static_cast<unsigned long>(c - '0');
    // The check runs on every digit, so a long run cannot overflow; ":84430" stops at 84430, which
    // is above 65535.
    if (port > 65535) return keep();
  }
  if (port != 8443) return keep();

  // Only the scheme and the host are lowercased; userinfo and tail keep their case.
  std::string url = core::ascii_lowercase(server_url.substr(0, scheme_end));
  url += "://";
  url += userinfo;
  url += core::ascii_lowercase(host);
  url += ":8444";
  // A "/" goes before a query or fragment tail ("?y" becomes "/?y"), and the final trim then
  // removes trailing slashes, so ":8443/api//" gives ":8444/api".
  if (tail.empty() || tail.front() != '/') url += '/';
  url += tail;
  return std::string(core::trim_end_char(url, '/'));
}

}  // namespace cv::commands
