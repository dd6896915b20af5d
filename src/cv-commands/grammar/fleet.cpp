#include "cv-commands/grammar/fleet.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

const cli::Subcommands<SecretCommand>& secret_subcommands() {
  using namespace secret_cmd;
  using E = SecretCommand;
  static const cli::Record<List> list("List", {
                                                  bind(&List::owner, Arg::option("owner")),
                                                  bind(&List::unset, Arg::flag("unset").help(
                                                                         "Only referenced secrets without a value")),
                                              });
  static const cli::Record<Show> show("Show", {bind(&Show::name, Arg::positional("name"))});
  static const cli::Record<Set> set(
      "Set", {
                 bind(&Set::name, Arg::positional("name")),
                 bind(&Set::from_file, Arg::option("from_file")),
                 bind(&Set::message, Arg::option("message").short_name('m')),
                 bind(&Set::change_set,
                      Arg::option("change_set").value_name("CS").help(
                          "Stage the first value of a Secret this change set adds; its merge writes it")),
             });
  static const cli::Record<Disable> disable("Disable", {
                                                           bind(&Disable::name, Arg::positional("name")),
                                                           bind(&Disable::version, Arg::positional("version")),
                                                       });
  static const cli::Record<Deliveries> deliveries("Deliveries", {bind(&Deliveries::name, Arg::positional("name"))});
  static const cli::Subcommands<SecretCommand> s({
      cli::record_variant<E>("list", "Secrets with owner, current version and use; never values", list),
      cli::record_variant<E>("show", "Versions and the agents that reference it", show),
      cli::record_variant<E>("set", "Write a new version, read from stdin or a file", set),
      cli::record_variant<E>("disable", "Disable a version; agents fall back to the previous one", disable),
      cli::record_variant<E>("deliveries", "Delivery audit", deliveries),
  });
  return s;
}

const cli::Subcommands<TargetsCommand>& targets_subcommands() {
  using namespace targets_cmd;
  using E = TargetsCommand;
  static const cli::Record<Show> show(
      "Show", {
                  bind(&Show::name, Arg::positional("name")),
                  bind(&Show::version, Arg::option("version").help("A kept version instead of the current one")),
                  // A long option of one letter: there is no -q.
                  bind(&Show::q, Arg::option("q").help(
                                     "Only targets whose key, address, name or an attribute contains this")),
              });
  static const cli::Record<Versions> versions("Versions", {bind(&Versions::name, Arg::positional("name"))});
  static const cli::Record<Diff> diff(
      "Diff", {
                  bind(&Diff::name, Arg::positional("name")),
                  bind(&Diff::version, Arg::positional("version")),
                  bind(&Diff::against, Arg::option("against").help("The earlier version; default the one before")),
              });
  static const cli::Record<Runs> runs("Runs", {bind(&Runs::name, Arg::positional("name"))});
  static const cli::Record<Push> push("Push", {
                                                  bind(&Push::name, Arg::positional("name")),
                                                  bind(&Push::file, Arg::positional("file")),
                                                  bind(&Push::dry_run, Arg::flag("dry_run").help(
                                                                           "Print the effect; write nothing")),
                                              });
  static const cli::Subcommands<TargetsCommand> s({
      cli::unit<E, List>("list", "Target sets with their source, current version and the uses that read them"),
      cli::record_variant<E>("show", "A set's targets, of its current version or of one version", show),
      cli::record_variant<E>("versions", "The kept versions of a set", versions),
      cli::record_variant<E>("diff", "Targets added, removed and changed between two versions", diff),
      cli::record_variant<E>("runs", "A set's runs", runs),
      cli::record_variant<E>("push", "Replace a pushed set's targets from a CSV or JSON file", push),
  });
  return s;
}

const cli::Subcommands<InventoryCommand>& inventory_subcommands() {
  using namespace inventory_cmd;
  static const cli::Record<Push> push("Push", {
                                                  bind(&Push::connection, Arg::positional("connection")),
                                                  bind(&Push::file, Arg::positional("file")),
                                                  bind(&Push::dry_run, Arg::flag("dry_run").help(
                                                                           "Print the effect; write nothing")),
                                              });
  static const cli::Record<Records> records(
      "Records", {
                     bind(&Records::connection, Arg::positional("connection")),
                     bind(&Records::missing, Arg::flag("missing").help("Only records whose host never reported")),
                 });
  static const cli::Subcommands<InventoryCommand> s({
      cli::record_variant<InventoryCommand>("push", "Replace an inventory connection's records from a CSV or JSON file",
                                            push),
      cli::record_variant<InventoryCommand>("records", "The connection's records and whether their hosts report",
                                            records),
  });
  return s;
}

const cli::Subcommands<UsageCommand>& usage_subcommands() {
  using namespace usage_cmd;
  static const cli::Record<Show> show("Show", {bind(&Show::host, Arg::positional("host").help("Host name or agent id"))});
  static const cli::Subcommands<UsageCommand> s({
      cli::unit<UsageCommand, List>("list", "Hosts that collect software usage, with their last collection"),
      cli::record_variant<UsageCommand>("show", "What a host is configured to collect, and how collection is going",
                                        show),
  });
  return s;
}

}  // namespace

void declare_secret_command(cli::Command& cmd) { secret_subcommands().declare(cmd); }
cli::ReadResult<SecretCommand> read_secret_command(const cli::ArgMatches& m) { return secret_subcommands().read(m); }
void declare_targets_command(cli::Command& cmd) { targets_subcommands().declare(cmd); }
cli::ReadResult<TargetsCommand> read_targets_command(const cli::ArgMatches& m) { return targets_subcommands().read(m); }
void declare_inventory_command(cli::Command& cmd) { inventory_subcommands().declare(cmd); }
cli::ReadResult<InventoryCommand> read_inventory_command(const cli::ArgMatches& m) {
  return inventory_subcommands().read(m);
}
void declare_usage_command(cli::Command& cmd) { usage_subcommands().declare(cmd); }
cli::ReadResult<UsageCommand> read_usage_command(const cli::ArgMatches& m) { return usage_subcommands().read(m); }

}  // namespace cv::commands
