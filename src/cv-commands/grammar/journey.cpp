/*
 * Builds the grammar of `journey` and of its nested `explore` group. Each subcommand with
 * arguments has a static record binding its struct's fields to positionals, options and flags,
 * while explore's list, runners and pair are unit entries without arguments. The explore table is
 * nested into the journey table through Explore::command, so reading `journey explore ...` fills a
 * JourneyCommand that holds an ExploreCommand. All tables are built once, on first use, and
 * declare and read go through the same static table.
 */
#include "cv-commands/grammar/journey.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// Shared by explore start and journey try; journey run builds its own --runner, whose help says
// the default is all runners of the journey.
Arg runner_arg() {
  return Arg::option("runner").help("Exploration runner: host name or agent id (default: picked by the server)");
}

// The records are statics of this function, built on its first call; the table it returns is also
// held by the journey table's explore entry.
const cli::Subcommands<ExploreCommand>& explore_subcommands() {
  using namespace explore_cmd;
  using E = ExploreCommand;
  // url is positional but optional, so start with no arguments is accepted, and --app conflicts
  // with it, so giving both is refused. Each --allow is kept as typed, with no splitting at
  // commas. viewport is read as plain text, so a value like huge passes the grammar.
  static const cli::Record<Start> start(
      "Start",
      {
          bind(&Start::url, Arg::positional("url")),
          bind(&Start::app, Arg::option("app").conflicts_with("url").help(
                                "Start this app on a runner that explores desktop apps (instead of a URL)")),
          bind(&Start::journey, Arg::option("journey").help(
                                    "Take startUrl, allowHosts and viewport (or the app) from this Journey file")),
          bind(&Start::allow, Arg::option("allow").value_name("HOST").help(
                                  "Allowed host besides the start URL's (repeatable; *.example.com for subdomains)")),
          bind(&Start::viewport, Arg::option("viewport").help("Viewport WIDTHxHEIGHT (default 1280x800)")),
          bind(&Start::runner, runner_arg()),
          bind(&Start::screenshot,
               Arg::option("screenshot").value_name("FILE").help("Save a screenshot of the page (PNG)")),
      });
  // script and --file are both optional and declare no conflict, so either, both or neither may be
  // given.
  static const cli::Record<Do> do_(
      "Do", {
                bind(&Do::script, Arg::positional("script").help(
                                      "Journey API calls, e.g. 'app.click({ role: \"button\", name: \"Next\" })'")),
                bind(&Do::file, Arg::option("file").help("Read the fragment from this file instead")),
                bind(&Do::screenshot, Arg::option("screenshot").value_name("FILE").help(
                                          "Save a screenshot of the page after the fragment (PNG)")),
                bind(&Do::session, Arg::option("session")),
            });
  // Snapshot and Stop take options only, and a repeated --session is refused.
  static const cli::Record<Snapshot> snapshot(
      "Snapshot", {
                      bind(&Snapshot::screenshot, Arg::option("screenshot").value_name("FILE")),
                      bind(&Snapshot::session, Arg::option("session")),
                  });
  static const cli::Record<Stop> stop("Stop", {bind(&Stop::session, Arg::option("session"))});
  // unit entries take no arguments and yield their alternative default-constructed, so an extra
  // word such as pair now is refused as unexpected.
  static const cli::Subcommands<ExploreCommand> s({
      cli::record_variant<E>("start", "Open a session at URL, or at a Journey file's startUrl", start),
      cli::record_variant<E>("do", "Run a script fragment against the session's page", do_),
      cli::record_variant<E>("snapshot", "The page without acting", snapshot),
      cli::record_variant<E>("stop", "End the session", stop),
      cli::unit<E, List>("list", "Your open sessions"),
      cli::unit<E, Runners>("runners", "Exploration runners you may use"),
      cli::unit<E, Pair>("pair", "A pairing code and the command that lends this computer as your exploration runner"),
  });
  return s;
}

// explore sits among the record entries as a nested group, so the word after explore picks one of
// its subcommands.
const cli::Subcommands<JourneyCommand>& journey_subcommands() {
  using namespace journey_cmd;
  using E = JourneyCommand;
  // status is free text, and the grammar accepts any value, as --status whatever shows.
  static const cli::Record<List> list("List", {bind(&List::status, Arg::option("status"))});
  static const cli::Record<Show> show("Show", {bind(&Show::name, Arg::positional("name"))});
  static const cli::Record<Run> run(
      "Run", {
                 bind(&Run::name, Arg::positional("name")),
                 bind(&Run::runner, Arg::option("runner").help(
                                        "One runner: host name or agent id (default: all runners of the journey)")),
             });
  static const cli::Record<Runs> runs("Runs", {
                                                  bind(&Runs::name, Arg::positional("name")),
                                                  bind(&Runs::all, Arg::flag("all").help("Also passed runs")),
                                              });
  // evidence is an optional path that is not checked here, so a directory that does not exist
  // still parses.
  static const cli::Record<RunShow> run_show("RunShow", {
                                                            bind(&RunShow::run, Arg::positional("run")),
                                                            bind(&RunShow::evidence, Arg::option("evidence")),
                                                        });
  static const cli::Record<Try> try_(
      "Try", {
                 bind(&Try::file, Arg::positional("file")),
                 bind(&Try::out, Arg::option("out").help(
                                     "Write result.json, a snapshot per step and the last screenshot here")),
                 bind(&Try::runner, runner_arg()),
             });
  // name and file are two positionals taken in command-line order, so swapping the words swaps the
  // fields. interval and selector stay plain text.
  static const cli::Record<ImportChrome> import_chrome(
      "ImportChrome",
      {
          bind(&ImportChrome::name, Arg::positional("name")),
          bind(&ImportChrome::file, Arg::positional("file")),
          bind(&ImportChrome::owner, Arg::option("owner").help("Owner team (default: a placeholder to fill in)")),
          bind(&ImportChrome::selector, Arg::option("selector").help("Runner selector in the short form")),
          bind(&ImportChrome::interval, Arg::option("interval")),
      });
  // record_variant places each record's result into the JourneyCommand alternative of that
  // record's type, while nested routes through Explore::command to the explore table.
  static const cli::Subcommands<JourneyCommand> s({
      cli::record_variant<E>("list", "Journeys with runners and latest results", list),
      cli::record_variant<E>("show", "A journey", show),
      cli::record_variant<E>("run", "Run a journey now on its runners, or one", run),
      cli::record_variant<E>("runs", "Failed runs of a journey", runs),
      cli::record_variant<E>("run-show", "A run; --evidence downloads screenshot and snapshot", run_show),
      cli::record_variant<E>("try", "Run a Journey file once on an exploration runner", try_),
      cli::nested<E, Explore>("explore", "Explore a target on an exploration runner", &Explore::command,
                              explore_subcommands()),
      cli::record_variant<E>("import-chrome", "Convert a Chrome Recorder export into a Journey file", import_chrome),
  });
  return s;
}

}  // namespace

// Declaring and reading both use journey_subcommands, so the declared arguments and the read
// fields come from the same table.
void declare_journey_command(cli::Command& cmd) { journey_subcommands().declare(cmd); }
cli::ReadResult<JourneyCommand> read_journey_command(const cli::ArgMatches& m) { return journey_subcommands().read(m); }

}  // namespace cv::commands
