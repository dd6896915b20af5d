// Arguments of the access commands: `service-account`, `token`, `mcp-grant`
// and `enrollment-token`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

namespace service_account_cmd {
// Each subcommand is a struct of its parsed arguments. Empty ones such as List carry only a
// defaulted operator==, which lets whole parsed commands be compared.
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::string name;
  // Omitted options stay std::nullopt, while an option given as an empty string is stored as an
  // empty string.
  std::optional<std::string> description;
  std::optional<std::string> owner;
  bool operator==(const Create&) const = default;
};
struct Delete {
  std::string account;
  bool operator==(const Delete&) const = default;
};
}  // namespace service_account_cmd

// Inheriting the variant's constructors lets any alternative convert straight to the command type,
// as in ServiceAccountCommand(List{}).
struct ServiceAccountCommand
    : std::variant<service_account_cmd::List, service_account_cmd::Create, service_account_cmd::Delete> {
  using variant::variant;
};

namespace token_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::string name;
  std::optional<std::string> service_account;
  // Holds every --role occurrence in order, duplicates included.
  std::vector<std::string> roles;
  std::optional<std::string> expires;
  bool operator==(const Create&) const = default;
};
struct Revoke {
  std::string id;
  bool operator==(const Revoke&) const = default;
};
}  // namespace token_cmd

struct TokenCommand : std::variant<token_cmd::List, token_cmd::Create, token_cmd::Revoke> {
  using variant::variant;
};

namespace mcp_grant_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Revoke {
  std::string grant;
  bool operator==(const Revoke&) const = default;
};
}  // namespace mcp_grant_cmd

// MCP grants have no create form, so this variant has two alternatives.
struct McpGrantCommand : std::variant<mcp_grant_cmd::List, mcp_grant_cmd::Revoke> {
  using variant::variant;
};

namespace enrollment_token_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::string name;
  // The grammar requires --kind, so this default only holds for records built in code.
  AgentKind kind = AgentKind::Telegraf;
  // Holds raw KEY=VALUE texts as typed; a value like a=1,b=2, or one without '=', is kept as one
  // entry.
  std::vector<std::string> labels;
  std::optional<std::string> host_kind;
  std::optional<std::string> owner;
  std::optional<std::string> mode;
  bool requires_approval = false;
  // Any signed 64-bit value parses, including 0 and negatives; a larger number or a fraction is a
  // usage error.
  std::optional<std::int64_t> max_uses;
  std::optional<std::string> expires;
  bool operator==(const Create&) const = default;
};
struct Revoke {
  std::string id;
  bool operator==(const Revoke&) const = default;
};
}  // namespace enrollment_token_cmd

struct EnrollmentTokenCommand
    : std::variant<enrollment_token_cmd::List, enrollment_token_cmd::Create, enrollment_token_cmd::Revoke> {
  using variant::variant;
};

void declare_service_account_command(cli::Command& cmd);
cli::ReadResult<ServiceAccountCommand> read_service_account_command(const cli::ArgMatches& m);
void declare_token_command(cli::Command& cmd);
cli::ReadResult<TokenCommand> read_token_command(const cli::ArgMatches& m);
void declare_mcp_grant_command(cli::Command& cmd);
cli::ReadResult<McpGrantCommand> read_mcp_grant_command(const cli::ArgMatches& m);
void declare_enrollment_token_command(cli::Command& cmd);
cli::ReadResult<EnrollmentTokenCommand> read_enrollment_token_command(const cli::ArgMatches& m);

}  // namespace cv::commands
