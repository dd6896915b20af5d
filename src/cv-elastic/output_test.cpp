// Outputs: which one is imported, what is dropped and said, credentials
// replaced by secret references (and never written anywhere), names of
// routes and secrets, and the bytes of the Route and Secret files.
#include "cv-elastic/output.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::elastic {
namespace output_test {

using cv::testing::json_value;

struct Outcome {
  std::optional<BeatRoute> route;
  std::vector<std::string> secrets;
  std::vector<std::string> warnings;
  core::Json rest;  // the tree after the step
};

Outcome run_output(std::string_view yaml, std::string_view name = "filebeat.yml",
                   BeatKind kind = BeatKind::Filebeat) {
  std::vector<std::string> warnings;
  auto tree = read_beats_yaml(name, yaml, warnings);
  EXPECT_TRUE(tree.has_value()) << yaml;
  if (!tree) return {};
  BeatOutput output = import_beats_output(*tree, name, kind, warnings);
  return {std::move(output.route), std::move(output.secret_names), std::move(warnings), std::move(*tree)};
}

constexpr std::string_view kNone = "filebeat.yml: no output imported; attach a route to the layer";

TEST(BeatsOutput, Choice) {
  struct Case {
    std::string_view yaml;
    std::optional<std::string_view> output;  // the route's table, when one is made
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"output.logstash.hosts: [\"ls:5044\"]\n", R"({"type":"logstash","hosts":["ls:5044"]})", {}},
      {"output:\n  elasticsearch: {hosts: [es]}\n  logstash: {hosts: [ls]}\n",
       R"({"type":"elasticsearch","hosts":["es"]})",
       {"filebeat.yml: 2 enabled outputs; only elasticsearch is imported"}},
      {"output:\n  elasticsearch: {enabled: false, hosts: [es]}\n  logstash: {hosts: [ls]}\n",
       R"({"type":"logstash","hosts":["ls"]})",
       {}},
      // Only the boolean false disables, written as the Beats' loader reads
      // it (off, no); other values are named.
      {"output:\n  elasticsearch: {enabled: \"false\", hosts: [es]}\n  logstash: {enabled: 0}\n",
       R"({"type":"elasticsearch","hosts":["es"]})",
       {"filebeat.yml: output.elasticsearch.enabled is neither true nor false; taken as enabled, check it",
        "filebeat.yml: output.logstash.enabled is neither true nor false; taken as enabled, check it",
        "filebeat.yml: 2 enabled outputs; only elasticsearch is imported"}},
      {"output:\n  elasticsearch:\n    enabled: off\n    hosts: [es]\n  logstash:\n    enabled: Yes\n    hosts: [ls]\n"
       "    bulk_max_size: 0x800\n    ssl.enabled: on\n    ttl: 1:30\n",
       R"({"type":"logstash","hosts":["ls"],"bulk_max_size":2048,"ssl":{"enabled":true},"ttl":"1:30"})",
       {}},
      {"output.elasticsearch: {enabled: NO, hosts: [es]}\n", std::nullopt, {std::string(kNone)}},
      {"output:\n  console: {pretty: true}\n  elasticsearch: {hosts: [es]}\n",
       std::nullopt,
       {"filebeat.yml: 2 enabled outputs; only console is imported",
        "filebeat.yml: output.console is not an Elastic Agent output; not imported", std::string(kNone)}},
      {"output.file.path: /tmp\n", std::nullopt,
       {"filebeat.yml: output.file is not an Elastic Agent output; not imported", std::string(kNone)}},
      // Chosen but not a table: no warning of its own.
      {"output.kafka: [a]\n", std::nullopt, {std::string(kNone)}},
      {"output.elasticsearch: {enabled: false}\n", std::nullopt, {std::string(kNone)}},
      {"output: [elasticsearch]\n", std::nullopt, {std::string(kNone)}},
      {"output: ~\n", std::nullopt, {std::string(kNone)}},
      {"name: x\n", std::nullopt, {std::string(kNone)}},
      // Data-stream options dropped in their order, enabled silently; an
      // own type replaces the output's name.
      {"output.elasticsearch: {ilm: {enabled: true}, index: x, enabled: true, template.name: t, indices: [], type: z}\n",
       R"({"type":"z"})",
       {"filebeat.yml: output.elasticsearch.index is not imported: Elastic Agent writes data streams",
        "filebeat.yml: output.elasticsearch.indices is not imported: Elastic Agent writes data streams",
        "filebeat.yml: output.elasticsearch.template is not imported: Elastic Agent writes data streams",
        "filebeat.yml: output.elasticsearch.ilm is not imported: Elastic Agent writes data streams"}},
  };
  for (const auto& c : cases) {
    const Outcome got = run_output(c.yaml);
    EXPECT_EQ(got.warnings, c.warnings) << c.yaml;
    ASSERT_EQ(got.route.has_value(), c.output.has_value()) << c.yaml;
    if (got.route) {
      EXPECT_EQ(got.route->name, "imported-filebeat");
      EXPECT_EQ(got.route->output, json_value(*c.output)) << c.yaml;
    }
    // The step takes the whole output section, whatever it chose.
    EXPECT_FALSE(got.rest.contains("output")) << c.yaml;
  }
}

