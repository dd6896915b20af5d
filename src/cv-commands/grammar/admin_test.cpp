/*
 * Checks the audit, assistant and platform grammars by parsing whole command lines into variants,
 * and by matching the exact error text and exit code 2 for bad ones. It also parses a family name
 * with no subcommand and looks for the help listing of its subcommands. That check pins down their
 * order and the help texts declared in admin.cpp.
 */
#include "cv-commands/grammar/admin.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_admin_test {

using namespace cv::testing;

TEST(AuditGrammar, CommandLines) {
  using namespace audit_cmd;
  // Words are passed separately where a value is empty, and an empty sink id is accepted. -o json
  // on sink list leaves the record unchanged, and --object takes any text, with or without a
  // slash.
  check_records({
      {words("audit events"), AuditCommand(Events{})},
      {words("audit events --object team/a/b --since yesterday --actor u1 --action delete"),
       AuditCommand(Events{"team/a/b", "u1", "yesterday", "delete"})},
      {words("audit events --object noslash"), AuditCommand(Events{"noslash", {}, {}, {}})},
      {words("audit sink list -o json"), AuditCommand(Sink{audit_sink_cmd::List{}})},
      {words("audit sink create s.json"), AuditCommand(Sink{audit_sink_cmd::Create{"s.json"}})},
      {words("audit sink update s-1 s.json"), AuditCommand(Sink{audit_sink_cmd::Update{"s-1", "s.json"}})},
      {{"audit", "sink", "delete", ""}, AuditCommand(Sink{audit_sink_cmd::Delete{""}})},
  });
  // An empty file path, unlike an empty id, fails with the "value is required" message. A second
  // --actor and a third positional are errors too.
  check_errors({
      {words("audit events --actor a --actor b"), 2,
       repeated_error("--actor <ACTOR>", "corvctl audit events [OPTIONS]")},
      {words("audit sink update s-1"), 2, missing_error({"<FILE>"}, "corvctl audit sink update [OPTIONS] <ID> <FILE>")},
      {words("audit sink delete a b"), 2, unexpected_error("b", "corvctl audit sink delete [OPTIONS] <ID>")},
      {{"audit", "sink", "create", ""}, 2,
       "error: a value is required for '<FILE>' but none was supplied\n" + kMoreInfo},
  });
  // Without a subcommand, the parse fails with exit code 2, and the error text includes the
  // subcommand list with aligned help texts.
  auto alone = parse_words(words("audit sink"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_NE(alone.error().text.find("  list    Audit sinks\n  create  Create a sink from a JSON file"),
            std::string::npos)
      << alone.error().text;
}

TEST(AssistantAndPlatformGrammar, CommandLines) {
  // --no-wait and --context are accepted even though no field here binds them, and they leave the
  // record unchanged; an empty tenant name also parses.
  check_records({
      {words("assistant providers get"), AssistantCommand(assistant_cmd::Providers{assistant_providers_cmd::Get{}})},
      {words("assistant providers set p.json"),
       AssistantCommand(assistant_cmd::Providers{assistant_providers_cmd::Set{"p.json"}})},
      {words("platform tenant list"), PlatformCommand(platform_cmd::Tenant{platform_tenant_cmd::List{}})},
      {{"platform", "tenant", "show", ""}, PlatformCommand(platform_cmd::Tenant{platform_tenant_cmd::Show{""}})},
      {words("platform tenant update acme patch.json"),
       PlatformCommand(platform_cmd::Tenant{platform_tenant_cmd::Update{"acme", "patch.json"}})},
      {words("platform tenant delete acme"), PlatformCommand(platform_cmd::Tenant{platform_tenant_cmd::Delete{"acme"}})},
      {words("platform catalog import bundle.tar --no-wait"),
       PlatformCommand(platform_cmd::Catalog{platform_catalog_cmd::Import{"bundle.tar"}})},
      {words("platform audit"), PlatformCommand(platform_cmd::Audit{})},
      {words("platform audit --tenant acme --action login --context dev"),
       PlatformCommand(platform_cmd::Audit{"acme", "login"})},
  });
  // A top-level `tenant show` exists apart from `platform tenant` and takes no positional, so acme
  // is unexpected there.
  check_errors({
      {words("tenant show acme"), 2, unexpected_error("acme", "corvctl tenant show [OPTIONS]")},
      {words("platform tenant update acme"), 2,
       missing_error({"<FILE>"}, "corvctl platform tenant update [OPTIONS] <TENANT> <FILE>")},
      {words("platform tenant show a b"), 2, unexpected_error("b", "corvctl platform tenant show [OPTIONS] <TENANT>")},
      {{"platform", "catalog", "import", ""}, 2,
       "error: a value is required for '<FILE>' but none was supplied\n" + kMoreInfo},
      {{"assistant", "providers", "set", ""}, 2,
       "error: a value is required for '<FILE>' but none was supplied\n" + kMoreInfo},
  });
  // Without a subcommand, `platform tenant` fails and lists list, show and update first, in the
  // declared order.
  auto tenant = parse_words(words("platform tenant"));
  ASSERT_FALSE(tenant);
  EXPECT_NE(tenant.error().text.find("  list    Tenants\n  show    A tenant\n  update  "), std::string::npos)
      << tenant.error().text;
  // The platform listing must show tenant, catalog and audit in the declared order, with their
  // help texts aligned.
  auto platform = parse_words(words("platform"));
  ASSERT_FALSE(platform);
  EXPECT_NE(platform.error().text.find("  tenant   Tenants\n  catalog  Catalog bundles\n  audit    Platform audit events\n"),
            std::string::npos)
      << platform.error().text;
}

}  // namespace grammar_admin_test
}  // namespace cv::commands
