/*
 * Builds the command-line grammar of user, team (with its nested member level) and role-binding,
 * and turns parsed matches back into the command variants. Each builder keeps its records and
 * subcommand table in function-local statics, so a table is built once, on the first call. The
 * same object then serves both halves. declare_* installs the subcommands on a cli::Command before
 * parsing. read_* maps the resulting ArgMatches to the alternative named by the chosen subcommand.
 * Because one object does both, the names declared are the names read.
 */
#include "cv-commands/grammar/admin_users.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// Positionals are filled in binding order, so `user add alice` sets Add::username to "alice". A
// second word has no binding and is refused, as the tests expect for `user add alice bob`.
const cli::Subcommands<UserCommand>& user_subcommands() {
  using namespace user_cmd;
  using E = UserCommand;
  static const cli::Record<Add> add("Add", {bind(&Add::username, Arg::positional("username"))});
  static const cli::Record<Disable> disable("Disable", {bind(&Disable::user, Arg::positional("user"))});
  static const cli::Record<Enable> enable("Enable", {bind(&Enable::user, Arg::positional("user"))});
  // list takes no arguments, so it is a unit alternative; the other three are records. The text
  // after each name is the help line of that subcommand.
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Tenant members"),
      cli::record_variant<E>("add", "Add a local user as a member", add),
      cli::record_variant<E>("disable", "Disable a member", disable),
      cli::record_variant<E>("enable", "Enable a member", enable),
  });
  return s;
}

const cli::Subcommands<TeamMemberCommand>& team_member_subcommands() {
  using namespace team_member_cmd;
  using E = TeamMemberCommand;
  // team and user are both positionals, taken in binding order: `team member add ops alice` gives
  // team "ops" and user "alice". Swapping the two bind lines would swap what the words mean.
  static const cli::Record<Add> add("Add", {
                                               bind(&Add::team, Arg::positional("team")),
                                               bind(&Add::user, Arg::positional("user")),
                                           });
  static const cli::Record<Remove> remove("Remove", {
                                                        bind(&Remove::team, Arg::positional("team")),
                                                        bind(&Remove::user, Arg::positional("user")),
                                                    });
  static const cli::Subcommands<E> s({
      cli::record_variant<E>("add", "Add a member", add),
      cli::record_variant<E>("remove", "Remove a member", remove),
  });
  return s;
}

const cli::Subcommands<TeamCommand>& team_subcommands() {
  using namespace team_cmd;
  using E = TeamCommand;
  static const cli::Record<Show> show("Show", {bind(&Show::team, Arg::positional("team"))});
  // Option ids are written with underscores but appear hyphenated on the command line, as
  // `--display-name` and `--external-id` in the tests. Options bound to std::optional stay nullopt
  // when not given.
  static const cli::Record<Create> create("Create", {
                                                        bind(&Create::slug, Arg::positional("slug")),
                                                        bind(&Create::display_name, Arg::option("display_name")),
                                                        bind(&Create::external_id, Arg::option("external_id")),
                                                    });
  // Update names an existing team positionally, so `team update ops` alone carries no changes.
  // Giving one option twice is refused rather than overwritten.
  static const cli::Record<Update> update("Update", {
                                                        bind(&Update::team, Arg::positional("team")),
                                                        bind(&Update::display_name, Arg::option("display_name")),
                                                        bind(&Update::external_id, Arg::option("external_id")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::team, Arg::positional("team"))});
  // member declares its own subcommand level from team_member_subcommands() and stores the chosen
  // command in Member::command. With no word after `member`, parsing fails with exit code 2 and
  // prints that level's help, per the tests.
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Teams"),
      cli::record_variant<E>("show", "A team with its members", show),
      cli::record_variant<E>("create", "Create a team", create),
      cli::record_variant<E>("update", "Update a team", update),
      cli::record_variant<E>("delete", "Delete a team", del),
      cli::nested<E, Member>("member", "Team members", &Member::command, team_member_subcommands()),
  });
  return s;
}

const cli::Subcommands<RoleBindingCommand>& role_binding_subcommands() {
  using namespace role_binding_cmd;
  using E = RoleBindingCommand;
  // --due is a plain flag; List::due stays false without it.
  static const cli::Record<List> list("List",
                                      {bind(&List::due, Arg::flag("due").help("Only bindings to review: due or expired"))});
  // The subject: both options are required and they exclude each other, so
  // exactly one of them is given. The scope: at most one of three.
  static const cli::Record<Create> create(
      "Create",
      {
          bind(&Create::user, Arg::option("user").required()),
          bind(&Create::team, Arg::option("team").required()),
          bind(&Create::role, Arg::option("role")),
          bind(&Create::tenant, Arg::flag("tenant")),
          bind(&Create::owner, Arg::option("owner")),
          bind(&Create::selector, Arg::option("selector")),
          bind(&Create::expires, Arg::option("expires").help("Expiry (RFC 3339)")),
          bind(&Create::review_due, Arg::option("review_due").help("When the binding is due for review (RFC 3339)")),
          cli::setting<Create>([](cli::Command& c) {
            // multiple=false makes user and team exclude each other. The group itself demands
            // nothing (required=false); the presence check sits on the options' own .required().
            c.group(cli::ArgGroup{"subject", {"user", "team"}, /*multiple=*/false, /*required=*/false});
            // No scope at all is accepted, leaving tenant false and owner and selector nullopt.
            // Two scopes, such as --tenant with --owner, give a conflict error.
            c.group(cli::ArgGroup{"scope", {"tenant", "owner", "selector"}, /*multiple=*/false, /*required=*/false});
          }),
      });
  // --expires conflicts with --no-expiry, so a review sets a new expiry, removes it, or leaves it
  // alone when neither is given. Timestamps are kept as text without a check; the tests accept
  // `--expires not-a-time` on create.
  static const cli::Record<Review> review(
      "Review", {
                    bind(&Review::id, Arg::positional("id")),
                    bind(&Review::next, Arg::option("next").help("The next review (RFC 3339); without it, no further review")),
                    bind(&Review::expires, Arg::option("expires").conflicts_with("no_expiry").help("A new expiry (RFC 3339)")),
                    bind(&Review::no_expiry, Arg::flag("no_expiry").help("Remove the expiry")),
                });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::record_variant<E>("list", "Role bindings", list),
      cli::record_variant<E>("create", "Bind a role", create),
      cli::record_variant<E>("review", "Record a review of a role binding", review),
      cli::record_variant<E>("delete", "Delete a role binding", del),
  });
  return s;
}

}  // namespace

// Each declare function must run on the Command before parsing, and its read counterpart takes the
// matches that parsing returns.
void declare_user_command(cli::Command& cmd) { user_subcommands().declare(cmd); }
cli::ReadResult<UserCommand> read_user_command(const cli::ArgMatches& m) { return user_subcommands().read(m); }
void declare_team_command(cli::Command& cmd) { team_subcommands().declare(cmd); }
cli::ReadResult<TeamCommand> read_team_command(const cli::ArgMatches& m) { return team_subcommands().read(m); }
void declare_role_binding_command(cli::Command& cmd) { role_binding_subcommands().declare(cmd); }
cli::ReadResult<RoleBindingCommand> read_role_binding_command(const cli::ArgMatches& m) {
  return role_binding_subcommands().read(m);
}

}  // namespace cv::commands
