// The agent endpoint that belongs to a server URL.
#pragma once

#include <string>
#include <string_view>

namespace cv::commands {

/// The agent listener of a server: a URL with the explicit port 8443 gets
/// port 8444 (scheme and host in lower case, "/" as an empty path);
/// any other text is kept. Every trailing "/" is removed. Never fails.
std::string default_agent_url(std::string_view server_url);

}  // namespace cv::commands
