/*
 * Checks the secret, targets, inventory and usage grammars using whole command lines. Each
 * accepted line must read back as exactly the given record. These records are built from the
 * alternatives in the secret_cmd, targets_cmd, inventory_cmd and usage_cmd namespaces, with brace
 * order as member order. Each refused line must exit with status 2 and the exact message. Integer
 * bounds are pinned at both ends, so a change to a number's type shows up here.
 */
#include "cv-commands/grammar/fleet.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_fleet_test {

using namespace cv::testing;

TEST(SecretGrammar, CommandLinesGiveTheirRecords) {
  using namespace secret_cmd;
  // An absent --owner reads as nullopt and an absent --unset flag as false. Versions accept 0 and
  // 9223372036854775807, the largest signed 64-bit value. A version of -1 reaches the positional
  // only after "--", because a leading '-' would otherwise be read as an option, and it is then
  // accepted.
  check_records({
      {words("secret list"), SecretCommand(List{std::nullopt, false})},
      {words("secret list --owner ops --unset"), SecretCommand(List{"ops", true})},
      {words("secret show db-password"), SecretCommand(Show{"db-password"})},
      {words("secret set db-password"), SecretCommand(Set{"db-password", std::nullopt, std::nullopt, std::nullopt})},
      {words("secret set db-password --from-file v.txt -m rotated --change-set 42"),
       SecretCommand(Set{"db-password", "v.txt", "rotated", "42"})},
      {words("secret set db-password --message rotated"),
       SecretCommand(Set{"db-password", std::nullopt, "rotated", std::nullopt})},
      {words("secret disable db-password 3"), SecretCommand(Disable{"db-password", 3})},
      {words("secret disable db-password 0"), SecretCommand(Disable{"db-password", 0})},
      {words("secret disable db-password 9223372036854775807"),
       SecretCommand(Disable{"db-password", 9223372036854775807})},
      {words("secret disable db-password -- -1"), SecretCommand(Disable{"db-password", -1})},
      {words("secret deliveries db-password"), SecretCommand(Deliveries{"db-password"})},
  });
}

TEST(SecretGrammar, RefusedCommandLines) {
  const std::string set = "corvctl secret set [OPTIONS] <NAME>";
  const std::string disable = "corvctl secret disable [OPTIONS] <NAME> <VERSION>";
  // 9223372036854775808, one past the 64-bit maximum, is too large, and a decimal or a word is
  // refused as an invalid digit. --unset is a flag, so --unset=yes is refused. An unknown
  // subcommand such as rotate is reported against the secret usage line.
  check_errors({
      {words("secret show"), 2, missing_error({"<NAME>"}, "corvctl secret show [OPTIONS] <NAME>")},
      // -m and --message are one option.
      {words("secret set n -m a --message b"), 2, repeated_error("--message <MESSAGE>", set)},
      {words("secret disable db-password"), 2, missing_error({"<VERSION>"}, disable)},
      {words("secret disable db-password 9223372036854775808"), 2,
       value_error("9223372036854775808", "<VERSION>", "number too large to fit in target type")},
      {words("secret disable db-password 3.5"), 2, value_error("3.5", "<VERSION>", "invalid digit found in string")},
      {words("secret disable db-password abc"), 2, value_error("abc", "<VERSION>", "invalid digit found in string")},
      {words("secret deliveries a b"), 2, unexpected_error("b", "corvctl secret deliveries [OPTIONS] <NAME>")},
      {words("secret list --unset=yes"), 2,
       "error: unexpected value 'yes' for '--unset' found; no more were expected\n\n"
       "Usage: corvctl secret list [OPTIONS]\n" +
           kMoreInfo},
      {words("secret rotate x"), 2, unrecognized_subcommand_error("rotate", "corvctl secret [OPTIONS] <COMMAND>")},
  });
}

TEST(TargetsGrammar, CommandLinesGiveTheirRecords) {
  using namespace targets_cmd;
  // --version reads as a signed 32-bit number: 0, 2147483647 and -2147483648 are all accepted. The
  // last uses the '=' form so that its '-' is not taken for an option. --against in diff is
  // optional, and --dry-run may come before the positionals.
  check_records({
      {words("targets list"), TargetsCommand(List{})},
      {words("targets show dc-hosts"), TargetsCommand(Show{"dc-hosts", std::nullopt, std::nullopt})},
      // --version is an ordinary option here and --q a long option of one letter.
      {words("targets show dc-hosts --version 4 --q 10.0.3"), TargetsCommand(Show{"dc-hosts", 4, "10.0.3"})},
      {words("targets show dc-hosts --version 0"), TargetsCommand(Show{"dc-hosts", 0, std::nullopt})},
      {words("targets show dc-hosts --version 2147483647"),
       TargetsCommand(Show{"dc-hosts", 2147483647, std::nullopt})},
      {words("targets show dc-hosts --version=-2147483648"),
       TargetsCommand(Show{"dc-hosts", -2147483648, std::nullopt})},
      {words("targets versions dc-hosts"), TargetsCommand(Versions{"dc-hosts"})},
      {words("targets diff dc-hosts 5"), TargetsCommand(Diff{"dc-hosts", 5, std::nullopt})},
      {words("targets diff dc-hosts 5 --against 7"), TargetsCommand(Diff{"dc-hosts", 5, 7})},
      {words("targets runs dc-hosts"), TargetsCommand(Runs{"dc-hosts"})},
      {words("targets push dc-hosts targets.txt"), TargetsCommand(Push{"dc-hosts", "targets.txt", false})},
      {words("targets push --dry-run dc-hosts targets.csv"), TargetsCommand(Push{"dc-hosts", "targets.csv", true})},
  });
}

