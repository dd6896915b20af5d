#include "cv-commands/grammar/admin.hpp"

namespace cv::commands {

void declare_user_command(cli::Command&) {}
cli::ReadResult<UserCommand> read_user_command(const cli::ArgMatches&) { return UserCommand{}; }

void declare_team_command(cli::Command&) {}
cli::ReadResult<TeamCommand> read_team_command(const cli::ArgMatches&) { return TeamCommand{}; }

void declare_role_binding_command(cli::Command&) {}
cli::ReadResult<RoleBindingCommand> read_role_binding_command(const cli::ArgMatches&) { return RoleBindingCommand{}; }

void declare_connection_command(cli::Command&) {}
cli::ReadResult<ConnectionCommand> read_connection_command(const cli::ArgMatches&) { return ConnectionCommand{}; }

void declare_connector_command(cli::Command&) {}
cli::ReadResult<ConnectorCommand> read_connector_command(const cli::ArgMatches&) { return ConnectorCommand{}; }

void declare_service_account_command(cli::Command&) {}
cli::ReadResult<ServiceAccountCommand> read_service_account_command(const cli::ArgMatches&) { return ServiceAccountCommand{}; }

void declare_token_command(cli::Command&) {}
cli::ReadResult<TokenCommand> read_token_command(const cli::ArgMatches&) { return TokenCommand{}; }

void declare_mcp_grant_command(cli::Command&) {}
cli::ReadResult<McpGrantCommand> read_mcp_grant_command(const cli::ArgMatches&) { return McpGrantCommand{}; }

void declare_enrollment_token_command(cli::Command&) {}
cli::ReadResult<EnrollmentTokenCommand> read_enrollment_token_command(const cli::ArgMatches&) { return EnrollmentTokenCommand{}; }

void declare_trust_anchor_command(cli::Command&) {}
cli::ReadResult<TrustAnchorCommand> read_trust_anchor_command(const cli::ArgMatches&) { return TrustAnchorCommand{}; }

void declare_zone_command(cli::Command&) {}
cli::ReadResult<ZoneCommand> read_zone_command(const cli::ArgMatches&) { return ZoneCommand{}; }

void declare_audit_command(cli::Command&) {}
cli::ReadResult<AuditCommand> read_audit_command(const cli::ArgMatches&) { return AuditCommand{}; }

void declare_assistant_command(cli::Command&) {}
cli::ReadResult<AssistantCommand> read_assistant_command(const cli::ArgMatches&) { return AssistantCommand{}; }

void declare_platform_command(cli::Command&) {}
cli::ReadResult<PlatformCommand> read_platform_command(const cli::ArgMatches&) { return PlatformCommand{}; }

}  // namespace cv::commands
