// Arguments of `agents` (listing, summary, pipelines) and of `agent` with its
// sixteen subcommands, the diagnostics subcommands and `agent enroll`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

/// The fleet filter of `agents`.
struct AgentFilter {
  std::optional<std::string> selector;
  // Holds each kind from --kind, split at commas.
  std::vector<AgentKind> kind;
  std::optional<std::string> health;
  std::optional<std::string> sync;
  std::optional<std::string> version;
  bool operator==(const AgentFilter&) const = default;
};

namespace agents_cmd {
struct Summary {
  // Required by the grammar; each comma-separated --by value becomes one entry.
  std::vector<std::string> by;
  std::optional<std::string> selector;
  std::optional<AgentKind> kind;
  bool operator==(const Summary&) const = default;
};
struct Pipelines {
  // measure, minutes and limit equal the grammar's default_value strings in agents.cpp.
  std::string measure = "errors";
  std::uint32_t minutes = 60;
  std::optional<std::string> kind;  // "vector", "telegraf" or "logstash"
  std::optional<std::string> selector;
  std::uint32_t limit = 20;
  bool operator==(const Pipelines&) const = default;
};
}  // namespace agents_cmd

struct AgentsCommand : std::variant<agents_cmd::Summary, agents_cmd::Pipelines> {
  using variant::variant;
};

struct AgentsArgs {
  // Empty when no subcommand follows `agents`; the filter and sort then apply to the listing.
  std::optional<AgentsCommand> command;
  AgentFilter filter;
  // Kept as given, including a leading '-' that asks for descending order.
  std::optional<std::string> sort;
  bool operator==(const AgentsArgs&) const = default;
};

/// One agent instance: its host and, where the host runs several, its kind.
struct AgentRef {
  std::string host;
  // nullopt leaves the choice to the host's only agent, per the option's help.
  std::optional<AgentKind> kind;
  bool operator==(const AgentRef&) const = default;
};

namespace agent_diagnostics_cmd {
struct Request {
  std::string host;
  bool cpu = false;
  bool operator==(const Request&) const = default;
};
struct List {
  std::string host;
  bool operator==(const List&) const = default;
};
struct Download {
  std::string host;
  std::string action;
  std::optional<std::filesystem::path> out;
  bool operator==(const Download&) const = default;
};
}  // namespace agent_diagnostics_cmd

struct AgentDiagnosticsCommand
    : std::variant<agent_diagnostics_cmd::Request, agent_diagnostics_cmd::List, agent_diagnostics_cmd::Download> {
  using variant::variant;
};

struct EnrollArgs {
  // Set from the positional of `agent enroll`; Telegraf is only the member's initial value.
  EnrollAgentKind agent = EnrollAgentKind::Telegraf;
  // Taken from --token or from the CORVANE_ENROLLMENT_TOKEN variable.
  std::string token;
  // After a successful parse, cert and key are both set or both nullopt, since each option
  // requires the other.
  std::optional<std::filesystem::path> cert;
  std::optional<std::filesystem::path> key;
  std::optional<std::filesystem::path> out;
  // Accepted only together with --out.
  bool reuse = false;
  // Equal to the grammar's default of "/".
  std::filesystem::path root = "/";
  std::optional<std::string> ca_cert;
  std::optional<std::string> hostname;
  std::optional<std::string> agent_url;
  bool operator==(const EnrollArgs&) const = default;
};

namespace agent_cmd {
struct Show {
  AgentRef agent;
  bool operator==(const Show&) const = default;
};
struct Config {
  AgentRef agent;
  bool desired = false;
  bool served = false;
  bool applied = false;
  bool operator==(const Config&) const = default;
};
struct Pipeline {
  AgentRef agent;
  // which, measure and minutes equal the grammar's default_value strings for this subcommand.
  std::string which = "applied";
  std::string measure = "received";
  std::uint32_t minutes = 15;
  bool operator==(const Pipeline&) const = default;
};
struct Live {
  AgentRef agent;
  bool operator==(const Live&) const = default;
};
struct Tap {
  AgentRef agent;
  // Filled from repeated --of; inputs is filled from repeated --into.
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  // limit and interval_ms defaults lie inside the grammar's ranges, 1..100 and 100..10000.
  std::uint32_t limit = 5;
  std::uint32_t interval_ms = 500;
  // No range is applied at parse time; the help names the kind's tap.maxSeconds setting as the
  // upper bound.
  std::uint32_t seconds = 10;
  std::optional<std::uint32_t> max_events;
  bool operator==(const Tap&) const = default;
};
struct Restart {
  AgentRef agent;
  bool operator==(const Restart&) const = default;
};
struct Logs {
  AgentRef agent;
  std::optional<std::string> level;
  bool operator==(const Logs&) const = default;
};
struct Events {
  AgentRef agent;
  bool operator==(const Events&) const = default;
};
struct Approve {
  AgentRef agent;
  // KEY=VALUE words after the host, kept unparsed.
  std::vector<std::string> labels;
  bool operator==(const Approve&) const = default;
};
struct Quarantine {
  AgentRef agent;
  std::string reason;
  bool operator==(const Quarantine&) const = default;
};
struct Release {
  AgentRef agent;
  bool operator==(const Release&) const = default;
};
struct Action {
  AgentRef agent;
  std::string action;
  // KEY=VALUE words after the action, kept unparsed.
  std::vector<std::string> data;
  bool operator==(const Action&) const = default;
};
// Holds the chosen diagnostics subcommand, whose records take the host directly.
struct Diagnostics {
  AgentDiagnosticsCommand command;
  bool operator==(const Diagnostics&) const = default;
};
struct RevokeCredential {
  AgentRef agent;
  bool operator==(const RevokeCredential&) const = default;
};
struct Forget {
  AgentRef agent;
  bool operator==(const Forget&) const = default;
};
struct Enroll {
  EnrollArgs args;
  bool operator==(const Enroll&) const = default;
};
}  // namespace agent_cmd

// Alternatives appear in the same order as the subcommands declared in agent_subcommands.
struct AgentCommand
    : std::variant<agent_cmd::Show, agent_cmd::Config, agent_cmd::Pipeline, agent_cmd::Live, agent_cmd::Tap,
                   agent_cmd::Restart, agent_cmd::Logs, agent_cmd::Events, agent_cmd::Approve, agent_cmd::Quarantine,
                   agent_cmd::Release, agent_cmd::Action, agent_cmd::Diagnostics, agent_cmd::RevokeCredential,
                   agent_cmd::Forget, agent_cmd::Enroll> {
  using variant::variant;
};

void declare_agents_args(cli::Command& cmd);
cli::ReadResult<AgentsArgs> read_agents_args(const cli::ArgMatches& m);

void declare_agent_command(cli::Command& cmd);
cli::ReadResult<AgentCommand> read_agent_command(const cli::ArgMatches& m);

}  // namespace cv::commands
