// Absolute URLs as browsers read them (the WHATWG URL Standard's basic
// parser without a base URL): the scheme, the credentials, the host as
// serialised (a domain mapped by IDNA, an IPv4 or IPv6 address, or an
// opaque host), the port, the path, the query and the fragment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::core {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  /// Serialised: a lower-case ASCII domain, "1.2.3.4", "[::1]", an opaque
  /// host, or empty (file URLs); absent for URLs without an authority.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // absent also when it is the scheme's default
  /// The path's segments, percent-encoded; for an opaque path ("mailto:x")
  /// one text holding the whole path.
  std::vector<std::string> path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  /// The serialised path: "/" before each segment, or the opaque path.
  std::string pathname() const;
  /// The whole URL as serialised.
  std::string href() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }
};

/// The URL of an absolute URL text, or nothing when browsers would refuse
/// it. Leading and trailing C0 controls and spaces are dropped and tabs and
/// line breaks removed first, as the parser does.
std::optional<Url> parse_url(std::string_view input);

/// A URL as messages and output show it: the text as given, with the
/// password of its user information ("user:password@") replaced by "***".
/// The user information is what stands before the last "@" of the
/// authority (after the "://" of a scheme, or from the start of a text
/// without one, as the HTTP client reads it), which ends at the first "/", "?" or
/// "#"; the password follows its first ":". Texts that parse_url refuses
/// are shown the same way: this is for messages, not a parser.
std::string shown_url(std::string_view url);

/// Whether a text starts with a scheme and "://" ("https://", "socks5://").
bool url_has_scheme(std::string_view url);

/// For a text that reads as a URL with a scheme and "://" whether or not
/// parse_url takes it ("https://u:pw@ex ample.com/"): the text without its
/// user information and its "@", found as shown_url finds them, after the
/// cleaning parse_url does first (outer C0 controls and spaces, tabs and
/// line breaks); nothing when it has none or no such scheme.
std::optional<std::string> without_url_user_info(std::string_view url);

/// The password of a URL text's user information, found as shown_url finds
/// it (possibly empty, as in "u:@h"); nothing when the user information has
/// no ":" or the text has none.
std::optional<std::string_view> url_password(std::string_view url);

}  // namespace cv::core
