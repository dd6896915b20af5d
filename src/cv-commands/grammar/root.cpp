/*
 * Assembles the whole corvctl command line from the global options and one table that has a row
 * per top-level command. define_cli declares the globals on the root, then each row's command with
 * its about text; for subcommand groups it also adds the rule that a subcommand is required.
 * Reading goes the other way: read_cli reads the globals, then read_commands finds the row of the
 * chosen subcommand by name. It calls that row's read function, which builds the matching Commands
 * alternative in place. parse_cli joins cli::parse to this reading.
 */
#include "cv-commands/grammar/root.hpp"

#include <array>

#include "cv-commands/grammar/option_defaults.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// What a top-level command takes: no arguments, one record of arguments, or a group of
// subcommands. Only Subcommands changes how define_cli builds the command.
enum class Holds { Nothing, Record, Subcommands };

// One table row holds the command's name and about text, plus plain function pointers that declare
// its arguments and read them into Commands.
struct TopLevel {
  std::string_view name;
  std::string_view about;
  Holds holds;
  void (*declare)(cli::Command&);
  cli::ReadResult<Commands> (*read)(const cli::ArgMatches&);
};

// Adapts a command's own read function Read, which returns ReadResult<T>, to the table's common
// signature. An error from Read is passed on unchanged.
template <class T, cli::ReadResult<T> (*Read)(const cli::ArgMatches&)>
cli::ReadResult<Commands> as_commands(const cli::ArgMatches& m) {
  auto v = Read(m);
  if (!v) return std::unexpected(std::move(v).error());
  // Built in place: a temporary Commands would cost a move and a destructor
  // over all 47 alternatives in each of these functions.
  return cli::ReadResult<Commands>(std::in_place, std::in_place_type<T>, std::move(*v));
}

// Read function for commands without arguments. It ignores the matches and default-constructs
// alternative T, so it never fails.
template <class T>
cli::ReadResult<Commands> nothing(const cli::ArgMatches&) {
  return cli::ReadResult<Commands>(std::in_place, std::in_place_type<T>);
}

// Commands without arguments declare nothing beyond the globals.
void declare_nothing(cli::Command&) {}

// Declares the tenant group's only subcommand, `show`, by hand; read_tenant_command must use the
// same name to read it back.
void declare_tenant_command(cli::Command& cmd) { cmd.subcommand(cli::Command("show").about("Limits and usage")); }

// The three macros differ only in Holds and in where the declare and read functions come from;
// each expands to one TopLevel row.
#define CV_RECORD(name, about, T, declare, read) \
  TopLevel { name, about, Holds::Record, declare, as_commands<T, read> }
#define CV_SUBCOMMANDS(name, about, T, declare, read) \
  TopLevel { name, about, Holds::Subcommands, declare, as_commands<T, read> }
#define CV_NOTHING(name, about, T) \
  TopLevel { name, about, Holds::Nothing, declare_nothing, nothing<T> }

