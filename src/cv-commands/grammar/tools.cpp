/*
 * Defines the argument grammar of the telegraf-parse, vector-vrl and mib tools and of the catalog
 * subcommands. Each grammar is a function-local static table that binds a field of the result
 * struct to an Arg definition. The exported declare functions add those arguments to a
 * cli::Command, and the matching read functions turn parsed matches back into the struct. Both
 * sides use the same static table, so a name, default or required mark changed in one binding
 * changes declaring and reading together.
 */
#include "cv-commands/grammar/tools.hpp"

#include "cv-commands/grammar/option_defaults.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// `--version` of the tools is an ordinary option: the program's own version
// flag belongs to the root alone.
const cli::Record<TelegrafParseArgs>& telegraf_parse_args() {
  // The static is built on first call and reused by every later declare or read. samples is
  // required, so a line that has options but no sample files is rejected with a missing
  // <SAMPLES>... error.
  static const cli::Record<TelegrafParseArgs> r(
      "TelegrafParseArgs",
      {
          bind(&TelegrafParseArgs::version,
               Arg::option("version").help("Telegraf version (default: the most common among the tenant's Telegraf agents)")),
          bind(&TelegrafParseArgs::parser, Arg::option("parser").help("Parser (data_format), e.g. json_v2")),
          bind(&TelegrafParseArgs::config, Arg::option("config").help("Parser config (TOML)")),
          bind(&TelegrafParseArgs::metric_name, Arg::option("metric_name")),
          bind(&TelegrafParseArgs::time, Arg::option("time").help("Time for metrics without a timestamp (RFC 3339)")),
          bind(&TelegrafParseArgs::samples, Arg::positional("samples").required()),
      });
  return r;
}

// vector-vrl takes events as its only positional argument, and it is required.
const cli::Record<VectorVrlArgs>& vector_vrl_args() {
  static const cli::Record<VectorVrlArgs> r(
      "VectorVrlArgs",
      {
          bind(&VectorVrlArgs::version,
               Arg::option("version").help("Vector version (default: the most common among the tenant's Vector agents)")),
          bind(&VectorVrlArgs::program, Arg::option("program").help("The VRL program (the `source` of a remap transform)")),
          bind(&VectorVrlArgs::time, Arg::option("time").help("What now() returns (RFC 3339; default: the current time)")),
          bind(&VectorVrlArgs::timezone,
               Arg::option("timezone").help("Timezone for functions taking one (IANA name; default UTC)")),
          bind(&VectorVrlArgs::tables,
               Arg::option("tables").long_name("table").value_name("NAME=FILE").help(
                   "An enrichment table NAME=FILE: a JSON array of row objects, or CSV with a header line (repeatable)")),
          bind(&VectorVrlArgs::events,
               Arg::positional("events").required().help("Event files: a JSON array, one JSON value, or JSON lines")),
      });
  return r;
}

// objects is given with the repeatable --object. instance has the default "inputs.snmp", so the
// read record holds that when the option is absent. files appears as <FILE>... and must be given
// at least once.
const cli::Record<MibArgs>& mib_args() {
  static const cli::Record<MibArgs> r(
      "MibArgs",
      {
          bind(&MibArgs::objects, Arg::option("objects").long_name("object").value_name("NAME").help(
                                      "Only these objects and those below them; with --telegraf, the objects to poll")),
          bind(&MibArgs::telegraf, Arg::flag("telegraf").help("Print inputs.snmp options with numeric OIDs for the objects")),
          bind(&MibArgs::instance, Arg::option("instance")
                                       .value_name("KEY")
                                       .default_value("inputs.snmp")
                                       .help("Instance key of the printed options")),
          bind(&MibArgs::files, Arg::positional("files").value_name("FILE").required().help(
                                    "MIB files; names resolve across them and the SNMPv2-SMI roots")),
      });
  return r;
}

// Two subcommands share the CatalogCommand result. The default of search's --kind comes from
// option_default_text(OptionDefault::catalog_kind), and that text must be a valid kind value. In
// both subcommands --version is an ordinary option that takes a value.
const cli::Subcommands<CatalogCommand>& catalog_subcommands() {
  using namespace catalog_cmd;
  static const cli::Record<Search> search("Search", {
                                                        bind(&Search::query, Arg::positional("query")),
                                                        bind(&Search::kind, Arg::option("kind").default_value(
                                                                                option_default_text(OptionDefault::catalog_kind))),
                                                        bind(&Search::version, Arg::option("version")),
                                                    });
  static const cli::Record<Show> show("Show", {
                                                  bind(&Show::kind, Arg::positional("kind")),
                                                  bind(&Show::plugin, Arg::positional("plugin").help(
                                                                          "SECTION.PLUGIN, e.g. inputs.cpu")),
                                                  bind(&Show::version, Arg::option("version")),
                                              });
  // Each entry maps a subcommand name and its about text to the record of one CatalogCommand
  // alternative. The list order is the order shown in help.
  static const cli::Subcommands<CatalogCommand> s({
      cli::record_variant<CatalogCommand>("search", "Search plugins", search),
      cli::record_variant<CatalogCommand>("show", "A plugin: options, schema, sample and docs", show),
  });
  return s;
}

}  // namespace

// Thin wrappers that pass through to the shared static tables, so the grammar's tables stay
// private to this file.
void declare_telegraf_parse_args(cli::Command& cmd) { telegraf_parse_args().declare(cmd); }
cli::ReadResult<TelegrafParseArgs> read_telegraf_parse_args(const cli::ArgMatches& m) {
  return telegraf_parse_args().read(m);
}
void declare_vector_vrl_args(cli::Command& cmd) { vector_vrl_args().declare(cmd); }
cli::ReadResult<VectorVrlArgs> read_vector_vrl_args(const cli::ArgMatches& m) { return vector_vrl_args().read(m); }
void declare_mib_args(cli::Command& cmd) { mib_args().declare(cmd); }
cli::ReadResult<MibArgs> read_mib_args(const cli::ArgMatches& m) { return mib_args().read(m); }
void declare_catalog_command(cli::Command& cmd) { catalog_subcommands().declare(cmd); }
cli::ReadResult<CatalogCommand> read_catalog_command(const cli::ArgMatches& m) { return catalog_subcommands().read(m); }

}  // namespace cv::commands
