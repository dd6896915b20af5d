/*
 * Tests each tool grammar in two ways: command lines are parsed and compared with the expected
 * records, and bad lines are compared with the exact error text built by the missing_error,
 * repeated_error and possible_values_error helpers. The records list fields in binding order.
 * Omitted options read as nullopt, or as their default.
 */
#include "cv-commands/grammar/tools.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_tools_test {

using namespace cv::testing;
using K = AgentKind;

TEST(TelegrafParseGrammar, CommandLines) {
  // A record with two files shows that samples collects every trailing word. The second case shows
  // that --version 1.30.0 is stored like any other option and prints nothing.
  check_records({
      {words("telegraf-parse --parser json_v2 --config p.toml a.json b.json"),
       TelegrafParseArgs{std::nullopt, "json_v2", "p.toml", std::nullopt, std::nullopt, {"a.json", "b.json"}}},
      // --version is an ordinary option: it prints nothing.
      {words("telegraf-parse --version 1.30.0 --parser csv --config c.toml --metric-name m --time yesterday s"),
       TelegrafParseArgs{"1.30.0", "csv", "c.toml", "m", "yesterday", {"s"}}},
  });
  // The usage line in each error marks --parser and --config as required and lists them before the
  // positional.
  const std::string usage = "corvctl telegraf-parse [OPTIONS] --parser <PARSER> --config <CONFIG> <SAMPLES>...";
  check_errors({
      {words("telegraf-parse --parser p --config c"), 2, missing_error({"<SAMPLES>..."}, usage)},
      {words("telegraf-parse --config c s"), 2, missing_error({"--parser <PARSER>"}, usage)},
      {words("telegraf-parse --parser p --parser q --config c s"), 2, repeated_error("--parser <PARSER>", usage)},
  });
}

TEST(VectorVrlGrammar, CommandLines) {
  check_records({
      {words("vector-vrl --program p.vrl e.json"),
       VectorVrlArgs{std::nullopt, "p.vrl", std::nullopt, std::nullopt, {}, {"e.json"}}},
      {words("vector-vrl --version 0.40.0 --program p.vrl --time t --timezone Europe/Paris --table a=x.csv "
             "--table b=y.json,z --table c=d=e e1 e2"),
       VectorVrlArgs{"0.40.0", "p.vrl", "t", "Europe/Paris", {"a=x.csv", "b=y.json,z", "c=d=e"}, {"e1", "e2"}}},
  });
  const std::string usage = "corvctl vector-vrl [OPTIONS] --program <PROGRAM> <EVENTS>...";
  check_errors({
      {words("vector-vrl --program p.vrl"), 2, missing_error({"<EVENTS>..."}, usage)},
      {words("vector-vrl e.json"), 2, missing_error({"--program <PROGRAM>"}, usage)},
      {words("vector-vrl --program p --timezone UTC --timezone CET e"), 2,
       repeated_error("--timezone <TIMEZONE>", usage)},
  });
}

TEST(MibGrammar, CommandLines) {
  // Without --instance the record holds "inputs.snmp". Without --telegraf the flag reads false,
  // and --object values are kept as typed ("a,b" stays one value).
  check_records({
      {words("mib IF-MIB.txt"), MibArgs{{}, false, "inputs.snmp", {"IF-MIB.txt"}}},
      {words("mib --object ifTable --object a,b --instance inputs.snmp.if a.mib b.mib"),
       MibArgs{{"ifTable", "a,b"}, false, "inputs.snmp.if", {"a.mib", "b.mib"}}},
      {words("mib --telegraf x.mib"), MibArgs{{}, true, "inputs.snmp", {"x.mib"}}},
  });
  check_errors({
      {words("mib --telegraf --object ifTable"), 2, missing_error({"<FILE>..."}, "corvctl mib [OPTIONS] <FILE>...")},
      {words("mib --instance a --instance b x.mib"), 2,
       repeated_error("--instance <KEY>", "corvctl mib [OPTIONS] <FILE>...")},
  });
}

TEST(CatalogGrammar, CommandLines) {
  using namespace catalog_cmd;
  // A search without --kind reads as Telegraf. show accepts a plugin name without a section
  // ("cpu"), because the grammar checks only the kind.
  check_records({
      {words("catalog search cpu"), CatalogCommand(Search{"cpu", K::Telegraf, std::nullopt})},
      {words("catalog search cpu --kind vector --version 0.40.0"), CatalogCommand(Search{"cpu", K::Vector, "0.40.0"})},
      {words("catalog show telegraf inputs.cpu"), CatalogCommand(Show{K::Telegraf, "inputs.cpu", std::nullopt})},
      {words("catalog show telegraf cpu"), CatalogCommand(Show{K::Telegraf, "cpu", std::nullopt})},
      {words("catalog show --version 1.30 telegraf inputs.cpu"), CatalogCommand(Show{K::Telegraf, "inputs.cpu", "1.30"})},
  });
  const std::string search = "corvctl catalog search [OPTIONS] <QUERY>";
  const std::string show = "corvctl catalog show [OPTIONS] <KIND> <PLUGIN>";
  // Kind values are matched case-sensitively: "Vector" is rejected with the suggestion "vector",
  // while "inputs.cpu" given in the <KIND> position gets no suggestion. The missing --version
  // value error ends with the more-information line and has no usage line.
  check_errors({
      {words("catalog search --kind vector"), 2, missing_error({"<QUERY>"}, search)},
      {words("catalog search cpu --kind Vector"), 2,
       possible_values_error("Vector", "--kind <KIND>", kAgentKinds, "vector")},
      {words("catalog search cpu --kind vector --kind telegraf"), 2, repeated_error("--kind <KIND>", search)},
      {words("catalog search cpu --version"), 2,
       "error: a value is required for '--version <VERSION>' but none was supplied\n" + kMoreInfo},
      {words("catalog show inputs.cpu"), 2, possible_values_error("inputs.cpu", "<KIND>", kAgentKinds)},
      {words("catalog show vector"), 2, missing_error({"<PLUGIN>"}, show)},
  });
}

}  // namespace grammar_tools_test
}  // namespace cv::commands
