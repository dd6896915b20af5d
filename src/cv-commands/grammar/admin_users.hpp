// Arguments of `user`, `team` (with `team member`) and `role-binding`.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

namespace user_cmd {
// The defaulted == lets tests compare a parsed command with an expected one, member by member.
struct List {
  bool operator==(const List&) const = default;
};
struct Add {
  std::string username;
  bool operator==(const Add&) const = default;
};
struct Disable {
  std::string user;
  bool operator==(const Disable&) const = default;
};
struct Enable {
  std::string user;
  bool operator==(const Enable&) const = default;
};
}  // namespace user_cmd

// Deriving from std::variant and inheriting its constructors gives a distinct named type that
// converts from any alternative, as in UserCommand(Add{"alice"}).
struct UserCommand : std::variant<user_cmd::List, user_cmd::Add, user_cmd::Disable, user_cmd::Enable> {
  using variant::variant;
};

namespace team_member_cmd {
struct Add {
  std::string team;
  std::string user;
  bool operator==(const Add&) const = default;
};
struct Remove {
  std::string team;
  std::string user;
  bool operator==(const Remove&) const = default;
};
}  // namespace team_member_cmd

struct TeamMemberCommand : std::variant<team_member_cmd::Add, team_member_cmd::Remove> {
  using variant::variant;
};

namespace team_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  std::string team;
  bool operator==(const Show&) const = default;
};
struct Create {
  std::string slug;
  // nullopt when --display-name is not given; the same holds for external_id.
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
  bool operator==(const Create&) const = default;
};
struct Update {
  std::string team;
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
  bool operator==(const Update&) const = default;
};
struct Delete {
  std::string team;
  bool operator==(const Delete&) const = default;
};
// Wraps the nested `team member` command so TeamCommand holds it as a single alternative.
struct Member {
  TeamMemberCommand command;
  bool operator==(const Member&) const = default;
};
}  // namespace team_cmd

struct TeamCommand : std::variant<team_cmd::List, team_cmd::Show, team_cmd::Create, team_cmd::Update,
                                  team_cmd::Delete, team_cmd::Member> {
  using variant::variant;
};

namespace role_binding_cmd {
struct List {
  bool due = false;
  bool operator==(const List&) const = default;
};
// After a successful parse, exactly one of user and team is set, and at most one of tenant, owner
// and selector.
struct Create {
  std::optional<std::string> user;
  std::optional<std::string> team;
  // The grammar puts no .required() on --role, yet the tests expect create without --role to fail
  // with a missing-argument error.
  std::string role;
  bool tenant = false;
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  // expires and review_due hold the text as given; no timestamp check happens at parse time.
  std::optional<std::string> expires;
  std::optional<std::string> review_due;
  bool operator==(const Create&) const = default;
};
struct Review {
  std::string id;
  // nullopt means no further review, per the option's help.
  std::optional<std::string> next;
  std::optional<std::string> expires;
  // Set by --no-expiry, which the grammar refuses together with --expires.
  bool no_expiry = false;
  bool operator==(const Review&) const = default;
};
struct Delete {
  std::string id;
  bool operator==(const Delete&) const = default;
};
}  // namespace role_binding_cmd

struct RoleBindingCommand : std::variant<role_binding_cmd::List, role_binding_cmd::Create, role_binding_cmd::Review,
                                         role_binding_cmd::Delete> {
  using variant::variant;
};

void declare_user_command(cli::Command& cmd);
cli::ReadResult<UserCommand> read_user_command(const cli::ArgMatches& m);
void declare_team_command(cli::Command& cmd);
cli::ReadResult<TeamCommand> read_team_command(const cli::ArgMatches& m);
void declare_role_binding_command(cli::Command& cmd);
cli::ReadResult<RoleBindingCommand> read_role_binding_command(const cli::ArgMatches& m);

}  // namespace cv::commands
