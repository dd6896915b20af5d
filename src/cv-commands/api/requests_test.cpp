/*
 * Checks that request_new copies the path, even an empty one, leaves no headers or body, and
 * targets the server.
 */
#include "cv-commands/api/requests.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace requests_test {

TEST(Requests, RequestDescriptions) {
  ApiRequest r = request_new(ApiMethod::PUT, "/api/v1/assistant/providers?x=1");
  EXPECT_EQ(r.method, ApiMethod::PUT);
  EXPECT_EQ(r.path, "/api/v1/assistant/providers?x=1");
  EXPECT_TRUE(r.headers.empty());
  EXPECT_FALSE(r.body);
  EXPECT_EQ(r.target, ApiTarget::server());
  EXPECT_EQ(request_new(ApiMethod::GET, "").path, "");
  r = request_param_str(std::move(r), "accept", "application/toml");
  r = request_param(std::move(r), "accept", std::string("application/json"));
  // Both headers stay, in call order: request_param appends and never replaces a header of the
  // same name.
  EXPECT_EQ(r.headers, (HeaderList{{"accept", "application/toml"}, {"accept", "application/json"}}));
}

}  // namespace requests_test
}  // namespace cv::commands
