/*
 * Checks the connection, connector, trust-anchor and zone grammars using whole command lines.
 * Every accepted line, split into words, must read back as exactly the expected record. Every
 * refused line must fail with exit status 2 and the exact error text, including the usage line.
 * The usage lines fix the order of the positionals and list each required option, so changing a
 * declaration changes these expected strings too.
 */
#include "cv-commands/grammar/connection.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_connection_test {

using namespace cv::testing;

TEST(ConnectionGrammar, CommandLines) {
  using namespace connection_cmd;
  // Absent options show up as an empty change set and empty lists, while min_assurance still reads
  // as "low" when --min-assurance is not given.
  CloudExport plain{"cmdb", "layers/x.toml", "metrics", std::nullopt, {}, {}, {}, "low"};
  // The matching command line below interleaves the repeated options. Each list keeps its own
  // order, so the two --measurement options give {"cpu", "mem"}.
  CloudExport full{"cmdb", "layers/x.toml", "logs", "cs-1", {"cpu", "mem"}, {"a", "b"}, {"k=v", "bare"}, "high"};
  // Each pair holds a word list and the record it must read as. The record is wrapped in its
  // command variant, so the chosen alternative is compared as well as the fields.
  check_records({
      {words("connection list"), ConnectionCommand(List{})},
      {words("connection show cmdb"), ConnectionCommand(Show{"cmdb"})},
      {words("connection create conn.json"), ConnectionCommand(Create{"conn.json"})},
      {words("connection update cmdb conn.json"), ConnectionCommand(Update{"cmdb", "conn.json"})},
      {words("connection delete cmdb"), ConnectionCommand(Delete{"cmdb"})},
      {words("connection runs cmdb"), ConnectionCommand(Runs{"cmdb"})},
      {words("connection run cmdb"), ConnectionCommand(connection_cmd::Run{"cmdb"})},
      {words("connection apply cmdb run-x"), ConnectionCommand(Apply{"cmdb", "run-x"})},
      {words("connection discard cmdb 7"), ConnectionCommand(Discard{"cmdb", "7"})},
      {words("connection cloud-setup cmdb"), ConnectionCommand(CloudSetup{"cmdb"})},
      {words("connection cloud-discover -"), ConnectionCommand(CloudDiscover{"-"})},
      {words("connection cloud-manage cmdb renew"), ConnectionCommand(CloudManage{"cmdb", "renew"})},
      {words("connection cloud-export cmdb layers/x.toml metrics"), ConnectionCommand(plain)},
      {words("connection cloud-export cmdb layers/x.toml logs --change-set cs-1 --measurement cpu --input a "
             "--label k=v --measurement mem --input b --label bare --min-assurance high"),
       ConnectionCommand(full)},
  });
  // Each case gives the words, the expected exit status and the full message. Possible values are
  // matched with their case, so "Renew" and "High" are refused while "renew" and "high" are
  // accepted.
  check_errors({
      {words("connection list x"), 2, unexpected_error("x", "corvctl connection list [OPTIONS]")},
      {words("connection show"), 2, missing_error({"<CONNECTION>"}, "corvctl connection show [OPTIONS] <CONNECTION>")},
      {words("connection show a b"), 2, unexpected_error("b", "corvctl connection show [OPTIONS] <CONNECTION>")},
      {words("connection update cmdb"), 2,
       missing_error({"<FILE>"}, "corvctl connection update [OPTIONS] <CONNECTION> <FILE>")},
      {words("connection discard cmdb"), 2,
       missing_error({"<RUN>"}, "corvctl connection discard [OPTIONS] <CONNECTION> <RUN>")},
      {words("connection cloud-manage cmdb"), 2,
       missing_error({"<ACTION>"}, "corvctl connection cloud-manage [OPTIONS] <CONNECTION> <ACTION>")},
      {words("connection cloud-manage cmdb Renew"), 2,
       possible_values_error("Renew", "<ACTION>", "check, renew, disconnect", "renew")},
      {words("connection cloud-export cmdb layers/x.toml"), 2,
       missing_error({"<SIGNAL>"}, "corvctl connection cloud-export [OPTIONS] <CONNECTION> <LAYER_PATH> <SIGNAL>")},
      {words("connection cloud-export cmdb l traces"), 2, possible_values_error("traces", "<SIGNAL>", "metrics, logs", "metrics")},
      {words("connection cloud-export cmdb l logs --min-assurance High"), 2,
       possible_values_error("High", "--min-assurance <MIN_ASSURANCE>", "low, high", "high")},
      {words("connection cloud-setup"), 2,
       missing_error({"<CONNECTION>"}, "corvctl connection cloud-setup [OPTIONS] <CONNECTION>")},
  });
}

// Connector, trust-anchor and zone commands each read into their own variant type.
TEST(ConnectorTrustAnchorZoneGrammar, CommandLines) {
  // Values are taken as typed: "prod/observability" stays one connector name, the trust-anchor
  // certificate path need not exist, and a zone label may lack '=', as "bare" does.
  check_records({
      {words("connector list"), ConnectorCommand(connector_cmd::List{})},
      {words("connector workloads"), ConnectorCommand(connector_cmd::Workloads{})},
      {words("connector show prod/observability"), ConnectorCommand(connector_cmd::Show{"prod/observability"})},
      {words("connector forget c-1"), ConnectorCommand(connector_cmd::Forget{"c-1"})},
      {words("trust-anchor list"), TrustAnchorCommand(trust_anchor_cmd::List{})},
      {words("trust-anchor create corp --ca-cert no/such/ca.pem"),
       TrustAnchorCommand(trust_anchor_cmd::Create{"corp", "no/such/ca.pem", std::nullopt, std::nullopt})},
      {words("trust-anchor create corp --ca-cert ca.pem --crl-url http://crl --host-mapping cn"),
       TrustAnchorCommand(trust_anchor_cmd::Create{"corp", "ca.pem", "http://crl", "cn"})},
      {words("trust-anchor delete ta-1"), TrustAnchorCommand(trust_anchor_cmd::Delete{"ta-1"})},
      {words("zone list"), ZoneCommand(zone_cmd::List{})},
      {words("zone create 10.0.0.0/8 site=a tier=db bare"),
       ZoneCommand(zone_cmd::Create{"10.0.0.0/8", {"site=a", "tier=db", "bare"}})},
      {words("zone delete z-1"), ZoneCommand(zone_cmd::Delete{"z-1"})},
  });
  // The required --ca-cert appears in the usage line before <NAME>. zone create without a label is
  // refused because <LABELS>... needs at least one word.
  check_errors({
      {words("connector list x"), 2, unexpected_error("x", "corvctl connector list [OPTIONS]")},
      {words("connector show"), 2, missing_error({"<CONNECTOR>"}, "corvctl connector show [OPTIONS] <CONNECTOR>")},
      {words("trust-anchor create corp"), 2,
       missing_error({"--ca-cert <CA_CERT>"}, "corvctl trust-anchor create [OPTIONS] --ca-cert <CA_CERT> <NAME>")},
      {words("zone create 10.0.0.0/8"), 2,
       missing_error({"<LABELS>..."}, "corvctl zone create [OPTIONS] <CIDR> <LABELS>...")},
      {words("zone delete"), 2, missing_error({"<ID>"}, "corvctl zone delete [OPTIONS] <ID>")},
      {words("trust-anchor delete"), 2, missing_error({"<ID>"}, "corvctl trust-anchor delete [OPTIONS] <ID>")},
  });
}

}  // namespace grammar_connection_test
}  // namespace cv::commands