TEST(TargetsGrammar, RefusedCommandLines) {
  const std::string show = "corvctl targets show [OPTIONS] <NAME>";
  // Only the long --q exists, so the short -q is an unexpected argument. 2147483648, one past the
  // 32-bit maximum, fails with the accepted range printed, and "4.0" or "latest" are refused as
  // invalid digits.
  check_errors({
      {words("targets list dc-hosts"), 2, unexpected_error("dc-hosts", "corvctl targets list [OPTIONS]")},
      {words("targets show dc-hosts -q x"), 2,
       "error: unexpected argument '-q' found\n\n  tip: to pass '-q' as a value, use '-- -q'\n\nUsage: " + show + "\n" +
           kMoreInfo},
      {words("targets show dc-hosts --version 2147483648"), 2,
       value_error("2147483648", "--version <VERSION>", "2147483648 is not in -2147483648..=2147483647")},
      {words("targets show dc-hosts --version 4.0"), 2,
       value_error("4.0", "--version <VERSION>", "invalid digit found in string")},
      {words("targets show dc-hosts --version latest"), 2,
       value_error("latest", "--version <VERSION>", "invalid digit found in string")},
      {words("targets diff dc-hosts"), 2, missing_error({"<VERSION>"}, "corvctl targets diff [OPTIONS] <NAME> <VERSION>")},
      {words("targets versions"), 2, missing_error({"<NAME>"}, "corvctl targets versions [OPTIONS] <NAME>")},
      {words("targets runs a b"), 2, unexpected_error("b", "corvctl targets runs [OPTIONS] <NAME>")},
      {words("targets push dc-hosts"), 2, missing_error({"<FILE>"}, "corvctl targets push [OPTIONS] <NAME> <FILE>")},
      {words("targets delete dc-hosts"), 2,
       unrecognized_subcommand_error("delete", "corvctl targets [OPTIONS] <COMMAND>")},
  });
}

TEST(InventoryGrammar, CommandLinesGiveTheirRecords) {
  using namespace inventory_cmd;
  // --dry-run is read the same before or after the positionals and defaults to false. --missing
  // belongs to records and defaults to false there.
  check_records({
      {words("inventory push cmdb hosts.xlsx"), InventoryCommand(Push{"cmdb", "hosts.xlsx", false})},
      {words("inventory push cmdb hosts.csv --dry-run"), InventoryCommand(Push{"cmdb", "hosts.csv", true})},
      {words("inventory push --dry-run cmdb hosts.csv"), InventoryCommand(Push{"cmdb", "hosts.csv", true})},
      {words("inventory records cmdb"), InventoryCommand(Records{"cmdb", false})},
      {words("inventory records cmdb --missing"), InventoryCommand(Records{"cmdb", true})},
  });
}

TEST(InventoryGrammar, RefusedCommandLines) {
  const std::string push = "corvctl inventory push [OPTIONS] <CONNECTION> <FILE>";
  // --missing given to push is an unexpected argument, because only records declares it. A second
  // file is refused, since push takes exactly two positionals.
  check_errors({
      {words("inventory push cmdb"), 2, missing_error({"<FILE>"}, push)},
      {words("inventory push cmdb a.csv b.csv"), 2, unexpected_error("b.csv", push)},
      {words("inventory push cmdb a.csv --missing"), 2,
       "error: unexpected argument '--missing' found\n\n  tip: to pass '--missing' as a value, use '-- --missing'\n\n"
       "Usage: " + push + "\n" + kMoreInfo},
      {words("inventory records"), 2, missing_error({"<CONNECTION>"}, "corvctl inventory records [OPTIONS] <CONNECTION>")},
      {words("inventory list"), 2, unrecognized_subcommand_error("list", "corvctl inventory [OPTIONS] <COMMAND>")},
  });
}

TEST(UsageGrammar, CommandLines) {
  using namespace usage_cmd;
  // A host is any word, whether a name or an identifier such as "3f1c-agent-id", and it is kept as
  // typed.
  check_records({
      {words("usage list"), UsageCommand(List{})},
      {words("usage show web-01"), UsageCommand(Show{"web-01"})},
      {words("usage show 3f1c-agent-id"), UsageCommand(Show{"3f1c-agent-id"})},
  });
  // show takes exactly one host, and list takes none.
  check_errors({
      {words("usage show"), 2, missing_error({"<HOST>"}, "corvctl usage show [OPTIONS] <HOST>")},
      {words("usage show a b"), 2, unexpected_error("b", "corvctl usage show [OPTIONS] <HOST>")},
      {words("usage list a"), 2, unexpected_error("a", "corvctl usage list [OPTIONS]")},
  });
}

}  // namespace grammar_fleet_test
}  // namespace cv::commands
