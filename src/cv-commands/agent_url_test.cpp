/*
 * Table test of default_agent_url: port 8443 becomes 8444 with scheme and host lowercased, while
 * other ports, missing or too-large ports and non-URLs only lose their trailing slashes.
 */
#include "cv-commands/agent_url.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace agent_url_test {

TEST(DefaultAgentUrl, Port8443BecomesPort8444) {
  // Case is kept unless the port changes, as the "Cv.Test" row shows.
  const std::pair<const char*, const char*> cases[] = {
      {"https://cv.example.com:8443/", "https://cv.example.com:8444"},
      {"https://cv.example.com:8443", "https://cv.example.com:8444"},
      {"HTTPS://CV.Example.com:8443/api//", "https://cv.example.com:8444/api"},
      {"https://user@cv.test:8443/x?y", "https://user@cv.test:8444/x?y"},
      {"https://[::1]:8443", "https://[::1]:8444"},
      {"https://cv.example.com", "https://cv.example.com"},
      {"https://cv.example.com:9443///", "https://cv.example.com:9443"},
      {"https://cv.example.com:84430", "https://cv.example.com:84430"},
      {"https://Cv.Test/", "https://Cv.Test"},
      {"not a url/", "not a url"},
      {"", ""},
  };
  // Streaming the input names the failing row.
  for (const auto& [in, want] : cases) EXPECT_EQ(default_agent_url(in), want) << in;
}

}  // namespace agent_url_test
}  // namespace cv::commands