// The rows follow the alternatives of Commands, one for one.
const std::array<TopLevel, 47> kTopLevel{{
    CV_RECORD("login", "Store a context (server and API token) and make it current", LoginArgs, declare_login_args,
              read_login_args),
    CV_SUBCOMMANDS("context", "List or switch contexts", ContextCommand, declare_context_command, read_context_command),
    CV_RECORD("commands", "Print the command registry (names, arguments, effects)", CommandsArgs, declare_commands_args,
              read_commands_args),
    CV_SUBCOMMANDS("spec", "Spec trees", SpecCommand, declare_spec_command, read_spec_command),
    CV_NOTHING("status", "Changed files against the base; the change set and its state", StatusCommand),
    CV_RECORD("diff", "Diff of the overlay", DiffArgs, declare_diff_args, read_diff_args),
    CV_RECORD("log", "Revisions that changed a file, or the whole spec", LogArgs, declare_log_args, read_log_args),
    CV_RECORD("restore", "Write the files' content at revision N into the working copy", RestoreArgs,
              declare_restore_args, read_restore_args),
    CV_NOTHING("rebase", "Move the working copy to the latest revision, merging the overlay three-way", RebaseCommand),
    CV_RECORD("validate", "L0\u2013L2 diagnostics of the base plus the overlay", ValidateArgs, define_validate_args,
              read_validate_args),
    CV_RECORD("render", "Render the config of a host's agent", RenderArgs, define_render_args, read_render_args),
    CV_RECORD("explain", "Provenance of an instance or option", ExplainArgs, define_explain_args, read_explain_args),
    CV_RECORD("impact", "The impact set and the approval requirements that would apply", ImpactArgs,
              define_impact_args, read_impact_args),
    CV_SUBCOMMANDS("changeset", "Change sets", ChangesetCommand, declare_changeset_command, read_changeset_command),
    CV_RECORD("hosts", "Hosts with their labels; also the way to test a selector", HostsArgs, declare_hosts_args,
              read_hosts_args),
    CV_SUBCOMMANDS("host", "One host", HostCommand, declare_host_command, read_host_command),
    CV_RECORD("agents", "Agent instances", AgentsArgs, declare_agents_args, read_agents_args),
    CV_SUBCOMMANDS("agent", "One agent instance", AgentCommand, declare_agent_command, read_agent_command),
    CV_NOTHING("placements", "Placements with their picks and shortfall", PlacementsCommand),
    CV_SUBCOMMANDS("inventory", "Inventory records pushed to an inventory connection", InventoryCommand,
                   declare_inventory_command, read_inventory_command),
    CV_SUBCOMMANDS("targets", "Target sets: their targets, versions and pushes", TargetsCommand,
                   declare_targets_command, read_targets_command),
    CV_NOTHING("releases", "The release pointer per agent kind", ReleasesCommand),
    CV_SUBCOMMANDS("rollout", "Rollouts", RolloutCommand, declare_rollout_command, read_rollout_command),
    CV_SUBCOMMANDS("pin", "Pins", PinCommand, declare_pin_command, read_pin_command),
    CV_SUBCOMMANDS("secret", "Secret values", SecretCommand, declare_secret_command, read_secret_command),
    CV_SUBCOMMANDS("journey", "Journeys", JourneyCommand, declare_journey_command, read_journey_command),
    CV_SUBCOMMANDS("usage", "Software usage observation", UsageCommand, declare_usage_command, read_usage_command),
    CV_RECORD("telegraf-parse", "Run a Telegraf parser on samples in local wasm", TelegrafParseArgs,
              declare_telegraf_parse_args, read_telegraf_parse_args),
    CV_RECORD("vector-vrl", "Run a VRL program (a remap source) on events in local wasm", VectorVrlArgs,
              declare_vector_vrl_args, read_vector_vrl_args),
    CV_RECORD("mib", "Numeric OIDs of SNMP MIB files; inputs.snmp options for chosen objects", MibArgs,
              declare_mib_args, read_mib_args),
    CV_SUBCOMMANDS("import", "Import existing agent configs into the working copy", ImportCommand,
                   declare_import_command, read_import_command),
    CV_SUBCOMMANDS("catalog", "Plugins and options of the catalog", CatalogCommand, declare_catalog_command,
                   read_catalog_command),
    CV_SUBCOMMANDS("user", "Tenant members", UserCommand, declare_user_command, read_user_command),
    CV_SUBCOMMANDS("team", "Teams", TeamCommand, declare_team_command, read_team_command),
    CV_SUBCOMMANDS("role-binding", "Role bindings", RoleBindingCommand, declare_role_binding_command,
                   read_role_binding_command),
    CV_SUBCOMMANDS("connection", "Connections to outside systems that write labels", ConnectionCommand,
                   declare_connection_command, read_connection_command),
    CV_SUBCOMMANDS("connector", "Kubernetes connectors and the Workloads they run", ConnectorCommand,
                   declare_connector_command, read_connector_command),
    CV_SUBCOMMANDS("service-account", "Service accounts", ServiceAccountCommand, declare_service_account_command,
                   read_service_account_command),
    CV_SUBCOMMANDS("token", "API tokens", TokenCommand, declare_token_command, read_token_command),
    CV_SUBCOMMANDS("mcp-grant", "MCP clients connected as a user (docs/mcp.md)", McpGrantCommand,
                   declare_mcp_grant_command, read_mcp_grant_command),
    CV_SUBCOMMANDS("enrollment-token", "Enrollment tokens", EnrollmentTokenCommand, declare_enrollment_token_command,
                   read_enrollment_token_command),
    CV_SUBCOMMANDS("trust-anchor", "Trust anchors", TrustAnchorCommand, declare_trust_anchor_command,
                   read_trust_anchor_command),
    CV_SUBCOMMANDS("zone", "Network zones", ZoneCommand, declare_zone_command, read_zone_command),
    CV_SUBCOMMANDS("audit", "Audit chain and export", AuditCommand, declare_audit_command, read_audit_command),
    CV_SUBCOMMANDS("assistant", "Assistant settings", AssistantCommand, declare_assistant_command,
                   read_assistant_command),
    CV_SUBCOMMANDS("tenant", "The tenant", TenantCommand, declare_tenant_command, read_tenant_command),
    CV_SUBCOMMANDS("platform", "Platform administration (platform admins)", PlatformCommand, declare_platform_command,
                   read_platform_command),
}};

