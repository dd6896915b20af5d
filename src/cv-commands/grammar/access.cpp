/*
 * Builds the command-line grammar of the four access command families and exposes a declare and a
 * read function for each. Each family's grammar is a function-local static set of subcommands,
 * built on first use from records that bind struct fields to positional arguments, options or
 * flags. declare registers those subcommands on a cli::Command, and read turns the parsed matches
 * back into the family's variant. Both go through the same static object, so the declared grammar
 * and the reading of it come from one definition.
 */
#include "cv-commands/grammar/access.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// The statics are built on the first call and then shared by declare_service_account_command and
// read_service_account_command. Unit entries carry no arguments; record entries read into their
// bound struct.
const cli::Subcommands<ServiceAccountCommand>& service_account_subcommands() {
  using namespace service_account_cmd;
  using E = ServiceAccountCommand;
  static const cli::Record<Create> create("Create", {
                                                        bind(&Create::name, Arg::positional("name")),
                                                        bind(&Create::description, Arg::option("description")),
                                                        bind(&Create::owner, Arg::option("owner")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::account, Arg::positional("account"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Service accounts"),
      cli::record_variant<E>("create", "Create a service account", create),
      cli::record_variant<E>("delete", "Delete a service account", del),
  });
  return s;
}

const cli::Subcommands<TokenCommand>& token_subcommands() {
  using namespace token_cmd;
  using E = TokenCommand;
  // Option ids use underscores, and the tests show service_account spelled --service-account on
  // the command line. roles is repeatable under the singular --role: each occurrence adds one
  // entry, duplicates are kept and commas are not split.
  static const cli::Record<Create> create(
      "Create", {
                    bind(&Create::name, Arg::positional("name")),
                    bind(&Create::service_account,
                         Arg::option("service_account").help("Owner service account (default: yourself)")),
                    bind(&Create::roles, Arg::option("roles").long_name("role")),
                    bind(&Create::expires, Arg::option("expires").help("Expiry (RFC 3339)")),
                });
  static const cli::Record<Revoke> revoke("Revoke", {bind(&Revoke::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "API tokens"),
      cli::record_variant<E>("create", "Create a token; prints it once", create),
      cli::record_variant<E>("revoke", "Revoke a token", revoke),
  });
  return s;
}

const cli::Subcommands<McpGrantCommand>& mcp_grant_subcommands() {
  using namespace mcp_grant_cmd;
  using E = McpGrantCommand;
  static const cli::Record<Revoke> revoke("Revoke", {bind(&Revoke::grant, Arg::positional("grant"))});
  // MCP grants can only be listed or revoked; this set has no create entry.
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "MCP clients connected as a user: your own; an admin's: every user's"),
      cli::record_variant<E>("revoke", "Revoke an MCP client's grant: its tokens stop working", revoke),
  });
  return s;
}

const cli::Subcommands<EnrollmentTokenCommand>& enrollment_token_subcommands() {
  using namespace enrollment_token_cmd;
  using E = EnrollmentTokenCommand;
  // Besides the name, only --kind is required, and a missing --kind is a usage error. Labels
  // repeat like roles, requires_approval is a plain flag, and max_uses parses into a signed 64-bit
  // value.
  static const cli::Record<Create> create(
      "Create",
      {
          bind(&Create::name, Arg::positional("name")),
          bind(&Create::kind, Arg::option("kind")),
          bind(&Create::labels, Arg::option("labels").long_name("label").help("KEY=VALUE enrollment labels")),
          bind(&Create::host_kind, Arg::option("host_kind")),
          bind(&Create::owner, Arg::option("owner").help("Owner team of the hosts it enrolls")),
          bind(&Create::mode, Arg::option("mode").help(
                                  "enroll, class (Telegraf) or connector (Vector: enrolls a Kubernetes connector)")),
          bind(&Create::requires_approval, Arg::flag("requires_approval")),
          bind(&Create::max_uses, Arg::option("max_uses")),
          bind(&Create::expires, Arg::option("expires")),
      });
  static const cli::Record<Revoke> revoke("Revoke", {bind(&Revoke::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Enrollment tokens"),
      cli::record_variant<E>("create", "Create an enrollment token; prints it and install snippets once", create),
      cli::record_variant<E>("revoke", "Revoke an enrollment token", revoke),
  });
  return s;
}

}  // namespace

// These wrappers only forward to the static grammars above; the first call of either function in a
// pair builds its grammar.
void declare_service_account_command(cli::Command& cmd) { service_account_subcommands().declare(cmd); }
cli::ReadResult<ServiceAccountCommand> read_service_account_command(const cli::ArgMatches& m) {
  return service_account_subcommands().read(m);
}
void declare_token_command(cli::Command& cmd) { token_subcommands().declare(cmd); }
cli::ReadResult<TokenCommand> read_token_command(const cli::ArgMatches& m) { return token_subcommands().read(m); }
void declare_mcp_grant_command(cli::Command& cmd) { mcp_grant_subcommands().declare(cmd); }
cli::ReadResult<McpGrantCommand> read_mcp_grant_command(const cli::ArgMatches& m) {
  return mcp_grant_subcommands().read(m);
}
void declare_enrollment_token_command(cli::Command& cmd) { enrollment_token_subcommands().declare(cmd); }
cli::ReadResult<EnrollmentTokenCommand> read_enrollment_token_command(const cli::ArgMatches& m) {
  return enrollment_token_subcommands().read(m);
}

}  // namespace cv::commands
