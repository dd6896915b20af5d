// URLs taken apart only as far as the program needs: the authority of a
// "scheme://authority/rest" text, and the form in which URLs are shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::core {

/// Views into a URL text: `scheme` "://" `userinfo` "@" `host_port` `tail`,
/// where the authority ends at the first "/", "?" or "#" and the user
/// information at its last "@".
struct UrlParts {
  std::string_view scheme;
  std::optional<std::string_view> userinfo;  // without the "@"
  std::string_view host_port;
  std::string_view tail;  // from the first "/", "?" or "#" on; may be empty
};

/// The parts of a text that begins with a scheme (a letter, then letters,
/// digits, "+", "-" or ".") and "://"; nothing for any other text.
std::optional<UrlParts> split_url(std::string_view text);

/// A URL as messages and output show it: the password of its user
/// information ("user:password@") replaced by "***". A text without a
/// scheme is read as an authority and what follows it, as the HTTP client
/// reads one. Everything else is unchanged.
std::string shown_url(std::string_view url);

}  // namespace cv::core
