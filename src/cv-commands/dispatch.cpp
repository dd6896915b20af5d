/*
 * Routes each parsed command to its runner through std::visit over the Commands variant, with one
 * handler per alternative. The shared CommandContext is passed by reference to every runner that
 * uses it, while the command's alternative is moved into the runner. Families with no runner
 * return a failure naming them, and login and context are refused as usage errors. Only the
 * commands family is run inline, turning its success into exit status 0.
 */
#include "cv-commands/dispatch.hpp"

#include "cv-commands/catalogue.hpp"
#include "cv-commands/cmds/body.hpp"
#include "cv-commands/cmds/hosts.hpp"
#include "cv-commands/cmds/inventory.hpp"
#include "cv-commands/cmds/rollout.hpp"
#include "cv-commands/cmds/secret.hpp"
#include "cv-commands/cmds/targets.hpp"

namespace cv::commands {

namespace {

// The route of a family whose body is not part of this program yet.
Exit not_available(std::string_view name) { return core::failf("{} is not available yet", name); }

}  // namespace

// command is taken by value so handlers can move its alternative into their runners without
// touching the caller's copy.
DispatchResult dispatch_command(Commands command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          // corvctl itself runs these two before any context exists.
          [](LoginArgs&) -> Exit { return std::unexpected(core::usage_error("login and context are commands of corvctl itself")); },
          [](ContextCommand&) -> Exit { return std::unexpected(core::usage_error("login and context are commands of corvctl itself")); },
          // Sends nothing and reads no file: runs without a context.
          [&](CommandsArgs& a) -> Exit {
            // CV_TRY returns early with the runner's error; only when the runner succeeds does the
            // handler yield 0.
            CV_TRY(run_commands_command(a, ctx));
            return 0;
          },
          // Working copy and preview.
          [](SpecCommand&) { return not_available("spec"); },
          [](StatusCommand&) { return not_available("status"); },
          [](DiffArgs&) { return not_available("diff"); },
          [](LogArgs&) { return not_available("log"); },
          [](RestoreArgs&) { return not_available("restore"); },
          [](RebaseCommand&) { return not_available("rebase"); },
          [](ValidateArgs&) { return not_available("validate"); },
          [](RenderArgs&) { return not_available("render"); },
          [](ExplainArgs&) { return not_available("explain"); },
          [](ImpactArgs&) { return not_available("impact"); },
          [](ChangesetCommand&) { return not_available("changeset"); },
          // Fleet.
          [&](HostsArgs& a) { return run_hosts_command(std::move(a), ctx); },
          [&](HostCommand& c) { return run_host_command(std::move(c), ctx); },
          [&](AgentsArgs& a) { return run_agents_command(std::move(a), ctx); },
          [](AgentCommand&) { return not_available("agent"); },
          [&](PlacementsCommand&) { return run_placements_command(ctx); },
          [&](InventoryCommand& c) { return run_inventory_command(std::move(c), ctx); },
          [&](TargetsCommand& c) { return run_targets_command(std::move(c), ctx); },
          [&](ReleasesCommand&) { return run_releases_command(ctx); },
          [&](RolloutCommand& c) { return run_rollout_command(std::move(c), ctx); },
          [&](PinCommand& c) { return run_pin_command(std::move(c), ctx); },
          [&](SecretCommand& c) { return run_secret_command(std::move(c), ctx); },
          [](JourneyCommand&) { return not_available("journey"); },
          [&](UsageCommand& c) { return run_usage_command(std::move(c), ctx); },
          // Local tools, imports and the plug-in catalogue.
          [](TelegrafParseArgs&) { return not_available("telegraf-parse"); },
          [](VectorVrlArgs&) { return not_available("vector-vrl"); },
          [](MibArgs&) { return not_available("mib"); },
          [](ImportCommand&) { return not_available("import"); },
          [](CatalogCommand&) { return not_available("catalog"); },
          // Administration.
          [](UserCommand&) { return not_available("user"); },
          [](TeamCommand&) { return not_available("team"); },
          [](RoleBindingCommand&) { return not_available("role-binding"); },
          [](ConnectionCommand&) { return not_available("connection"); },
          [](ConnectorCommand&) { return not_available("connector"); },
          [](ServiceAccountCommand&) { return not_available("service-account"); },
          [](TokenCommand&) { return not_available("token"); },
          [](McpGrantCommand&) { return not_available("mcp-grant"); },
          [](EnrollmentTokenCommand&) { return not_available("enrollment-token"); },
          [](TrustAnchorCommand&) { return not_available("trust-anchor"); },
          [](ZoneCommand&) { return not_available("zone"); },
          [](AuditCommand&) { return not_available("audit"); },
          [](AssistantCommand&) { return not_available("assistant"); },
          [](TenantCommand&) { return not_available("tenant"); },
          [](PlatformCommand&) { return not_available("platform"); },
      },
      command);
}

}  // namespace cv::commands
