// The root of the command line: the global options, the 47 top-level
// commands in their order, and the typed result `Cli`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/cli/parser.hpp"
#include "cv-commands/grammar/admin.hpp"
#include "cv-commands/grammar/changeset.hpp"
#include "cv-commands/grammar/fleet.hpp"
#include "cv-commands/grammar/import.hpp"
#include "cv-commands/grammar/login.hpp"
#include "cv-commands/grammar/preview.hpp"
#include "cv-commands/grammar/tools.hpp"
#include "cv-commands/grammar/values.hpp"
#include "cv-commands/grammar/workcopy.hpp"
#include "cv-core/env.hpp"

namespace cv::commands {

inline constexpr std::string_view kCliVersion = "1.0.0-rc.7";

struct Global {
  OutputFormat output = OutputFormat::Table;
  bool no_wait = false;
  std::optional<std::string> context;
  bool operator==(const Global&) const = default;
};

/// Top-level commands that take nothing besides the global options.
struct PlacementsCommand {
  bool operator==(const PlacementsCommand&) const = default;
};
struct ReleasesCommand {
  bool operator==(const ReleasesCommand&) const = default;
};

namespace tenant_cmd {
struct Show {
  bool operator==(const Show&) const = default;
};
}  // namespace tenant_cmd

struct TenantCommand : std::variant<tenant_cmd::Show> {
  using variant::variant;
};
cli::ReadResult<TenantCommand> read_tenant_command(const cli::ArgMatches& m);

/// One alternative per top-level command, in command-line (and help) order.
using CommandsVariant =
    std::variant<LoginArgs, ContextCommand, CommandsArgs, SpecCommand, StatusCommand, DiffArgs, LogArgs, RestoreArgs,
                 RebaseCommand, ValidateArgs, RenderArgs, ExplainArgs, ImpactArgs, ChangesetCommand, HostsArgs,
                 HostCommand, AgentsArgs, AgentCommand, PlacementsCommand, InventoryCommand, TargetsCommand,
                 ReleasesCommand, RolloutCommand, PinCommand, SecretCommand, JourneyCommand, UsageCommand,
                 TelegrafParseArgs, VectorVrlArgs, MibArgs, ImportCommand, CatalogCommand, UserCommand, TeamCommand,
                 RoleBindingCommand, ConnectionCommand, ConnectorCommand, ServiceAccountCommand, TokenCommand,
                 McpGrantCommand, EnrollmentTokenCommand, TrustAnchorCommand, ZoneCommand, AuditCommand,
                 AssistantCommand, TenantCommand, PlatformCommand>;
static_assert(std::variant_size_v<CommandsVariant> == 47);

/// The parsed top-level command. Copying, moving, destroying and comparing
/// it touch every record of the grammar, so those are compiled once
/// (commands_type.cpp) instead of in every file that holds a command.
struct Commands : CommandsVariant {
  using CommandsVariant::CommandsVariant;
  Commands(const Commands&);
  Commands(Commands&&) noexcept;
  // Never assigned; left out, as they would be the costliest to compile.
  Commands& operator=(const Commands&) = delete;
  Commands& operator=(Commands&&) = delete;
  ~Commands();
  friend bool operator==(const Commands& a, const Commands& b);
};

struct Cli {
  Global global;
  Commands command;
  bool operator==(const Cli&) const = default;
};

/// A command named "corvctl" completed by define_cli.
cli::Command cli_command();
/// Adds the global options, the 47 top-level commands with their arguments,
/// the root settings, the version and the about text.
cli::Command define_cli(cli::Command root);
/// The same, under the name the command catalogue uses.
inline cli::Command cli_augment_args(cli::Command root) { return define_cli(std::move(root)); }

cli::ReadResult<Global> read_global(const cli::ArgMatches& m);
cli::ReadResult<Commands> read_commands(const cli::ArgMatches& m);
cli::ReadResult<Cli> read_cli(const cli::ArgMatches& m);

/// Parses and reads in one step (args start with the program name).
cli::ReadResult<Cli> parse_cli(cli::Command& definition, std::span<const std::string> args,
                               const core::Environment& env);

}  // namespace cv::commands
