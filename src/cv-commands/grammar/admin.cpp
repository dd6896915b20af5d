/*
 * Builds the command-line grammar of audit, assistant and platform and exposes a declare and a
 * read function for each. Each grammar is a function-local static set of subcommands built on
 * first use. Records bind struct fields to positionals and options. Nested entries place a whole
 * sub-grammar, such as the audit sinks, inside a wrapper struct's command field. The order of
 * entries in each set is the order the tests expect in the help listing printed when no subcommand
 * is given.
 */
#include "cv-commands/grammar/admin.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

const cli::Subcommands<AuditSinkCommand>& audit_sink_subcommands() {
  using namespace audit_sink_cmd;
  using E = AuditSinkCommand;
  // The sink's contents come from a JSON file given as a path; this grammar only reads the path,
  // not the file.
  static const cli::Record<Create> create("Create", {bind(&Create::file, Arg::positional("file"))});
  // Positionals are read in the order bound, the id first and then the file, as in `audit sink
  // update s-1 s.json`.
  static const cli::Record<Update> update("Update", {
                                                        bind(&Update::id, Arg::positional("id")),
                                                        bind(&Update::file, Arg::positional("file")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Audit sinks"),
      cli::record_variant<E>("create", "Create a sink from a JSON file (kind, config, credential, start_after_seq)",
                             create),
      cli::record_variant<E>("update", "Update a sink from a JSON file", update),
      cli::record_variant<E>("delete", "Delete a sink", del),
  });
  return s;
}

const cli::Subcommands<AuditCommand>& audit_subcommands() {
  using namespace audit_cmd;
  using E = AuditCommand;
  // All four filters are optional single-valued options. --object and --since take any text; the
  // help only names the expected forms.
  static const cli::Record<Events> events("Events", {
                                                        bind(&Events::object, Arg::option("object").help("KIND/ID")),
                                                        bind(&Events::actor, Arg::option("actor")),
                                                        bind(&Events::since, Arg::option("since").help("RFC 3339")),
                                                        bind(&Events::action, Arg::option("action")),
                                                    });
  // The sink grammar is parsed by audit_sink_subcommands() and its result is stored in
  // Sink::command, which gives AuditCommand(Sink{...}).
  static const cli::Subcommands<E> s({
      cli::record_variant<E>("events", "Audit events", events),
      cli::nested<E, Sink>("sink", "Audit sinks", &Sink::command, audit_sink_subcommands()),
  });
  return s;
}

const cli::Subcommands<AssistantProvidersCommand>& assistant_providers_subcommands() {
  using namespace assistant_providers_cmd;
  using E = AssistantProvidersCommand;
  static const cli::Record<Set> set("Set", {bind(&Set::file, Arg::positional("file"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, Get>("get", "The providers"),
      cli::record_variant<E>("set", "Replace the provider list from a JSON file ({\"items\": [...]})", set),
  });
  return s;
}

const cli::Subcommands<AssistantCommand>& assistant_subcommands() {
  using namespace assistant_cmd;
  // Only one subcommand exists, so AssistantCommand has a single alternative and every parse goes
  // through providers.
  static const cli::Subcommands<AssistantCommand> s({
      cli::nested<AssistantCommand, Providers>("providers", "LLM providers", &Providers::command,
                                               assistant_providers_subcommands()),
  });
  return s;
}

const cli::Subcommands<PlatformTenantCommand>& platform_tenant_subcommands() {
  using namespace platform_tenant_cmd;
  using E = PlatformTenantCommand;
  static const cli::Record<Show> show("Show", {bind(&Show::tenant, Arg::positional("tenant"))});
  // The tenant comes first, then the patch file; with only the tenant given, <FILE> is reported
  // missing.
  static const cli::Record<Update> update("Update", {
                                                        bind(&Update::tenant, Arg::positional("tenant")),
                                                        bind(&Update::file, Arg::positional("file")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::tenant, Arg::positional("tenant"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Tenants"),
      cli::record_variant<E>("show", "A tenant", show),
      cli::record_variant<E>("update", "Update a tenant (JSON patch body from a file)", update),
      cli::record_variant<E>("delete", "Delete a tenant", del),
  });
  return s;
}

const cli::Subcommands<PlatformCatalogCommand>& platform_catalog_subcommands() {
  using namespace platform_catalog_cmd;
  // Catalog import reads a single bundle path; the grammar does not open the bundle itself.
  static const cli::Record<Import> import("Import", {bind(&Import::file, Arg::positional("file"))});
  static const cli::Subcommands<PlatformCatalogCommand> s({
      cli::record_variant<PlatformCatalogCommand>("import", "Import a signed catalog bundle", import),
  });
  return s;
}

const cli::Subcommands<PlatformCommand>& platform_subcommands() {
  using namespace platform_cmd;
  using E = PlatformCommand;
  // Both filters are optional, so `platform audit` with no options yields an empty Audit.
  static const cli::Record<Audit> audit("Audit", {
                                                     bind(&Audit::tenant, Arg::option("tenant")),
                                                     bind(&Audit::action, Arg::option("action")),
                                                 });
  // Tenants and catalog are nested grammars and audit is a plain record, listed in the order the
  // help shows them.
  static const cli::Subcommands<E> s({
      cli::nested<E, Tenant>("tenant", "Tenants", &Tenant::command, platform_tenant_subcommands()),
      cli::nested<E, Catalog>("catalog", "Catalog bundles", &Catalog::command, platform_catalog_subcommands()),
      cli::record_variant<E>("audit", "Platform audit events", audit),
  });
  return s;
}

}  // namespace

// These wrappers forward to the static grammars; the first call of either function in a pair
// builds its grammar.
void declare_audit_command(cli::Command& cmd) { audit_subcommands().declare(cmd); }
cli::ReadResult<AuditCommand> read_audit_command(const cli::ArgMatches& m) { return audit_subcommands().read(m); }
void declare_assistant_command(cli::Command& cmd) { assistant_subcommands().declare(cmd); }
cli::ReadResult<AssistantCommand> read_assistant_command(const cli::ArgMatches& m) {
  return assistant_subcommands().read(m);
}
void declare_platform_command(cli::Command& cmd) { platform_subcommands().declare(cmd); }
cli::ReadResult<PlatformCommand> read_platform_command(const cli::ArgMatches& m) {
  return platform_subcommands().read(m);
}

}  // namespace cv::commands
