// Credential options named in warnings: which keys count, the paths the
// warnings give, and that values never appear.
#include "cv-spec/import/credentials.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace import_credentials_test {

using cv::testing::json_value;

TEST(ImportCredentials, Keys) {
  for (std::string_view key :
       {"password", "PassWD", "token", "api_key", "ApiKey", "secret", "secret_key", "access_key", "private_key",
        "db_password", "x.bearer_token", "auth.Password", "client_secret", "ssl.key_pass", "cloud.cloud_auth",
        "SASL_JAAS_CONFIG", "hmac_secret", "datadog_api_key", "secret_access_key", "aws_secret_key",
        "ssl.ssl_key_passphrase", "ssl.key_passphrase"})
    EXPECT_TRUE(is_credential_key(key)) << key;
  for (std::string_view key : {"user", "token_file", "passwords", "secret_name", "password.file", "tokens", "", "key",
                               "passphrase", "key_passphrase_file", "secretive", "client_secret.file", "key_passes",
                               "access_key_id", "cloud_id"})
    EXPECT_FALSE(is_credential_key(key)) << key;
}

TEST(ImportCredentials, WarningsNamePathsNotValues) {
  const core::Json options = json_value(R"({
    "auth": {"user": "u", "password": "hunter2", "strategy": "basic"},
    "endpoints": [{"api_key": "k1"}, {"api_key": ""}, {"host": "h"}],
    "token": ["t1", "t2"],
    "secret": {"backend": "vault"},
    "passwd": 1234,
    "private_key": true,
    "db_password": null
  })");
  std::vector<std::string> warnings{"earlier"};
  append_credential_warnings(warnings, "es.yaml", "sinks.es", options, EnvReferences::None);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "earlier",
                          "es.yaml: sinks.es.auth.password holds a credential in clear text; move it to a Secret",
                          "es.yaml: sinks.es.endpoints[0].api_key holds a credential in clear text; move it to a Secret",
                          "es.yaml: sinks.es.passwd holds a credential in clear text; move it to a Secret",
                          "es.yaml: sinks.es.token holds a credential in clear text; move it to a Secret",
                      }));
  for (const auto& w : warnings)
    for (std::string_view value : {"hunter2", "k1", "t1", "1234"}) EXPECT_EQ(w.find(value), std::string::npos);

  std::vector<std::string> top;
  append_credential_warnings(top, "f", "", json_value(R"({"token": "x"})"), EnvReferences::None);
  EXPECT_EQ(top, std::vector<std::string>{"f: token holds a credential in clear text; move it to a Secret"});
}

// Authorization headers and the password of a URL's user part are
// credentials too; a user name alone, or an "@" in the path, is not.
TEST(ImportCredentials, HeadersAndUrls) {
  for (std::string_view url : {"https://u:p@h:9200", "http://u:@h", "socks5://a:b@proxy/x", "HTTPS://u:p:q@h"})
    EXPECT_TRUE(url_holds_password(url)) << url;
  for (std::string_view url : {"https://u@h", "https://h/a:b@c", "https://h?x=a:b@c", "u:p@h", "://u:p@h", "a b://u:p@h",
                               "${ES_URL}", ""})
    EXPECT_FALSE(url_holds_password(url)) << url;

  const core::Json options = json_value(R"({
    "headers": {"Authorization": "Bearer abc", "Proxy-Authorization": "Basic xyz", "X-Other": "1"},
    "hosts": ["https://h1:9200", "https://elastic:changeme@h2:9200"],
    "proxy_url": "socks5://u:pw@proxy:1080"
  })");
  std::vector<std::string> warnings;
  append_credential_warnings(warnings, "filebeat.yml", "output.elasticsearch", options, EnvReferences::None);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "filebeat.yml: output.elasticsearch.headers.Authorization holds a credential in clear text; move it to a Secret",
                "filebeat.yml: output.elasticsearch.headers.Proxy-Authorization holds a credential in clear text; move it to a Secret",
                "filebeat.yml: output.elasticsearch.hosts[1] holds a credential in clear text; move it to a Secret",
                "filebeat.yml: output.elasticsearch.proxy_url holds a credential in clear text; move it to a Secret",
            }));
}

// A reference to the environment (or the Beats' keystore) is no value in
// clear text: Vector reads "${NAME}", "${NAME:-default}" and "$NAME", the
// Beats only "${NAME}".
TEST(ImportCredentials, EnvironmentReferences) {
  const struct {
    std::string_view text;
    bool braced;
    bool bare;
  } cases[] = {
      {"${VECTOR_AUTH_PASSWORD}", true, true},
      {"${PW:-changeme}", true, true},
      {"${", true, true},
      {"$PASSWORD", false, true},
      {"$_pw", false, true},
      {"$1", false, true},
      {"$", false, false},
      {"$$PW", false, false},  // Vector's escape of a literal "$"
      {"$-x", false, false},
      {"pre${PW}", false, false},
      {"hunter2", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_environment_reference(c.text, EnvReferences::Braced), c.braced) << c.text;
    EXPECT_EQ(is_environment_reference(c.text, EnvReferences::BracedOrBare), c.bare) << c.text;
    EXPECT_FALSE(is_environment_reference(c.text, EnvReferences::None)) << c.text;
  }

  const core::Json options = json_value(R"({
    "auth": {"password": "${VECTOR_AUTH_PASSWORD}", "token": "$TOKEN"},
    "api_key": ["${K1}", "k2"],
    "secret": "pre${S}"
  })");
  std::vector<std::string> vector;
  append_credential_warnings(vector, "v.yaml", "sinks.x", options, EnvReferences::BracedOrBare);
  EXPECT_EQ(vector, (std::vector<std::string>{
                        "v.yaml: sinks.x.api_key holds a credential in clear text; move it to a Secret",
                        "v.yaml: sinks.x.secret holds a credential in clear text; move it to a Secret",
                    }));
  std::vector<std::string> braced;
  append_credential_warnings(braced, "f.yml", "", options, EnvReferences::Braced);
  EXPECT_EQ(braced, (std::vector<std::string>{
                        "f.yml: api_key holds a credential in clear text; move it to a Secret",
                        "f.yml: auth.token holds a credential in clear text; move it to a Secret",
                        "f.yml: secret holds a credential in clear text; move it to a Secret",
                    }));
}

}  // namespace import_credentials_test
}  // namespace cv::spec
