/*
 * Defines the command-line grammar of four command families (connections, connectors, trust
 * anchors and network zones) as subcommand tables, each built once in a function-local static on
 * first use. Each table entry ties a subcommand name and its help text to one alternative of the
 * family's variant: either a unit alternative that takes no arguments, or a record whose bindings
 * map positionals and options onto the alternative's struct fields. The exported declare_*
 * functions add a family's subcommands to a caller's Command, and the matching read_* functions
 * turn the matches from parsing that Command back into the family's variant. A caller declares
 * first, parses with that Command, then reads the resulting subcommand matches with the same
 * family's reader.
 */
#include "cv-commands/grammar/connection.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// Every record here is a function-local static built on first call, so declaring and reading share
// the same bindings.
const cli::Subcommands<ConnectionCommand>& connection_subcommands() {
  using namespace connection_cmd;
  using E = ConnectionCommand;
  static const cli::Record<Show> show("Show", {bind(&Show::connection, Arg::positional("connection"))});
  static const cli::Record<Create> create("Create", {bind(&Create::file, Arg::positional("file"))});
  static const cli::Record<Update> update("Update", {
                                                        bind(&Update::connection, Arg::positional("connection")),
                                                        bind(&Update::file, Arg::positional("file")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::connection, Arg::positional("connection"))});
  static const cli::Record<Runs> runs("Runs", {bind(&Runs::connection, Arg::positional("connection"))});
  static const cli::Record<Run> run("Run", {bind(&Run::connection, Arg::positional("connection"))});
  static const cli::Record<Apply> apply("Apply", {
                                                     bind(&Apply::connection, Arg::positional("connection")),
                                                     bind(&Apply::run, Arg::positional("run")),
                                                 });
  static const cli::Record<Discard> discard("Discard", {
                                                           bind(&Discard::connection, Arg::positional("connection")),
                                                           bind(&Discard::run, Arg::positional("run")),
                                                       });
  static const cli::Record<CloudSetup> cloud_setup("CloudSetup",
                                                   {bind(&CloudSetup::connection, Arg::positional("connection"))});
  // Text, not a path: "-" stands for standard input.
  static const cli::Record<CloudDiscover> cloud_discover("CloudDiscover",
                                                         {bind(&CloudDiscover::file, Arg::positional("file"))});
  static const cli::Record<CloudManage> cloud_manage(
      "CloudManage", {
                         bind(&CloudManage::connection, Arg::positional("connection")),
                         bind(&CloudManage::action, Arg::positional("action").value_parser(
                                                        cli::listed_text_parser({"check", "renew", "disconnect"}))),
                     });
  static const cli::Record<CloudExport> cloud_export(
      "CloudExport",
      {
          bind(&CloudExport::connection, Arg::positional("connection")),
          bind(&CloudExport::layer_path, Arg::positional("layer_path")),
          bind(&CloudExport::signal,
               Arg::positional("signal").value_parser(cli::listed_text_parser({"metrics", "logs"}))),
          bind(&CloudExport::change_set,
               Arg::option("change_set").help("Add to this draft change set instead of a new one")),
          bind(&CloudExport::measurements, Arg::option("measurements")
                                               .long_name("measurement")
                                               .help("Telegraf: export only this measurement (repeatable)")),
          bind(&CloudExport::inputs,
               Arg::option("inputs").long_name("input").help("Vector: a component output the sink reads (repeatable)")),
          bind(&CloudExport::labels, Arg::option("labels").long_name("label").help(
                                         "Vector logs: a static stream label KEY=VALUE (repeatable)")),
          bind(&CloudExport::min_assurance, Arg::option("min_assurance")
                                                .value_parser(cli::listed_text_parser({"low", "high"}))
                                                .default_value("low")),
      });
  // Each entry pairs a subcommand name and its help text with an alternative of ConnectionCommand;
  // "list" is a unit alternative that takes no arguments.
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Connections with their last and held runs"),
      cli::record_variant<E>("show", "One connection", show),
      cli::record_variant<E>(
          "create", "Create a connection from a JSON file (name, kind, config, credential, label_keys, limits)", create),
      cli::record_variant<E>(
          "update", "Update a connection from a JSON file (config, credential, label_keys, limits, enabled)", update),
      cli::record_variant<E>("delete", "Delete a connection with the labels it wrote", del),
      cli::record_variant<E>("runs", "Runs, newest first", runs),
      cli::record_variant<E>("run", "Run a pulled connection now (directory: a team sync) and wait for it", run),
      cli::record_variant<E>("apply", "Apply a held run", apply),
      cli::record_variant<E>("discard", "Discard a held run", discard),
      cli::record_variant<E>("cloud-setup",
                             "Inspect a linked Grafana Cloud stack and the provider resources it owns (tenant admin)",
                             cloud_setup),
      cli::record_variant<E>("cloud-discover",
                             "Preview discovered endpoints with a management CAP JSON request (use - for stdin)",
                             cloud_discover),
      cli::record_variant<E>("cloud-manage", "Check, renew or disconnect the connection's management credential",
                             cloud_manage),
      cli::record_variant<E>(
          "cloud-export", "Draft the next step of sending a Layer's data to the stack: its writer Secret, then its Route",
          cloud_export),
  });
  return s;
}