TEST(BeatsOutput, CredentialsBecomeSecrets) {
  const Outcome got = run_output(
      "output.elasticsearch:\n"
      "  hosts: [\"https://es:9200\"]\n"
      "  username: elastic\n"
      "  password: \"${ES_PWD}\"\n"
      "  api_key: \"$\"\n"
      "  token: 12345\n"
      "  ssl: {certificate: /c.pem, key_passphrase: {nested: sekrit}}\n"
      "  sasl.password: hunter2\n"
      "  kerberos: {password: kpass, username: k}\n"
      "  headers: {Authorization: \"Bearer tok\"}\n"
      "  proxy_url: \"http://user:ppass@proxy:3128\"\n",
      "Winlogbeat Prod.yaml", BeatKind::Winlogbeat);
  const std::string p = "Winlogbeat Prod.yaml: output.elasticsearch.";
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{
                p + "password (a keystore or environment reference) is now Secret imported_winlogbeat_prod_password: set its value",
                p + "api_key (a value in the file) is now Secret imported_winlogbeat_prod_api_key: set its value",
                p + "ssl.key_passphrase (a value in the file) is now Secret imported_winlogbeat_prod_ssl_key_passphrase: set its value",
                p + "sasl.password (a value in the file) is now Secret imported_winlogbeat_prod_sasl_password: set its value",
                p + "token (a value in the file) is now Secret imported_winlogbeat_prod_token: set its value",
                p + "headers.Authorization holds a credential in clear text; move it to a Secret",
                p + "kerberos.password holds a credential in clear text; move it to a Secret",
                p + "proxy_url holds a credential in clear text; move it to a Secret",
            }));
  EXPECT_EQ(got.secrets, (std::vector<std::string>{
                             "imported_winlogbeat_prod_password", "imported_winlogbeat_prod_api_key",
                             "imported_winlogbeat_prod_ssl_key_passphrase", "imported_winlogbeat_prod_sasl_password",
                             "imported_winlogbeat_prod_token"}));
  ASSERT_TRUE(got.route.has_value());
  EXPECT_EQ(got.route->name, "imported-winlogbeat-prod");
  EXPECT_EQ(got.route->output, json_value(R"({
    "type": "elasticsearch", "hosts": ["https://es:9200"], "username": "elastic",
    "password": {"secretRef": "imported_winlogbeat_prod_password"},
    "api_key": {"secretRef": "imported_winlogbeat_prod_api_key"},
    "token": {"secretRef": "imported_winlogbeat_prod_token"},
    "ssl": {"certificate": "/c.pem", "key_passphrase": {"secretRef": "imported_winlogbeat_prod_ssl_key_passphrase"}},
    "sasl": {"password": {"secretRef": "imported_winlogbeat_prod_sasl_password"}},
    "kerberos": {"password": "kpass", "username": "k"},
    "headers": {"Authorization": "Bearer tok"},
    "proxy_url": "http://user:ppass@proxy:3128"})"));
  for (const auto& warning : got.warnings)
    for (std::string_view value : {"ES_PWD", "12345", "sekrit", "hunter2", "kpass", "tok\"", "ppass"})
      EXPECT_EQ(warning.find(value), std::string::npos) << warning;

  // A table left empty by the take is made again around the reference; a
  // credential without a value is no credential.
  const Outcome ssl = run_output("output.kafka: {hosts: [k], ssl.key_passphrase: x, password: ~, token: \"${\"}\n");
  ASSERT_TRUE(ssl.route.has_value());
  EXPECT_EQ(ssl.route->output, json_value(R"({"type":"kafka","hosts":["k"],
      "ssl":{"key_passphrase":{"secretRef":"imported_filebeat_ssl_key_passphrase"}},
      "token":{"secretRef":"imported_filebeat_token"}})"));
  EXPECT_EQ(ssl.secrets, (std::vector<std::string>{"imported_filebeat_ssl_key_passphrase", "imported_filebeat_token"}));
  EXPECT_EQ(ssl.warnings[1],
            "filebeat.yml: output.kafka.token (a keystore or environment reference) is now Secret imported_filebeat_token: "
            "set its value");
}

