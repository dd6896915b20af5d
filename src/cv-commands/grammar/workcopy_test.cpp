/*
 * Drives the working-copy commands through the whole parser. Accepted lines must give exactly the
 * expected record, refused ones their exact message and exit status, and the spec group its help
 * texts. check_records and check_errors compare each case in full.
 */
#include "cv-commands/grammar/workcopy.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_workcopy_test {

using cv::testing::words;

TEST(WorkcopyGrammar, CommandLinesGiveTheirRecords) {
  // A lone positional after 'spec pull' fills DIR, so '12' is a directory and not a revision.
  // Flags and positionals may interleave, as 'diff x --stat y' shows. A negative limit or revision
  // is taken in '--name=value' form. An empty word is a valid log path.
  cv::testing::check_records({
      {words("spec pull"), SpecCommand(spec_cmd::Pull{{std::nullopt, std::nullopt}})},
      {words("spec pull 12"), SpecCommand(spec_cmd::Pull{{"12", std::nullopt}})},
      {words("spec pull --revision 12 out"), SpecCommand(spec_cmd::Pull{{"out", 12}})},
      {words("spec pull --revision 9223372036854775807"),
       SpecCommand(spec_cmd::Pull{{std::nullopt, 9223372036854775807}})},
      {words("status"), StatusCommand{}},
      {words("rebase"), RebaseCommand{}},
      {words("diff"), DiffArgs{{}, false}},
      {words("diff x y --stat"), DiffArgs{{"x", "y"}, true}},
      {words("diff x --stat y"), DiffArgs{{"x", "y"}, true}},
      {words("log"), LogArgs{std::nullopt, 20}},
      {words("log layers/a.toml --limit 0"), LogArgs{"layers/a.toml", 0}},
      {words("log --limit=-5"), LogArgs{std::nullopt, -5}},
      {words("log --limit=+7"), LogArgs{std::nullopt, 7}},
      {{"log", ""}, LogArgs{"", 20}},
      {words("restore --revision 3 a.toml b.toml"), RestoreArgs{3, {"a.toml", "b.toml"}}},
      {words("restore a.toml --revision=-1"), RestoreArgs{-1, {"a.toml"}}},
  });
}

TEST(WorkcopyGrammar, RefusedCommandLines) {
  // The trailer that ends every refused line.
  const std::string more = "\nFor more information, try '--help'.\n";
  // '--limit -5' is refused because the value reads as an option, with a tip to pass it after
  // '--'. A second --limit is refused rather than overriding the first. An empty DIR counts as no
  // value, and a non-UTF-8 word fails before any argument is matched. The revision bounds are the
  // int64 limits, so one past either end fails as too large or too small.
  cv::testing::check_errors({
      {words("restore --revision 3"), 2,
       "error: the following required arguments were not provided:\n  <PATHS>...\n\n"
       "Usage: corvctl restore [OPTIONS] --revision <REVISION> <PATHS>...\n" +
           more},
      {words("restore a.toml"), 2,
       "error: the following required arguments were not provided:\n  --revision <REVISION>\n\n"
       "Usage: corvctl restore [OPTIONS] --revision <REVISION> <PATHS>...\n" +
           more},
      {words("log --limit abc"), 2, "error: invalid value 'abc' for '--limit <LIMIT>': invalid digit found in string\n" + more},
      {words("log --limit="), 2,
       "error: invalid value '' for '--limit <LIMIT>': cannot parse integer from empty string\n" + more},
      {words("log --limit=-"), 2, "error: invalid value '-' for '--limit <LIMIT>': invalid digit found in string\n" + more},
      {words("log --limit -5"), 2,
       "error: unexpected argument '-5' found\n\n  tip: to pass '-5' as a value, use '-- -5'\n\n"
       "Usage: corvctl log [OPTIONS] [PATH]\n" +
           more},
      {words("log --limit 5 --limit 6"), 2,
       "error: the argument '--limit <LIMIT>' cannot be used multiple times\n\nUsage: corvctl log [OPTIONS] [PATH]\n" +
           more},
      {words("spec pull --revision 9223372036854775808"), 2,
       "error: invalid value '9223372036854775808' for '--revision <REVISION>': number too large to fit in target "
       "type\n" +
           more},
      {words("spec pull --revision=-9223372036854775809"), 2,
       "error: invalid value '-9223372036854775809' for '--revision <REVISION>': number too small to fit in target "
       "type\n" +
           more},
      {{"spec", "pull", ""}, 2, "error: a value is required for '[DIR]' but none was supplied\n" + more},
      {{"diff", "\xff"}, 2,
       "error: invalid UTF-8 was detected in one or more arguments\n\nUsage: corvctl diff [OPTIONS] [PATHS]...\n" +
           more},
      {words("status --stat"), 2,
       "error: unexpected argument '--stat' found\n\nUsage: corvctl status [OPTIONS]\n" + more},
      {words("rebase x"), 2, "error: unexpected argument 'x' found\n\nUsage: corvctl rebase [OPTIONS]\n" + more},
      {words("spec -o json"), 2,
       "error: a subcommand is required but one was not provided\n  [subcommands: pull, help]\n\n"
       "Usage: corvctl spec [OPTIONS] <COMMAND>\n" +
           more},
  });
}

// 'spec' alone prints the group's help as an error with status 2.
TEST(WorkcopyGrammar, SpecHelpAloneAndAsked) {
  auto alone = cv::testing::parse_words(words("spec"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("Spec trees\n\nUsage: corvctl spec [OPTIONS] <COMMAND>\n\nCommands:\n"
                                             "  pull  Write the spec tree of a revision into a directory (default: "
                                             "latest revision)\n  help  Print this message"));
  auto asked = cv::testing::parse_words(words("spec pull --help"));
  auto via_help = cv::testing::parse_words(words("spec help pull"));
  ASSERT_FALSE(asked);
  ASSERT_FALSE(via_help);
  // '--help' on pull and 'help pull' give the same text with status 0, a request rather than a
  // failure.
  EXPECT_EQ(asked.error().exit_code(), 0);
  EXPECT_EQ(asked.error().text, via_help.error().text);
  EXPECT_TRUE(asked.error().text.starts_with(
      "Write the spec tree of a revision into a directory (default: latest revision)\n\n"
      "Usage: corvctl spec pull [OPTIONS] [DIR]\n\nArguments:\n  [DIR]  Directory (default: the current directory)\n"));
}

}  // namespace grammar_workcopy_test
}  // namespace cv::commands