const cli::Subcommands<ConnectorCommand>& connector_subcommands() {
  using namespace connector_cmd;
  using E = ConnectorCommand;
  static const cli::Record<Show> show("Show", {bind(&Show::connector, Arg::positional("connector"))});
  static const cli::Record<Forget> forget("Forget", {bind(&Forget::connector, Arg::positional("connector"))});
  // "list" and "workloads" take no arguments; show and forget take one connector positional.
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Connectors with their state"),
      cli::record_variant<E>("show", "A connector (`<cluster>/<namespace>` or id): workloads, pods, conditions, instances",
                             show),
      cli::record_variant<E>("forget", "Forget a connector with the instances it enrolled", forget),
      cli::unit<E, Workloads>("workloads", "Workload objects and what their connectors applied"),
  });
  return s;
}

const cli::Subcommands<TrustAnchorCommand>& trust_anchor_subcommands() {
  using namespace trust_anchor_cmd;
  using E = TrustAnchorCommand;
  // Only name is positional; the certificate, CRL URL and host mapping arrive as options.
  static const cli::Record<Create> create("Create", {
                                                        bind(&Create::name, Arg::positional("name")),
                                                        bind(&Create::ca_cert, Arg::option("ca_cert").help(
                                                                                   "CA certificate(s), PEM")),
                                                        bind(&Create::crl_url, Arg::option("crl_url")),
                                                        bind(&Create::host_mapping, Arg::option("host_mapping")),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Trust anchors"),
      cli::record_variant<E>("create", "Add a trust anchor", create),
      cli::record_variant<E>("delete", "Delete a trust anchor", del),
  });
  return s;
}

const cli::Subcommands<ZoneCommand>& zone_subcommands() {
  using namespace zone_cmd;
  using E = ZoneCommand;
  // labels is marked required explicitly, so "create" needs at least a CIDR and a labels value.
  static const cli::Record<Create> create("Create", {
                                                        bind(&Create::cidr, Arg::positional("cidr")),
                                                        bind(&Create::labels, Arg::positional("labels").required()),
                                                    });
  static const cli::Record<Delete> del("Delete", {bind(&Delete::id, Arg::positional("id"))});
  static const cli::Subcommands<E> s({
      cli::unit<E, List>("list", "Network zones"),
      cli::record_variant<E>("create", "Create a zone: CIDR KEY=VALUE\u2026", create),
      cli::record_variant<E>("delete", "Delete a zone", del),
  });
  return s;
}

}  // namespace

// Each family has a pair: the declare function adds its subcommands to cmd, and the read function
// turns matches from parsing that cmd back into the family's variant.
void declare_connection_command(cli::Command& cmd) { connection_subcommands().declare(cmd); }
cli::ReadResult<ConnectionCommand> read_connection_command(const cli::ArgMatches& m) {
  return connection_subcommands().read(m);
}
void declare_connector_command(cli::Command& cmd) { connector_subcommands().declare(cmd); }
cli::ReadResult<ConnectorCommand> read_connector_command(const cli::ArgMatches& m) {
  return connector_subcommands().read(m);
}
void declare_trust_anchor_command(cli::Command& cmd) { trust_anchor_subcommands().declare(cmd); }
cli::ReadResult<TrustAnchorCommand> read_trust_anchor_command(const cli::ArgMatches& m) {
  return trust_anchor_subcommands().read(m);
}
void declare_zone_command(cli::Command& cmd) { zone_subcommands().declare(cmd); }
cli::ReadResult<ZoneCommand> read_zone_command(const cli::ArgMatches& m) { return zone_subcommands().read(m); }

}  // namespace cv::commands
