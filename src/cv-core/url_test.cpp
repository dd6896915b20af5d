#include "cv-core/url.hpp"

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::core {
namespace url_test {

// What the suite's cases give for a URL: its members as the URL API names
// them.
Json url_members(const Url& url) {
  Json out = Json::object();
  out["href"] = url.href();
  out["protocol"] = url.scheme + ":";
  out["username"] = url.username;
  out["password"] = url.password;
  const std::string port = url.port ? std::to_string(*url.port) : "";
  out["hostname"] = url.host.value_or("");
  out["host"] = url.host.value_or("") + (port.empty() ? "" : ":" + port);
  out["port"] = port;
  out["pathname"] = url.pathname();
  out["search"] = url.query && !url.query->empty() ? "?" + *url.query : "";
  out["hash"] = url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
  return out;
}

Json expected_members(const Json& c) {
  Json out = Json::object();
  for (const char* key : {"href", "protocol", "username", "password", "host", "hostname", "port", "pathname",
                          "search", "hash"})
    out[key] = c.at(key);
  return out;
}

// The reviewed differences: input to reason (url_conformance_skips.json).
std::map<std::string, std::string> skips(const char* list) {
  std::map<std::string, std::string> out;
  const auto file = cv::testing::json_value(cv::testing::read_whole_file(
      cv::testing::source_dir() / "src" / "cv-core" / "url_conformance_skips.json"));
  for (const auto& e : file.at(list)) {
    EXPECT_FALSE(e.at("reason").get<std::string>().empty());
    out.emplace(e.at("input").get<std::string>(), e.at("reason").get<std::string>());
  }
  return out;
}

// web-platform-tests' urltestdata.json: every absolute URL (base null)
// parses to the same members or is refused alike.
TEST(UrlConformance, AbsoluteUrlsOfTheSuite) {
  const auto path = cv::testing::upstream_data("journey/url/urltestdata.json");
  const Json cases = cv::testing::json_value(cv::testing::read_whole_file(path));
  auto skipped = skips("urltestdata");
  int compared = 0;
  for (const Json& c : cases) {
    if (!c.is_object() || !c.at("base").is_null()) continue;
    const auto input = c.at("input").get<std::string>();
    if (skipped.erase(input)) continue;
    const auto url = parse_url(input);
    ++compared;
    if (c.contains("failure")) {
      EXPECT_FALSE(url.has_value()) << input << " gave " << url->href();
    } else if (!url) {
      ADD_FAILURE() << input << " was refused";
    } else {
      EXPECT_EQ(url_members(*url), expected_members(c)) << input;
    }
  }
  EXPECT_GT(compared, 500);
  for (const auto& [input, reason] : skipped) ADD_FAILURE() << "skip of a case the suite lacks: " << input;
}

// toascii.json: the host of "https://{input}/x", or a refusal where the
// output is null.
TEST(UrlConformance, HostsToAscii) {
  const auto path = cv::testing::upstream_data("journey/url/toascii.json");
  const Json cases = cv::testing::json_value(cv::testing::read_whole_file(path));
  auto skipped = skips("toascii");
  for (const Json& c : cases) {
    if (!c.is_object()) continue;
    const auto input = c.at("input").get<std::string>();
    if (skipped.erase(input)) continue;
    const auto url = parse_url("https://" + input + "/x");
    if (c.at("output").is_null()) {
      EXPECT_FALSE(url.has_value()) << input << " gave " << url->href();
    } else if (!url) {
      ADD_FAILURE() << input << " was refused";
    } else {
      EXPECT_EQ(url->host.value_or(""), c.at("output").get<std::string>()) << input;
      EXPECT_EQ(url->pathname(), "/x") << input;
    }
  }
  for (const auto& [input, reason] : skipped) ADD_FAILURE() << "skip of a case the suite lacks: " << input;
}

// Every URL the program shows goes through shown_url: the password of its
// user information becomes "***", and nothing else changes.
TEST(Url, ShownUrlHidesThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://admin:P4ssw0rd@127.0.0.1:8443/x", "http://admin:***@127.0.0.1:8443/x"},
      {"HTTPS://admin:p@ss@[::1]:8443?q@x", "HTTPS://admin:***@[::1]:8443?q@x"},
      {"http://u:p:q@h?x", "http://u:***@h?x"},
      {"admin:P4ssw0rd@127.0.0.1:1/api", "admin:***@127.0.0.1:1/api"},
      {"http://token@h/", "http://token@h/"},
      {"http://u:@h", "http://u:@h"},
      {"https://h/p@x:y", "https://h/p@x:y"},
      {"https://h:8443", "https://h:8443"},
      {"1http://u:p@h", "1http://u:***@h"},
      {"admin:pw@h/api?next=http://x", "admin:***@h/api?next=http://x"},
      {"u:p@h/a b://c", "u:***@h/a b://c"},
      {"not a url", "not a url"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(shown_url(url), shown) << url;
}

// Credentials leave a URL text also where parse_url refuses it.
TEST(Url, WithoutUserInfoAlsoWhereTheTextDoesNotParse) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://u:BadPw-1@ex ample.com/", "https://ex ample.com/"},
      {"https://u:pw@ex.com:99999/x", "https://ex.com:99999/x"},
      {"http://u:pw@[::1", "http://[::1"},
      {"https://admin:p@ss@h/a@b?c@d", "https://h/a@b?c@d"},
      {"https://token@h/", "https://h/"},
      {" \thttps://u:p\n@h/ ", "https://h/"},  // cleaned as the parser cleans
      {"chrome://u:p@new-tab-page/", "chrome://new-tab-page/"},
      {"https://@h/", std::nullopt},
      {"https://h/p@x", std::nullopt},
      {"u:p@h/api", std::nullopt},  // no scheme: not a URL of a recording
      {"mailto:u:p@h", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, without] : cases) EXPECT_EQ(without_url_user_info(url), without) << url;
}

}  // namespace url_test
}  // namespace cv::core
