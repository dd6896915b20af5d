/*
 * Tests the login, context and commands grammar through the shared test helpers. It covers command
 * lines that parse to the expected records, and command lines refused with exit code 2 and their
 * exact error text. It also covers the help that `context` prints when it is given no subcommand
 * or is asked through its help subcommand.
 */
#include "cv-commands/grammar/login.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_login_test {

using cv::testing::words;

// An empty --server value is accepted and kept as the empty string. The global --no-wait after
// `context list` leaves the List record unchanged. The braced lists spell out arguments that are
// empty.
TEST(LoginGrammar, CommandLinesGiveTheirRecords) {
  cv::testing::check_records({
      {words("login --server https://acme.example --ca-cert certs.pem"),
       LoginArgs{"https://acme.example", std::nullopt, "certs.pem"}},
      {words("login --name prod --server https://x"), LoginArgs{"https://x", "prod", std::nullopt}},
      {{"login", "--server", ""}, LoginArgs{"", std::nullopt, std::nullopt}},
      {words("context list"), ContextCommand(context_cmd::List{})},
      {words("context list --no-wait"), ContextCommand(context_cmd::List{})},
      {words("context use prod"), ContextCommand(context_cmd::Use{"prod"})},
      {words("commands"), CommandsArgs{false, false}},
      {words("commands --assistant --json"), CommandsArgs{true, true}},
  });
}

// Each case expects exit code 2 and the full message, and `more` holds the trailing hint they all
// share. An empty --ca-cert= is refused even though login's empty --server is accepted. Missing
// values, invalid UTF-8, extra positionals, a missing subcommand and a repeated flag are refused
// as well.
TEST(LoginGrammar, RefusedCommandLines) {
  const std::string more = "\nFor more information, try '--help'.\n";
  cv::testing::check_errors({
      {words("login"), 2,
       "error: the following required arguments were not provided:\n  --server <SERVER>\n\n"
       "Usage: corvctl login [OPTIONS] --server <SERVER>\n" +
           more},
      {words("login --name prod"), 2,
       "error: the following required arguments were not provided:\n  --server <SERVER>\n\n"
       "Usage: corvctl login [OPTIONS] --server <SERVER>\n" +
           more},
      {{"login", "--server", "x", "--ca-cert="}, 2,
       "error: a value is required for '--ca-cert <FILE>' but none was supplied\n" + more},
      {{"login", "--server", "\xc3\x28"}, 2,
       "error: invalid UTF-8 was detected in one or more arguments\n\n"
       "Usage: corvctl login [OPTIONS] --server <SERVER>\n" +
           more},
      {words("context use"), 2,
       "error: the following required arguments were not provided:\n  <NAME>\n\n"
       "Usage: corvctl context use [OPTIONS] <NAME>\n" +
           more},
      {words("context use a b"), 2,
       "error: unexpected argument 'b' found\n\nUsage: corvctl context use [OPTIONS] <NAME>\n" + more},
      {words("context list x"), 2,
       "error: unexpected argument 'x' found\n\nUsage: corvctl context list [OPTIONS]\n" + more},
      {words("context --no-wait"), 2,
       "error: a subcommand is required but one was not provided\n  [subcommands: list, use, help]\n\n"
       "Usage: corvctl context [OPTIONS] <COMMAND>\n" +
           more},
      {words("commands --json --json"), 2,
       "error: the argument '--json' cannot be used multiple times\n\nUsage: corvctl commands [OPTIONS]\n" + more},
  });
}

// `context` with nothing after it prints its own help yet still exits 2. `context help use` prints
// the help of `use` and exits 0. Only the start of each text is compared.
TEST(LoginGrammar, ContextAloneAndItsHelpSubcommand) {
  auto alone = cv::testing::parse_words(words("context"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("List or switch contexts\n\nUsage: corvctl context [OPTIONS] <COMMAND>\n"));
  auto help_use = cv::testing::parse_words(words("context help use"));
  ASSERT_FALSE(help_use);
  EXPECT_EQ(help_use.error().exit_code(), 0);
  EXPECT_TRUE(help_use.error().text.starts_with("Make a context current\n\nUsage: corvctl context use [OPTIONS] <NAME>\n"));
}

}  // namespace grammar_login_test
}  // namespace cv::commands