// A number a layer cannot hold is dropped; a credential after it in a list
// is still named by its place as written.
TEST(BeatsOutput, ACredentialAfterADroppedNumberKeepsItsPlace) {
  const Outcome got = run_output("output.elasticsearch:\n  hosts: [.inf, \"https://u:pw@es:9200\"]\n", "filebeat.yml",
                                 BeatKind::Filebeat);
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{
                "filebeat.yml: output.elasticsearch.hosts[0] is inf, which a layer cannot hold; not imported",
                "filebeat.yml: output.elasticsearch.hosts[1] holds a credential in clear text; move it to a Secret",
            }));
}

TEST(BeatsOutput, Names) {
  struct Case {
    std::string_view name;
    BeatKind kind;
    std::string_view route;
  };
  const Case cases[] = {
      {"filebeat.yml", BeatKind::Filebeat, "imported-filebeat"},
      {"Winlogbeat Prod.yaml", BeatKind::Winlogbeat, "imported-winlogbeat-prod"},
      {".filebeat.yml", BeatKind::Filebeat, "imported-filebeat"},
      // A stem that slugs to nothing takes the beat word.
      {"__.yml", BeatKind::Filebeat, "imported-filebeat"},
      {"журнал.yml", BeatKind::Winlogbeat, "imported-winlogbeat"},
      {"", BeatKind::Winlogbeat, "imported-winlogbeat"},
      {"a.b.yml", BeatKind::Filebeat, "imported-a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(beats_route_name(c.name, c.kind), c.route) << c.name;
  EXPECT_EQ(beats_secret_name("imported-", "ssl.key_passphrase"), "imported__ssl_key_passphrase");
  EXPECT_EQ(beats_secret_name("imported-a.b", "password"), "imported_a_b_password");
}

TEST(BeatsOutput, RouteAndSecretFiles) {
  spec::ImportedLayer layer;
  layer.warnings = {"earlier"};
  const std::vector<BeatRoute> routes{
      {"imported-a", json_value(R"({"type":"logstash","hosts":["ls:5044"],"password":{"secretRef":"imported_a_password"},
                                    "bulk_max_size":null})")}};
  spec::ImportOptions options;
  options.owner = "web";
  ASSERT_TRUE(add_beats_route_files(layer, routes, {"imported_a_password"}, options, "a.yml, b.yml").has_value());
  ASSERT_EQ(layer.files.size(), 2u);
  EXPECT_EQ(layer.files[0].path, "routes/imported-a.toml");
  EXPECT_EQ(layer.files[0].content,
            "apiVersion = \"v1\"\n"
            "kind = \"Route\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-a\"\n"
            "owner = \"web\"\n"
            "description = \"Output imported from a.yml, b.yml\"\n"
            "\n"
            "[spec]\n"
            "agentKind = \"elastic-agent\"\n"
            "usableBy = { teams = [\"web\"] }\n"
            "\n"
            "[spec.output]\n"
            "hosts = [\"ls:5044\"]\n"
            "password = { secretRef = \"imported_a_password\" }\n"
            "type = \"logstash\"\n");
  EXPECT_EQ(layer.files[1].path, "secrets/imported_a_password.toml");
  EXPECT_EQ(layer.files[1].content,
            "apiVersion = \"v1\"\n"
            "kind = \"Secret\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported_a_password\"\n"
            "owner = \"web\"\n"
            "description = \"Output credential imported from a.yml, b.yml\"\n"
            "\n"
            "[spec]\n"
            "minAssurance = \"low\"\n"
            "grant = {}\n");
  EXPECT_EQ(layer.secrets, std::vector<std::string>{"imported_a_password"});
  EXPECT_EQ(layer.warnings, std::vector<std::string>{"earlier"});

  // With a selector the grant is the layer's selector; a route name the
  // object-name rule refuses is written all the same, its finding warned.
  spec::ImportedLayer second;
  options.selector = json_value(R"({"matchLabels":{"env":"prod"}})");
  ASSERT_TRUE(add_beats_route_files(second, {{"imported-", json_value(R"({"type":"kafka"})")}}, {"imported__token"},
                                    options, "__.yml")
                  .has_value());
  ASSERT_EQ(second.files.size(), 2u);
  EXPECT_EQ(second.files[0].path, "routes/imported-.toml");
  EXPECT_TRUE(second.files[1].content.ends_with("grant = { matchLabels = { env = \"prod\" } }\n"))
      << second.files[1].content;
  ASSERT_FALSE(second.warnings.empty());
  EXPECT_TRUE(second.warnings[0].starts_with("metadata.name: ")) << second.warnings[0];

  // An integer TOML cannot hold fails the whole step.
  spec::ImportedLayer third;
  auto refused = add_beats_route_files(third, {{"imported-a", json_value(R"({"type":"kafka","n":18446744073709551615})")}},
                                       {}, options, "a.yml");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full(), "not representable as TOML: u64 value was too large");
}

}  // namespace output_test
}  // namespace cv::elastic
