#include "cv-commands/grammar/changeset.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_changeset_test {

using cv::testing::words;
using namespace changeset_cmd;

TEST(ChangesetGrammar, CommandLinesGiveTheirRecords) {
  cv::testing::check_records({
      {words("changeset submit -m fix --ref CHG-1"), ChangesetCommand(Submit{"fix", "CHG-1"})},
      {words("changeset submit --message fix"), ChangesetCommand(Submit{"fix", std::nullopt})},
      {{"changeset", "submit", "-m", ""}, ChangesetCommand(Submit{"", std::nullopt})},
      {words("changeset submit -mfix"), ChangesetCommand(Submit{"fix", std::nullopt})},
      {words("changeset validate"), ChangesetCommand(Validate{std::nullopt})},
      {words("changeset validate 7"), ChangesetCommand(Validate{"7"})},
      {words("changeset revert 12 -m undo"), ChangesetCommand(Revert{12, "undo", std::nullopt})},
      {words("changeset revert 9223372036854775807 -m x --ref R"),
       ChangesetCommand(Revert{9223372036854775807, "x", "R"})},
      {words("changeset revert -m undo -- -3"), ChangesetCommand(Revert{-3, "undo", std::nullopt})},
      {words("changeset list"), ChangesetCommand(List{std::nullopt, false, false})},
      {words("changeset list --state open --mine --needs-review"), ChangesetCommand(List{"open", true, true})},
      {words("changeset show"), ChangesetCommand(Show{std::nullopt})},
      {words("changeset review 7 approve"), ChangesetCommand(Review{"7", ReviewDecision::Approve, std::nullopt, {}})},
      {words("changeset review 7 comment -m looks-good"),
       ChangesetCommand(Review{"7", ReviewDecision::Comment, "looks-good", {}})},
      {words("changeset review 7 reject --as ops sre"),
       ChangesetCommand(Review{"7", ReviewDecision::Reject, std::nullopt, {"ops", "sre"}})},
      {words("changeset review 7 approve --as ops --as sre"),
       ChangesetCommand(Review{"7", ReviewDecision::Approve, std::nullopt, {"ops", "sre"}})},
      {words("changeset review 7 approve --as ops sre -m ok"),
       ChangesetCommand(Review{"7", ReviewDecision::Approve, "ok", {"ops", "sre"}})},
      {words("changeset merge 7 --rollout"), ChangesetCommand(Merge{"7", true})},
      {words("changeset merge --rollout"), ChangesetCommand(Merge{std::nullopt, true})},
      {words("changeset close"), ChangesetCommand(Close{std::nullopt})},
      {words("changeset close 7 --no-wait"), ChangesetCommand(Close{"7"})},
  });
}

TEST(ChangesetGrammar, RefusedCommandLines) {
  const std::string more = "\nFor more information, try '--help'.\n";
  cv::testing::check_errors({
      {words("changeset -o json"), 2,
       "error: a subcommand is required but one was not provided\n"
       "  [subcommands: submit, validate, revert, list, show, review, merge, close, help]\n\n"
       "Usage: corvctl changeset [OPTIONS] <COMMAND>\n" +
           more},
      {words("changeset submit"), 2,
       "error: the following required arguments were not provided:\n  --message <MESSAGE>\n\n"
       "Usage: corvctl changeset submit [OPTIONS] --message <MESSAGE>\n" +
           more},
      {words("changeset submit -m x --external-ref y"), 2,
       "error: unexpected argument '--external-ref' found\n\n"
       "Usage: corvctl changeset submit [OPTIONS] --message <MESSAGE>\n" +
           more},
      {words("changeset revert 1.5 -m x"), 2,
       "error: invalid value '1.5' for '<REV>': invalid digit found in string\n" + more},
      {words("changeset revert 9223372036854775808 -m x"), 2,
       "error: invalid value '9223372036854775808' for '<REV>': number too large to fit in target type\n" + more},
      {words("changeset revert -3 -m x"), 2,
       "error: unexpected argument '-3' found\n\n  tip: to pass '-3' as a value, use '-- -3'\n\n"
       "Usage: corvctl changeset revert [OPTIONS] --message <MESSAGE> <REV>\n" +
           more},
      {words("changeset review 7 Approve"), 2,
       "error: invalid value 'Approve' for '<DECISION>'\n  [possible values: approve, reject, comment]\n\n"
       "  tip: a similar value exists: 'approve'\n" +
           more},
      {words("changeset review approve"), 2,
       "error: the following required arguments were not provided:\n  <DECISION>\n\n"
       "Usage: corvctl changeset review [OPTIONS] <CS> <DECISION>\n" +
           more},
      {words("changeset review --as ops 7 approve"), 2,
       "error: the following required arguments were not provided:\n  <CS>\n  <DECISION>\n\n"
       "Usage: corvctl changeset review [OPTIONS] <CS> <DECISION>\n" +
           more},
      {words("changeset review 7 approve --as"), 2,
       "error: a value is required for '--as <ACTING_AS>...' but none was supplied\n" + more},
      {words("changeset review 7 approve --as -m x"), 2,
       "error: a value is required for '--as <ACTING_AS>...' but none was supplied\n" + more},
      {words("changeset list --mine=yes"), 2,
       "error: unexpected value 'yes' for '--mine' found; no more were expected\n\n"
       "Usage: corvctl changeset list [OPTIONS]\n" +
           more},
      {words("changeset list --mine --mine"), 2,
       "error: the argument '--mine' cannot be used multiple times\n\nUsage: corvctl changeset list [OPTIONS]\n" +
           more},
      {words("changeset submit -m a -m b"), 2,
       "error: the argument '--message <MESSAGE>' cannot be used multiple times\n\n"
       "Usage: corvctl changeset submit [OPTIONS] --message <MESSAGE>\n" +
           more},
      {words("changeset frob"), 2,
       "error: unrecognized subcommand 'frob'\n\nUsage: corvctl changeset [OPTIONS] <COMMAND>\n" + more},
  });
}

TEST(ChangesetGrammar, AloneItPrintsItsHelpAsAnError) {
  auto alone = cv::testing::parse_words(words("changeset"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("Change sets\n\nUsage: corvctl changeset [OPTIONS] <COMMAND>\n"));
  auto asked = cv::testing::parse_words(words("changeset --help"));
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error().exit_code(), 0);
  EXPECT_EQ(asked.error().text, alone.error().text);
}

}  // namespace grammar_changeset_test
}  // namespace cv::commands
