/*
 * Builds the grammar of `hosts` and of the `host` subcommands as records that bind each struct
 * member to a command-line argument, and exposes each record through a declare/read pair. Every
 * record lives in a function-local static that is built once, on the first call. Declare and read
 * therefore use the same table, and a read only makes sense on matches from a command declared
 * through it.
 */
#include "cv-commands/grammar/hosts.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// Three options, each left empty when absent. --sort allows hyphen values, so in "--sort
// -last_seen_at" the leading '-' is taken as part of the value rather than as the start of another
// option.
const cli::Record<HostsArgs>& hosts_args() {
  static const cli::Record<HostsArgs> r(
      "HostsArgs",
      {
          bind(&HostsArgs::selector,
               Arg::option("selector").help("Selector in the short form, e.g. 'stage in (prod),!decommissioned'")),
          bind(&HostsArgs::kind, Arg::option("kind").help("Host kind (server, client, pod)")),
          bind(&HostsArgs::sort, Arg::option("sort").allow_hyphen_values().help(
                                     "Order: name, kind, owner or last_seen_at; a leading '-' descends")),
      });
  return r;
}

const cli::Subcommands<HostCommand>& host_subcommands() {
  using namespace host_cmd;
  static const cli::Record<Show> show("Show", {bind(&Show::host, Arg::positional("host"))});
  // labels is marked required, so at least one word must follow the host. Each word becomes one
  // element, and "a=1,b=2" stays a single label.
  static const cli::Record<Label> label("Label", {
                                                     bind(&Label::host, Arg::positional("host")),
                                                     bind(&Label::labels, Arg::positional("labels").required()),
                                                 });
  static const cli::Record<Forget> forget("Forget", {bind(&Forget::host, Arg::positional("host"))});
  // Exactly one of --team and --none: --team is needed unless --none is
  // given, and the two exclude each other.
  static const cli::Record<Owner> owner(
      "Owner", {
                   bind(&Owner::selector, Arg::option("selector")),
                   bind(&Owner::team, Arg::option("team").required_unless_present("none").help("Team slug")),
                   bind(&Owner::none, Arg::flag("none").conflicts_with("team").help("Clear the owner")),
               });
  // Each entry gives the subcommand's name as typed and its help text, and wraps its record as one
  // HostCommand alternative.
  static const cli::Subcommands<HostCommand> s({
      cli::record_variant<HostCommand>("show", "Labels by source, agents, matching layers", show),
      cli::record_variant<HostCommand>("label", "Set (KEY=VALUE) or remove (KEY-) manual labels", label),
      cli::record_variant<HostCommand>("forget", "Forget the host and revoke its agents' credentials", forget),
      cli::record_variant<HostCommand>(
          "owner", "Set or clear the owner team of the hosts a selector matches (an admin's assignment)", owner),
  });
  return s;
}

}  // namespace

// Both declare and read go through the same static, so they stay in step.
void declare_hosts_args(cli::Command& cmd) { hosts_args().declare(cmd); }
cli::ReadResult<HostsArgs> read_hosts_args(const cli::ArgMatches& m) { return hosts_args().read(m); }
void declare_host_command(cli::Command& cmd) { host_subcommands().declare(cmd); }
cli::ReadResult<HostCommand> read_host_command(const cli::ArgMatches& m) { return host_subcommands().read(m); }

}  // namespace cv::commands
