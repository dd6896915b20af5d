/*
 * Checks the hosts options and host subcommands using whole command lines. Accepted lines must
 * read as the expected record, and refused ones must exit with status 2 and the exact message.
 */
#include "cv-commands/grammar/hosts.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_hosts_test {

using namespace cv::testing;
using namespace host_cmd;

TEST(HostsGrammar, CommandLinesGiveTheirRecords) {
  // Option values are not checked while reading: "toaster" and "not(a-selector" are kept as typed.
  // -last_seen_at is taken both as a separate word and after '='.
  check_records({
      {words("hosts"), HostsArgs{}},
      {words("hosts --kind toaster --selector not(a-selector"), HostsArgs{"not(a-selector", "toaster", std::nullopt}},
      {words("hosts --sort -last_seen_at"), HostsArgs{std::nullopt, std::nullopt, "-last_seen_at"}},
      {words("hosts --sort=-last_seen_at"), HostsArgs{std::nullopt, std::nullopt, "-last_seen_at"}},
      {words("host show web-1"), HostCommand(Show{"web-1"})},
      {words("host label web-1 env=prod site=b tier-"), HostCommand(Label{"web-1", {"env=prod", "site=b", "tier-"}})},
      {words("host label web-1 a=1,b=2"), HostCommand(Label{"web-1", {"a=1,b=2"}})},
      {words("host forget web-1"), HostCommand(Forget{"web-1"})},
      {words("host owner --selector env=prod --team ops"), HostCommand(Owner{"env=prod", "ops", false})},
      {words("host owner --none --selector env=prod"), HostCommand(Owner{"env=prod", std::nullopt, true})},
  });
}

TEST(HostsGrammar, RefusedCommandLines) {
  // Usage line shared by the owner cases. --selector appears in it as required.
  const std::string owner = "corvctl host owner [OPTIONS] --selector <SELECTOR>";
  // With neither --team nor --none, the missing --team is reported. --none takes no value and may
  // appear only once. An unknown subcommand is reported against the host usage line.
  check_errors({
      {words("hosts web-1"), 2, unexpected_error("web-1", "corvctl hosts [OPTIONS]")},
      {words("host show"), 2, missing_error({"<HOST>"}, "corvctl host show [OPTIONS] <HOST>")},
      {words("host show a b"), 2, unexpected_error("b", "corvctl host show [OPTIONS] <HOST>")},
      {words("host label web-1"), 2, missing_error({"<LABELS>..."}, "corvctl host label [OPTIONS] <HOST> <LABELS>...")},
      // Exactly one of --team and --none.
      {words("host owner --selector s"), 2, missing_error({"--team <TEAM>"}, owner)},
      {words("host owner --selector s --team ops --none"), 2, conflict_error("--none", "--team <TEAM>", owner)},
      {words("host owner --team ops"), 2, missing_error({"--selector <SELECTOR>"}, owner)},
      {words("host owner --selector s --none=true"), 2,
       "error: unexpected value 'true' for '--none' found; no more were expected\n\nUsage: " + owner + "\n" + kMoreInfo},
      {words("host owner --selector s --none --none"), 2, repeated_error("--none", owner)},
      {words("host rename web-1"), 2, unrecognized_subcommand_error("rename", "corvctl host [OPTIONS] <COMMAND>")},
  });
}

}  // namespace grammar_hosts_test
}  // namespace cv::commands
