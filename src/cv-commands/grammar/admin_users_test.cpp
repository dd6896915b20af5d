/*
 * Tests the user, team and role-binding grammars end to end, starting from command-line words.
 * check_records parses each word list and compares the result with an expected command through the
 * defaulted operator==. check_errors expects each bad line to fail with exit code 2 and a message
 * built from the usage line of the subcommand reached. Together they pin down the hyphenated
 * option spellings, the positional order and the group rules of the grammar.
 */
#include "cv-commands/grammar/admin_users.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_admin_users_test {

using namespace cv::testing;

TEST(UserGrammar, CommandLines) {
  using namespace user_cmd;
  check_records({
      {words("user list"), UserCommand(List{})},
      {words("user add alice"), UserCommand(Add{"alice"})},
      {words("user disable alice"), UserCommand(Disable{"alice"})},
      {words("user enable alice"), UserCommand(Enable{"alice"})},
  });
  // Extra words after a complete command are reported as unexpected, and a missing positional by
  // its upper-cased name. Each message carries the usage line of the subcommand reached.
  check_errors({
      {words("user list bob"), 2, unexpected_error("bob", "corvctl user list [OPTIONS]")},
      {words("user add"), 2, missing_error({"<USERNAME>"}, "corvctl user add [OPTIONS] <USERNAME>")},
      {words("user add alice bob"), 2, unexpected_error("bob", "corvctl user add [OPTIONS] <USERNAME>")},
      {words("user enable"), 2, missing_error({"<USER>"}, "corvctl user enable [OPTIONS] <USER>")},
  });
}

TEST(TeamGrammar, CommandLines) {
  using namespace team_cmd;
  // `--display-name Operations` and `--display-name=Ops` both set the option, covering the space
  // and the equals form.
  check_records({
      {words("team list"), TeamCommand(List{})},
      {words("team show ops"), TeamCommand(Show{"ops"})},
      {words("team create ops"), TeamCommand(Create{"ops", std::nullopt, std::nullopt})},
      {words("team create ops --display-name Operations --external-id 42"),
       TeamCommand(Create{"ops", "Operations", "42"})},
      {words("team update ops"), TeamCommand(Update{"ops", std::nullopt, std::nullopt})},
      {words("team update ops --display-name=Ops"), TeamCommand(Update{"ops", "Ops", std::nullopt})},
      {words("team delete ops"), TeamCommand(Delete{"ops"})},
      {words("team member add ops alice"), TeamCommand(Member{team_member_cmd::Add{"ops", "alice"}})},
      {words("team member remove ops alice"), TeamCommand(Member{team_member_cmd::Remove{"ops", "alice"}})},
  });
  // Giving --external-id twice is an error; the last value does not win.
  check_errors({
      {words("team list ops"), 2, unexpected_error("ops", "corvctl team list [OPTIONS]")},
      {words("team create --display-name Operations"), 2,
       missing_error({"<SLUG>"}, "corvctl team create [OPTIONS] <SLUG>")},
      {words("team update ops --external-id 7 --external-id 8"), 2,
       repeated_error("--external-id <EXTERNAL_ID>", "corvctl team update [OPTIONS] <TEAM>")},
      {words("team delete"), 2, missing_error({"<TEAM>"}, "corvctl team delete [OPTIONS] <TEAM>")},
      {words("team member add ops"), 2, missing_error({"<USER>"}, "corvctl team member add [OPTIONS] <TEAM> <USER>")},
      {words("team member remove ops alice bob"), 2,
       unexpected_error("bob", "corvctl team member remove [OPTIONS] <TEAM> <USER>")},
  });
  // A misspelled level name (`members`) fails with the unrecognized-subcommand message instead of
  // falling back to team.
  auto members = parse_words(words("team members add ops alice"));
  ASSERT_FALSE(members);
  EXPECT_EQ(members.error().exit_code(), 2);
  EXPECT_TRUE(members.error().text.starts_with("error: unrecognized subcommand 'members'\n")) << members.error().text;
  // Naming the nested level without its subcommand fails with exit code 2, and the output starts
  // with that level's help line and usage.
  auto alone = parse_words(words("team member"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("Team members\n\nUsage: corvctl team member [OPTIONS] <COMMAND>\n"));
}

TEST(RoleBindingGrammar, CommandLines) {
  using namespace role_binding_cmd;
  // Builds expected Create values from a default whose role is "viewer". Each case states only the
  // fields its command line sets, and every other field keeps its default (nullopt or false).
  auto create = [](auto&& fill) {
    Create c;
    c.role = "viewer";
    fill(c);
    return RoleBindingCommand(c);
  };
  check_records({
      {words("role-binding list"), RoleBindingCommand(List{false})},
      {words("role-binding list --due"), RoleBindingCommand(List{true})},
      {words("role-binding create --user alice --role viewer"), create([](Create& c) { c.user = "alice"; })},
      {words("role-binding create --team ops --role viewer --tenant --expires not-a-time --review-due x"),
       create([](Create& c) {
         c.team = "ops";
         c.tenant = true;
         // Neither this nor "x" is a valid timestamp; the grammar stores both unchecked.
         c.expires = "not-a-time";
         c.review_due = "x";
       })},
      {words("role-binding create --role viewer --user a --selector env=prod"), create([](Create& c) {
         c.user = "a";
         c.selector = "env=prod";
       })},
      {words("role-binding review rb-1"), RoleBindingCommand(Review{"rb-1", std::nullopt, std::nullopt, false})},
      {words("role-binding review rb-1 --no-expiry --next 2027-01-01T00:00:00Z"),
       RoleBindingCommand(Review{"rb-1", "2027-01-01T00:00:00Z", std::nullopt, true})},
      {words("role-binding delete rb-1"), RoleBindingCommand(Delete{"rb-1"})},
  });
  // The usage shows --user and --team as required even though only one may be given. The same text
  // ends every create error below.
  const std::string usage = "corvctl role-binding create [OPTIONS] --user <USER> --team <TEAM> --role <ROLE>";
  const std::string review = "corvctl role-binding review [OPTIONS] <ID>";
  // With neither subject, both missing options are named; with both, they are reported as a
  // conflict.
  check_errors({
      // Exactly one subject.
      {words("role-binding create --role viewer --tenant"), 2, missing_error({"--user <USER>", "--team <TEAM>"}, usage)},
      {words("role-binding create --user a --team b --role viewer"), 2,
       conflict_error("--user <USER>", "--team <TEAM>", usage)},
      // At most one scope.
      {words("role-binding create --user a --role viewer --tenant --owner ops"), 2,
       conflict_error("--tenant", "--owner <OWNER>", usage)},
      {words("role-binding create --user a --role viewer --owner ops --selector s"), 2,
       conflict_error("--owner <OWNER>", "--selector <SELECTOR>", usage)},
      {words("role-binding create --user a"), 2, missing_error({"--role <ROLE>"}, usage)},
      {words("role-binding review rb-1 --expires x --no-expiry"), 2,
       conflict_error("--expires <EXPIRES>", "--no-expiry", review)},
      {words("role-binding review"), 2, missing_error({"<ID>"}, review)},
      {words("role-binding delete"), 2, missing_error({"<ID>"}, "corvctl role-binding delete [OPTIONS] <ID>")},
  });
}

}  // namespace grammar_admin_users_test
}  // namespace cv::commands
