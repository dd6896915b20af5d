/*
 * Gives each fleet command its declare and read functions without any grammar. Every declare
 * leaves the command untouched, and every read ignores the matches and returns a
 * default-constructed record, so a read never fails.
 */
#include "cv-commands/grammar/fleet.hpp"

namespace cv::commands {

void declare_hosts_args(cli::Command&) {}
// The records have no members, so this value equals any other read under the defaulted ==,
// whatever the command line held.
cli::ReadResult<HostsArgs> read_hosts_args(const cli::ArgMatches&) { return HostsArgs{}; }

void declare_host_command(cli::Command&) {}
cli::ReadResult<HostCommand> read_host_command(const cli::ArgMatches&) { return HostCommand{}; }

void declare_agents_args(cli::Command&) {}
cli::ReadResult<AgentsArgs> read_agents_args(const cli::ArgMatches&) { return AgentsArgs{}; }

void declare_agent_command(cli::Command&) {}
cli::ReadResult<AgentCommand> read_agent_command(const cli::ArgMatches&) { return AgentCommand{}; }

void declare_inventory_command(cli::Command&) {}
cli::ReadResult<InventoryCommand> read_inventory_command(const cli::ArgMatches&) { return InventoryCommand{}; }

void declare_targets_command(cli::Command&) {}
cli::ReadResult<TargetsCommand> read_targets_command(const cli::ArgMatches&) { return TargetsCommand{}; }

void declare_rollout_command(cli::Command&) {}
cli::ReadResult<RolloutCommand> read_rollout_command(const cli::ArgMatches&) { return RolloutCommand{}; }

void declare_pin_command(cli::Command&) {}
cli::ReadResult<PinCommand> read_pin_command(const cli::ArgMatches&) { return PinCommand{}; }

void declare_secret_command(cli::Command&) {}
cli::ReadResult<SecretCommand> read_secret_command(const cli::ArgMatches&) { return SecretCommand{}; }

void declare_usage_command(cli::Command&) {}
cli::ReadResult<UsageCommand> read_usage_command(const cli::ArgMatches&) { return UsageCommand{}; }

}  // namespace cv::commands
