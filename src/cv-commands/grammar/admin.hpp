// Arguments of the administration commands: users, teams and role bindings
// (admin_users.hpp), connections, connectors, trust anchors and zones
// (connection.hpp), the access commands (access.hpp), and here `audit`,
// `assistant` and `platform`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/access.hpp"
#include "cv-commands/grammar/admin_users.hpp"
#include "cv-commands/grammar/connection.hpp"

namespace cv::commands {

namespace audit_sink_cmd {
// As with the access commands, each subcommand struct holds its parsed arguments and a defaulted
// operator==, so whole parsed commands can be compared.
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  // Stored as a std::filesystem::path. The parser rejects an empty file argument, unlike the
  // string ids.
  std::filesystem::path file;
  bool operator==(const Create&) const = default;
};
struct Update {
  std::string id;
  std::filesystem::path file;
  bool operator==(const Update&) const = default;
};
struct Delete {
  // An empty id parses and is stored as an empty string.
  std::string id;
  bool operator==(const Delete&) const = default;
};
}  // namespace audit_sink_cmd

// Each alternative is one sink action. The variant's constructors are inherited, so a single
// action converts directly, as in AuditSinkCommand(audit_sink_cmd::List{}).
struct AuditSinkCommand
    : std::variant<audit_sink_cmd::List, audit_sink_cmd::Create, audit_sink_cmd::Update, audit_sink_cmd::Delete> {
  using variant::variant;
};

namespace audit_cmd {
// Every filter is optional and stays nullopt when its option is not given.
struct Events {
  std::optional<std::string> object;
  std::optional<std::string> actor;
  std::optional<std::string> since;
  std::optional<std::string> action;
  bool operator==(const Events&) const = default;
};
// Wraps the whole sink subcommand, so AuditCommand needs only one alternative for every sink
// action.
struct Sink {
  AuditSinkCommand command;
  bool operator==(const Sink&) const = default;
};
}  // namespace audit_cmd

struct AuditCommand : std::variant<audit_cmd::Events, audit_cmd::Sink> {
  using variant::variant;
};

namespace assistant_providers_cmd {
struct Get {
  bool operator==(const Get&) const = default;
};
struct Set {
  std::filesystem::path file;
  bool operator==(const Set&) const = default;
};
}  // namespace assistant_providers_cmd

// get has no arguments; set carries the JSON file that holds the provider list.
struct AssistantProvidersCommand : std::variant<assistant_providers_cmd::Get, assistant_providers_cmd::Set> {
  using variant::variant;
};

namespace assistant_cmd {
struct Providers {
  AssistantProvidersCommand command;
  bool operator==(const Providers&) const = default;
};
}  // namespace assistant_cmd

// Has one alternative because providers is the only assistant subcommand.
struct AssistantCommand : std::variant<assistant_cmd::Providers> {
  using variant::variant;
};

namespace platform_tenant_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  // Any text parses here, including an empty string.
  std::string tenant;
  bool operator==(const Show&) const = default;
};
struct Update {
  std::string tenant;
  // The JSON patch body file; only its path is read here.
  std::filesystem::path file;
  bool operator==(const Update&) const = default;
};
struct Delete {
  std::string tenant;
  bool operator==(const Delete&) const = default;
};
}  // namespace platform_tenant_cmd

struct PlatformTenantCommand : std::variant<platform_tenant_cmd::List, platform_tenant_cmd::Show,
                                            platform_tenant_cmd::Update, platform_tenant_cmd::Delete> {
  using variant::variant;
};

namespace platform_catalog_cmd {
struct Import {
  std::filesystem::path file;
  bool operator==(const Import&) const = default;
};
}  // namespace platform_catalog_cmd

struct PlatformCatalogCommand : std::variant<platform_catalog_cmd::Import> {
  using variant::variant;
};

namespace platform_cmd {
// Tenant and Catalog wrap nested grammars the same way Sink does for audit.
struct Tenant {
  PlatformTenantCommand command;
  bool operator==(const Tenant&) const = default;
};
struct Catalog {
  PlatformCatalogCommand command;
  bool operator==(const Catalog&) const = default;
};
struct Audit {
  // Both fields are nullopt when `platform audit` is given without options.
  std::optional<std::string> tenant;
  std::optional<std::string> action;
  bool operator==(const Audit&) const = default;
};
}  // namespace platform_cmd

struct PlatformCommand : std::variant<platform_cmd::Tenant, platform_cmd::Catalog, platform_cmd::Audit> {
  using variant::variant;
};

// Each declare registers a family's subcommands on a cli::Command, and each read turns the parsed
// matches into that family's variant.
void declare_audit_command(cli::Command& cmd);
cli::ReadResult<AuditCommand> read_audit_command(const cli::ArgMatches& m);
void declare_assistant_command(cli::Command& cmd);
cli::ReadResult<AssistantCommand> read_assistant_command(const cli::ArgMatches& m);
void declare_platform_command(cli::Command& cmd);
cli::ReadResult<PlatformCommand> read_platform_command(const cli::ArgMatches& m);

}  // namespace cv::commands
