/*
 * Routes a parsed top-level command to the function that runs its area. dispatch_command visits
 * the Commands variant with one lambda per alternative. Most lambdas move their arguments into a
 * run_*_command function along with the shared context and return its exit. Login and context are
 * refused with a usage error. The commands listing is run and, on success, exits 0.
 */
#include "cv-commands/cmds/dispatch.hpp"

#include "cv-commands/cmds/access.hpp"
#include "cv-commands/cmds/agent.hpp"
#include "cv-commands/cmds/admin_users.hpp"
#include "cv-commands/cmds/audit.hpp"
#include "cv-commands/cmds/body.hpp"
#include "cv-commands/cmds/catalogue.hpp"
#include "cv-commands/cmds/changeset.hpp"
#include "cv-commands/cmds/connection.hpp"
#include "cv-commands/cmds/connector.hpp"
#include "cv-commands/cmds/hosts.hpp"
#include "cv-commands/cmds/import.hpp"
#include "cv-commands/cmds/inventory.hpp"
#include "cv-commands/cmds/journey.hpp"
#include "cv-commands/cmds/mib.hpp"
#include "cv-commands/cmds/preview.hpp"
#include "cv-commands/cmds/rollout.hpp"
#include "cv-commands/cmds/secret.hpp"
#include "cv-commands/cmds/targets.hpp"
#include "cv-commands/cmds/tenant.hpp"
#include "cv-commands/cmds/tools.hpp"
#include "cv-commands/cmds/trust.hpp"
#include "cv-commands/cmds/workcopy.hpp"
#include "cv-commands/errors.hpp"

namespace cv::commands {

// std::visit needs every lambda to return the same type, so each run_*_command here must return
// Exit. Overloaded must also cover every alternative of Commands, or this fails to compile, so
// each new command needs a lambda here.
DispatchResult dispatch_command(Commands command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          // corvctl itself runs these two before any context exists.
          [](LoginArgs&) -> Exit { return std::unexpected(usage_error_from_text("login and context are commands of corvctl itself")); },
          [](ContextCommand&) -> Exit { return std::unexpected(usage_error_from_text("login and context are commands of corvctl itself")); },
          // Sends nothing and reads no file: runs without a context.
          [&](CommandsArgs& a) -> Exit {
            // CV_TRY returns the error early and drops the success value, so a successful run
            // always exits 0.
            CV_TRY(run_commands_command(a, ctx));
            return 0;
          },
          // Working copy and preview.
          [&](SpecCommand& c) { return run_spec_command(std::move(c), ctx); },
          [&](StatusCommand&) { return run_status_command(ctx); },
          [&](DiffArgs& a) { return run_diff_command(std::move(a), ctx); },
          [&](LogArgs& a) { return run_log_command(std::move(a), ctx); },
          [&](RestoreArgs& a) { return run_restore_command(std::move(a), ctx); },
          [&](RebaseCommand&) { return run_rebase_command(ctx); },
          [&](ValidateArgs& a) { return run_validate_command(std::move(a), ctx); },
          [&](RenderArgs& a) { return run_render_command(std::move(a), ctx); },
          [&](ExplainArgs& a) { return run_explain_command(std::move(a), ctx); },
          [&](ImpactArgs& a) { return run_impact_command(std::move(a), ctx); },
          [&](ChangesetCommand& c) { return run_changeset_command(std::move(c), ctx); },
          // Fleet.
          [&](HostsArgs& a) { return run_hosts_command(std::move(a), ctx); },
          [&](HostCommand& c) { return run_host_command(std::move(c), ctx); },
          [&](AgentsArgs& a) { return run_agents_command(std::move(a), ctx); },
          [&](AgentCommand& c) { return run_agent_command(std::move(c), ctx); },
          [&](PlacementsCommand&) { return run_placements_command(ctx); },
          [&](InventoryCommand& c) { return run_inventory_command(std::move(c), ctx); },
          [&](TargetsCommand& c) { return run_targets_command(std::move(c), ctx); },
          [&](ReleasesCommand&) { return run_releases_command(ctx); },
          [&](RolloutCommand& c) { return run_rollout_command(std::move(c), ctx); },
          [&](PinCommand& c) { return run_pin_command(std::move(c), ctx); },
          [&](SecretCommand& c) { return run_secret_command(std::move(c), ctx); },
          [&](JourneyCommand& c) { return run_journey_command(std::move(c), ctx); },
          [&](UsageCommand& c) { return run_usage_command(std::move(c), ctx); },
          // Local tools, imports and the plug-in catalogue.
          [&](TelegrafParseArgs& a) { return run_telegraf_parse_command(std::move(a), ctx); },
          [&](VectorVrlArgs& a) { return run_vector_vrl_command(std::move(a), ctx); },
          [&](MibArgs& a) { return run_mib_command(std::move(a), ctx); },
          [&](ImportCommand& c) { return run_import_command(std::move(c), ctx); },
          [&](CatalogCommand& c) { return run_catalog_command(std::move(c), ctx); },
          // Administration.
          [&](UserCommand& c) { return run_user_command(std::move(c), ctx); },
          [&](TeamCommand& c) { return run_team_command(std::move(c), ctx); },
          [&](RoleBindingCommand& c) { return run_role_binding_command(std::move(c), ctx); },
          [&](ConnectionCommand& c) { return run_connection_command(std::move(c), ctx); },
          [&](ConnectorCommand& c) { return run_connector_command(std::move(c), ctx); },
          [&](ServiceAccountCommand& c) { return run_service_account_command(std::move(c), ctx); },
          [&](TokenCommand& c) { return run_token_command(std::move(c), ctx); },
          [&](McpGrantCommand& c) { return run_mcp_grant_command(std::move(c), ctx); },
          [&](EnrollmentTokenCommand& c) { return run_enrollment_token_command(std::move(c), ctx); },
          [&](TrustAnchorCommand& c) { return run_trust_anchor_command(std::move(c), ctx); },
          [&](ZoneCommand& c) { return run_zone_command(std::move(c), ctx); },
          [&](AuditCommand& c) { return run_audit_command(std::move(c), ctx); },
          [&](AssistantCommand& c) { return run_assistant_command(std::move(c), ctx); },
          [&](TenantCommand& c) { return run_tenant_command(std::move(c), ctx); },
          [&](PlatformCommand& c) { return run_platform_command(std::move(c), ctx); },
      },
      command);
}

}  // namespace cv::commands
