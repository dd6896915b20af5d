// Arguments of the administration commands. Each type is an empty placeholder until its
// grammar lands: the top-level command exists with its name, about text and
// settings, but declares no arguments or subcommands yet.
#pragma once

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

struct UserCommand {
  bool operator==(const UserCommand&) const = default;
};
void declare_user_command(cli::Command& cmd);
cli::ReadResult<UserCommand> read_user_command(const cli::ArgMatches& m);

struct TeamCommand {
  bool operator==(const TeamCommand&) const = default;
};
void declare_team_command(cli::Command& cmd);
cli::ReadResult<TeamCommand> read_team_command(const cli::ArgMatches& m);

struct RoleBindingCommand {
  bool operator==(const RoleBindingCommand&) const = default;
};
void declare_role_binding_command(cli::Command& cmd);
cli::ReadResult<RoleBindingCommand> read_role_binding_command(const cli::ArgMatches& m);

struct ConnectionCommand {
  bool operator==(const ConnectionCommand&) const = default;
};
void declare_connection_command(cli::Command& cmd);
cli::ReadResult<ConnectionCommand> read_connection_command(const cli::ArgMatches& m);

struct ConnectorCommand {
  bool operator==(const ConnectorCommand&) const = default;
};
void declare_connector_command(cli::Command& cmd);
cli::ReadResult<ConnectorCommand> read_connector_command(const cli::ArgMatches& m);

struct ServiceAccountCommand {
  bool operator==(const ServiceAccountCommand&) const = default;
};
void declare_service_account_command(cli::Command& cmd);
cli::ReadResult<ServiceAccountCommand> read_service_account_command(const cli::ArgMatches& m);

struct TokenCommand {
  bool operator==(const TokenCommand&) const = default;
};
void declare_token_command(cli::Command& cmd);
cli::ReadResult<TokenCommand> read_token_command(const cli::ArgMatches& m);

struct McpGrantCommand {
  bool operator==(const McpGrantCommand&) const = default;
};
void declare_mcp_grant_command(cli::Command& cmd);
cli::ReadResult<McpGrantCommand> read_mcp_grant_command(const cli::ArgMatches& m);

struct EnrollmentTokenCommand {
  bool operator==(const EnrollmentTokenCommand&) const = default;
};
void declare_enrollment_token_command(cli::Command& cmd);
cli::ReadResult<EnrollmentTokenCommand> read_enrollment_token_command(const cli::ArgMatches& m);

struct TrustAnchorCommand {
  bool operator==(const TrustAnchorCommand&) const = default;
};
void declare_trust_anchor_command(cli::Command& cmd);
cli::ReadResult<TrustAnchorCommand> read_trust_anchor_command(const cli::ArgMatches& m);

struct ZoneCommand {
  bool operator==(const ZoneCommand&) const = default;
};
void declare_zone_command(cli::Command& cmd);
cli::ReadResult<ZoneCommand> read_zone_command(const cli::ArgMatches& m);

struct AuditCommand {
  bool operator==(const AuditCommand&) const = default;
};
void declare_audit_command(cli::Command& cmd);
cli::ReadResult<AuditCommand> read_audit_command(const cli::ArgMatches& m);

struct AssistantCommand {
  bool operator==(const AssistantCommand&) const = default;
};
void declare_assistant_command(cli::Command& cmd);
cli::ReadResult<AssistantCommand> read_assistant_command(const cli::ArgMatches& m);

struct PlatformCommand {
  bool operator==(const PlatformCommand&) const = default;
};
void declare_platform_command(cli::Command& cmd);
cli::ReadResult<PlatformCommand> read_platform_command(const cli::ArgMatches& m);

}  // namespace cv::commands
