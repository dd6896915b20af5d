// Credential options named in warnings: which keys count, the paths the
// warnings give, and that values never appear.
#include "cv-spec/import/credentials.hpp"

#include <gtest/gtest.h>

#include <span>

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

// A verdict on a text for each agent's forms of reference.
struct PerForm {
  std::string_view text;
  bool braced, bare, shell;  // with Braced, BracedOrBare, Shell
};

// Checks `verdict` on each case; with None it must say `none` of a text.
void expect_per_form(std::span<const PerForm> cases, bool (*verdict)(std::string_view, EnvReferences),
                     bool (*none)(std::string_view)) {
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(c.text, EnvReferences::Braced), c.braced) << c.text;
    EXPECT_EQ(verdict(c.text, EnvReferences::BracedOrBare), c.bare) << c.text;
    EXPECT_EQ(verdict(c.text, EnvReferences::Shell), c.shell) << c.text;
    EXPECT_EQ(verdict(c.text, EnvReferences::None), none(c.text)) << c.text;
  }
}

// A reference with a default written in the file carries that default in
// clear text, in each agent's syntax: Beats and Logstash "${NAME:x}"
// (the Beats' "${NAME:?x}" is an error text), Vector "${NAME:-x}" and
// "${NAME-x}", Telegraf also "${NAME:+x}"; a default that is empty or
// itself a reference without one carries none. Telegraf keeps a text in
// none of its forms as written: that is clear text.
TEST(ImportCredentials, ReferencesWithALiteralDefault) {
  const PerForm cases[] = {
      {"${ES_PASS:changeme}", true, false, true},  // not Telegraf's form: kept as written
      {"${ES_PASS:-changeme}", true, true, true},
      {"${ES_PASS-changeme}", false, true, true},
      {"${ES_PASS:+changeme}", true, true, true},
      {"${ES_PASS:?set ES_PASS}", false, false, false},
      {"${ES_PASS?unset}", false, false, false},
      {"${ES_PASS:-}", true, false, false},
      {"${ES_PASS:}", false, false, true},
      {"${A:-${B}}", true, false, false},
      {"${A:-${B:-x}}", true, true, true},
      {"${A:-$B}", true, false, false},
      {"${A:${B}}", false, false, true},
      {"${A:${B:x}}", true, false, true},
      {"${output.elasticsearch.password}", false, false, true},  // a Beats keystore key; no shell name
      {"${1}", false, false, true},                              // Telegraf keeps a regex group as written
      {"$1", true, false, true},
      {"${ES_PASS}", false, false, false},
      {"}", true, true, true},
      {"hunter2", true, true, true},
      {"", false, false, false},
  };
  expect_per_form(cases, holds_clear_text, [](std::string_view text) { return !text.empty(); });
  // Nesting of any depth is read in one pass.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "${A:-";
  EXPECT_FALSE(holds_clear_text(deep, EnvReferences::Shell));
  EXPECT_TRUE(holds_clear_text(deep + "x", EnvReferences::Shell));

  // The warning names the option, never the default.
  const core::Json options = json_value(R"({"password": "${ES_PASS:-changeme}", "token": "${T:-}",
                                            "api_key": ["${K}", "${K2:-k2}"], "x": {"secret": "${S:?unset}"}})");
  std::vector<std::string> warnings;
  append_credential_warnings(warnings, "t.conf", "outputs.http", options, EnvReferences::Shell);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "t.conf: outputs.http.api_key holds a credential in clear text; move it to a Secret",
                          "t.conf: outputs.http.password holds a credential in clear text; move it to a Secret",
                      }));
}

// The texts each agent fills in, anywhere in a value: "$$" is a "$" of its
// own for Vector and Telegraf, and Telegraf's names begin with a letter or
// "_", so a regex replacement "${1}" is not one.
TEST(ImportCredentials, EnvironmentInterpolations) {
  const PerForm cases[] = {
      {"http://${HOST}:9100", true, true, true},
      {"a$B", false, true, true},
      {"$HOSTNAME", false, true, true},
      {"${INTERVAL:-10s}", true, true, true},
      {"$$X", false, false, false},
      {"$$$X", false, true, true},
      {"${1}", true, true, false},
      {"$1", false, true, false},
      {"cost $5", false, true, false},
      {"${unclosed", false, false, false},
      {"$", false, false, false},
      {"plain", false, false, false},
  };
  expect_per_form(cases, holds_environment_interpolation, [](std::string_view) { return false; });
}

}  // namespace import_credentials_test
}  // namespace cv::spec
