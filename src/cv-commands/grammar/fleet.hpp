// Arguments of the fleet commands. Each type is an empty placeholder until its
// grammar lands: the top-level command exists with its name, about text and
// settings, but declares no arguments or subcommands yet.
#pragma once

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

// With no members, the defaulted == holds for any two values, so a record carries no information
// beyond its type.
struct HostsArgs {
  bool operator==(const HostsArgs&) const = default;
};
// The declare function runs on the command before parsing, and the read function takes that
// command's matches. Each type below follows the same pairing.
void declare_hosts_args(cli::Command& cmd);
cli::ReadResult<HostsArgs> read_hosts_args(const cli::ArgMatches& m);

// This is a plain struct, not a variant, so a read gives no choice of subcommand.
struct HostCommand {
  bool operator==(const HostCommand&) const = default;
};
void declare_host_command(cli::Command& cmd);
cli::ReadResult<HostCommand> read_host_command(const cli::ArgMatches& m);

struct AgentsArgs {
  bool operator==(const AgentsArgs&) const = default;
};
void declare_agents_args(cli::Command& cmd);
cli::ReadResult<AgentsArgs> read_agents_args(const cli::ArgMatches& m);

struct AgentCommand {
  bool operator==(const AgentCommand&) const = default;
};
void declare_agent_command(cli::Command& cmd);
cli::ReadResult<AgentCommand> read_agent_command(const cli::ArgMatches& m);

struct InventoryCommand {
  bool operator==(const InventoryCommand&) const = default;
};
void declare_inventory_command(cli::Command& cmd);
cli::ReadResult<InventoryCommand> read_inventory_command(const cli::ArgMatches& m);

struct TargetsCommand {
  bool operator==(const TargetsCommand&) const = default;
};
void declare_targets_command(cli::Command& cmd);
cli::ReadResult<TargetsCommand> read_targets_command(const cli::ArgMatches& m);

struct RolloutCommand {
  bool operator==(const RolloutCommand&) const = default;
};
void declare_rollout_command(cli::Command& cmd);
cli::ReadResult<RolloutCommand> read_rollout_command(const cli::ArgMatches& m);

struct PinCommand {
  bool operator==(const PinCommand&) const = default;
};
void declare_pin_command(cli::Command& cmd);
cli::ReadResult<PinCommand> read_pin_command(const cli::ArgMatches& m);

// With no members here, a read cannot tell one secret subcommand from another.
struct SecretCommand {
  bool operator==(const SecretCommand&) const = default;
};
void declare_secret_command(cli::Command& cmd);
cli::ReadResult<SecretCommand> read_secret_command(const cli::ArgMatches& m);

struct UsageCommand {
  bool operator==(const UsageCommand&) const = default;
};
void declare_usage_command(cli::Command& cmd);
cli::ReadResult<UsageCommand> read_usage_command(const cli::ArgMatches& m);

}  // namespace cv::commands