#undef CV_RECORD
#undef CV_SUBCOMMANDS
#undef CV_NOTHING

// The global options, read from the root's matches, with an empty record name. Each option is
// global, so it is also accepted after a subcommand, as `render web-1 -o json` shows in the
// preview tests.
const cli::Record<Global>& global_record() {
  static const cli::Record<Global> r(
      "",
      {
          bind(&Global::output, Arg::option("output")
                                    .short_name('o')
                                    .default_value(option_default_text(OptionDefault::output))
                                    .global()
                                    .help("Output format: tables for people, or the API response unchanged")),
          bind(&Global::no_wait,
               Arg::flag("no_wait").global().help("Print the operation id instead of waiting for long operations")),
          bind(&Global::context, Arg::option("context").env("CORVCTL_CONTEXT").global().help(
                                     "Context to use instead of the current one")),
      });
  return r;
}

}  // namespace

// Reads the chosen tenant subcommand through a table with one unit entry. Declaring goes through
// declare_tenant_command, so only the name `show` has to match.
cli::ReadResult<TenantCommand> read_tenant_command(const cli::ArgMatches& m) {
  static const cli::Subcommands<TenantCommand> subs({cli::unit<TenantCommand, tenant_cmd::Show>("show", "")});
  return subs.read(m);
}

// The program's root command, named corvctl as in every usage line.
cli::Command cli_command() { return define_cli(cli::Command("corvctl")); }

// Takes the root by value and returns it with everything added. Global options are declared first.
// For each row, a subcommand group is marked so that a subcommand is required and a bare call
// prints help. The row's declare function then adds its arguments, and the about text is set after
// that.
cli::Command define_cli(cli::Command root) {
  global_record().declare(root);
  // Each of the 47 rows must be filled, since a missing one would be value-initialized with a null
  // declare pointer that this loop calls.
  for (const TopLevel& row : kTopLevel) {
    cli::Command cmd{std::string(row.name)};
    if (row.holds == Holds::Subcommands) cmd.subcommand_required().arg_required_else_help();
    row.declare(cmd);
    cmd.about(std::string(row.about));
    root.subcommand(std::move(cmd));
  }
  // The root gets the same rule as the groups: a bare `corvctl` prints help instead of parsing.
  root.subcommand_required().arg_required_else_help();
  root.version(std::string(kCliVersion));
  root.about("Command-line client of the Corvane management API");
  return root;
}

cli::ReadResult<Global> read_global(const cli::ArgMatches& m) { return global_record().read(m); }

// Finds the chosen top-level subcommand by a linear search over the table's names and passes that
// subcommand's own matches to the row's read. For `rollout pause RO-7` this reaches
// as_commands<RolloutCommand, read_rollout_command>. That yields Commands holding
// RolloutCommand(Pause{{"RO-7", no reason}}).
cli::ReadResult<Commands> read_commands(const cli::ArgMatches& m) {
  auto chosen = m.subcommand();
  if (!chosen) return std::unexpected(cli::missing_subcommand_error());
  for (const TopLevel& row : kTopLevel)
    if (row.name == chosen->first) return row.read(*chosen->second);
  // A chosen name with no row gives the unrecognized-subcommand error.
  return std::unexpected(cli::unrecognized_subcommand_error(chosen->first));
}

// Globals are read first and their error wins; the command is read only when they succeed.
cli::ReadResult<Cli> read_cli(const cli::ArgMatches& m) {
  auto global = read_global(m);
  if (!global) return std::unexpected(std::move(global).error());
  auto command = read_commands(m);
  if (!command) return std::unexpected(std::move(command).error());
  return Cli{std::move(*global), std::move(*command)};
}

// Matches the arguments against the definition, with env passed along for options such as
// --context that fall back to an environment variable. It then reads the matches into a Cli. A
// parse error, including help output, comes back unchanged.
cli::ReadResult<Cli> parse_cli(cli::Command& definition, std::span<const std::string> args,
                               const core::Environment& env) {
  auto matches = cli::parse(definition, args, env);
  if (!matches) return std::unexpected(std::move(matches).error());
  return read_cli(*matches);
}

}  // namespace cv::commands
