/*
 * Checks the access-command grammars end to end. Each record case parses a whole command line and
 * compares the resulting variant, and each error case checks the exit code and the full message.
 * The cases pin down how repeated options accumulate or are rejected, that commas inside a value
 * are not split, and how signed 64-bit limits and missing or extra arguments are reported, all
 * with exit code 2.
 */
#include "cv-commands/grammar/access.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_access_test {

using namespace cv::testing;
using K = AgentKind;

TEST(EnrollmentTokenGrammar, CommandLines) {
  using namespace enrollment_token_cmd;
  // Starts every create case from the one positional name, so each case only states the fields it
  // changes.
  auto create = [](auto&& fill) {
    Create c;
    c.name = "edge-hosts";
    fill(c);
    return EnrollmentTokenCommand(c);
  };
  check_records({
      {words("enrollment-token list"), EnrollmentTokenCommand(List{})},
      {words("enrollment-token create edge-hosts --kind telegraf"), create([](Create&) {})},
      {words("enrollment-token create edge-hosts --kind corvane-agent --label env=prod --label site=b --label a=1,b=2 "
             "--label bare --host-kind toaster --owner ops --mode anything --requires-approval --max-uses 0 "
             "--expires never"),
       create([](Create& c) {
         // Label values pass through untouched: the comma pair and the bare word each become one
         // entry, and --mode accepts any text.
         c.kind = K::CorvaneAgent;
         c.labels = {"env=prod", "site=b", "a=1,b=2", "bare"};
         c.host_kind = "toaster";
         c.owner = "ops";
         c.mode = "anything";
         c.requires_approval = true;
         c.max_uses = 0;
         c.expires = "never";
       })},
      {words("enrollment-token create edge-hosts --kind elastic-agent --max-uses=-5"), create([](Create& c) {
         c.kind = K::ElasticAgent;
         // Written as --max-uses=-5 on the command line; the negative value is stored as is.
         c.max_uses = -5;
       })},
      {words("enrollment-token create edge-hosts --kind vector --max-uses 9223372036854775807"), create([](Create& c) {
         c.kind = K::Vector;
         // The largest int64 value still fits; one more is rejected below with exit code 2.
         c.max_uses = 9223372036854775807;
       })},
      {words("enrollment-token revoke tok-1"), EnrollmentTokenCommand(Revoke{"tok-1"})},
  });
  // The usage line lists --kind among the required parts, and both missing_error and
  // repeated_error end with it.
  const std::string create_usage = "corvctl enrollment-token create [OPTIONS] --kind <KIND> <NAME>";
  // The errors cover a missing --kind, a kind outside kAgentKinds, overflow, a fraction, a
  // single-value option given twice and wrong positional counts.
  check_errors({
      {words("enrollment-token create edge-hosts"), 2, missing_error({"--kind <KIND>"}, create_usage)},
      {words("enrollment-token create n --kind fluentd"), 2, possible_values_error("fluentd", "--kind <KIND>", kAgentKinds)},
      {words("enrollment-token create n --kind vector --max-uses 9223372036854775808"), 2,
       value_error("9223372036854775808", "--max-uses <MAX_USES>", "number too large to fit in target type")},
      {words("enrollment-token create n --kind vector --max-uses 1.5"), 2,
       value_error("1.5", "--max-uses <MAX_USES>", "invalid digit found in string")},
      {words("enrollment-token create n --kind vector --owner a --owner b"), 2,
       repeated_error("--owner <OWNER>", create_usage)},
      {words("enrollment-token revoke"), 2, missing_error({"<ID>"}, "corvctl enrollment-token revoke [OPTIONS] <ID>")},
      {words("enrollment-token list x"), 2, unexpected_error("x", "corvctl enrollment-token list [OPTIONS]")},
  });
}

TEST(ServiceAccountGrammar, CommandLines) {
  using namespace service_account_cmd;
  // An empty --owner is kept as an empty string rather than nullopt, while omitted options stay
  // nullopt.
  check_records({
      {words("service-account list"), ServiceAccountCommand(List{})},
      {words("service-account create ci-bot"), ServiceAccountCommand(Create{"ci-bot", std::nullopt, std::nullopt})},
      {{"service-account", "create", "ci-bot", "--description", "builds things", "--owner", "platform"},
       ServiceAccountCommand(Create{"ci-bot", "builds things", "platform"})},
      {{"service-account", "create", "ci-bot", "--owner", ""}, ServiceAccountCommand(Create{"ci-bot", std::nullopt, ""})},
      {words("service-account delete ci-bot"), ServiceAccountCommand(Delete{"ci-bot"})},
  });
  check_errors({
      {words("service-account delete"), 2,
       missing_error({"<ACCOUNT>"}, "corvctl service-account delete [OPTIONS] <ACCOUNT>")},
      {words("service-account list x"), 2, unexpected_error("x", "corvctl service-account list [OPTIONS]")},
  });
}

TEST(TokenGrammar, CommandLines) {
  using namespace token_cmd;
  // Repeated --role values keep their order and duplicates, commas stay inside one value, and
  // --service-account may follow them.
  check_records({
      {words("token list"), TokenCommand(List{})},
      {words("token create deploy"), TokenCommand(Create{"deploy", std::nullopt, {}, std::nullopt})},
      {words("token create deploy --role viewer --role operator --role viewer --role a,b --expires soon "
             "--service-account ci"),
       TokenCommand(Create{"deploy", "ci", {"viewer", "operator", "viewer", "a,b"}, "soon"})},
      {words("token revoke tok-9"), TokenCommand(Revoke{"tok-9"})},
  });
  // --service-account is single-valued, so giving it twice fails with the usage line of token
  // create.
  check_errors({
      {words("token create d --service-account a --service-account b"), 2,
       repeated_error("--service-account <SERVICE_ACCOUNT>", "corvctl token create [OPTIONS] <NAME>")},
      {words("token revoke"), 2, missing_error({"<ID>"}, "corvctl token revoke [OPTIONS] <ID>")},
  });
}

TEST(McpGrantGrammar, CommandLines) {
  using namespace mcp_grant_cmd;
  check_records({
      {words("mcp-grant list"), McpGrantCommand(List{})},
      {words("mcp-grant revoke g-42"), McpGrantCommand(Revoke{"g-42"})},
  });
  const std::string revoke = "corvctl mcp-grant revoke [OPTIONS] <GRANT>";
  // revoke takes exactly one positional, so the b in `revoke a b` is reported as unexpected.
  check_errors({
      {words("mcp-grant revoke"), 2, missing_error({"<GRANT>"}, revoke)},
      {words("mcp-grant revoke a b"), 2, unexpected_error("b", revoke)},
      {words("mcp-grant list a"), 2, unexpected_error("a", "corvctl mcp-grant list [OPTIONS]")},
  });
}

}  // namespace grammar_access_test
}  // namespace cv::commands
