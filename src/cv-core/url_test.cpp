#include "cv-core/url.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace url_test {

TEST(Url, SplitsTheAuthority) {
  auto parts = split_url("HTTPS://u:p@w@[::1]:8443/a?b@c#d");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "HTTPS");
  EXPECT_EQ(parts->userinfo, "u:p@w");
  EXPECT_EQ(parts->host_port, "[::1]:8443");
  EXPECT_EQ(parts->tail, "/a?b@c#d");
  auto bare = split_url("http://h");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->userinfo);
  EXPECT_EQ(bare->host_port, "h");
  EXPECT_EQ(bare->tail, "");
  for (const char* text : {"h:8443", "1http://h", "ht tp://h", "://h", ""}) EXPECT_FALSE(split_url(text)) << text;
}

// Every URL the program shows goes through shown_url: the password of its
// user information becomes "***", and nothing else changes.
TEST(Url, ShownUrlHidesThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://admin:P4ssw0rd@127.0.0.1:8443/x", "http://admin:***@127.0.0.1:8443/x"},
      {"https://admin:p@ss@h", "https://admin:***@h"},
      {"http://u:p:q@h?x", "http://u:***@h?x"},
      {"admin:P4ssw0rd@127.0.0.1:1/api", "admin:***@127.0.0.1:1/api"},
      {"http://token@h/", "http://token@h/"},
      {"http://u:@h", "http://u:@h"},
      {"https://h/p@x:y", "https://h/p@x:y"},
      {"https://h:8443", "https://h:8443"},
      {"not a url", "not a url"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(shown_url(url), shown) << url;
}

}  // namespace url_test
}  // namespace cv::core
