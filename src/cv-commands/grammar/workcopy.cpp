/*
 * Builds the argument grammar of the working-copy commands as function-local static tables. Each
 * table is made once on first use and reused by every declare and read call. A record binds each
 * field of an args struct to a positional argument, option or flag. declare puts those arguments
 * on a Command, and read fills the struct from the matches. The spec group has one subcommand,
 * pull, which wraps PullArgs in spec_cmd::Pull.
 */
#include "cv-commands/grammar/workcopy.hpp"

#include "cv-commands/grammar/option_defaults.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

const cli::Record<PullArgs>& pull_record() {
  // The static is initialised on first call, and the language makes that once-only even across
  // threads. Later calls return the same record.
  static const cli::Record<PullArgs> r(
      "PullArgs", {
                      bind(&PullArgs::dir, Arg::positional("dir").help("Directory (default: the current directory)")),
                      bind(&PullArgs::revision, Arg::option("revision").help("Revision (default: the latest)")),
                  });
  return r;
}

const cli::Subcommands<SpecCommand>& spec_subcommands() {
  static const cli::Subcommands<SpecCommand> s({
      cli::wrapping<SpecCommand>("pull", "Write the spec tree of a revision into a directory (default: latest revision)",
                                 &spec_cmd::Pull::args, pull_record()),
  });
  return s;
}

const cli::Record<DiffArgs>& diff_record() {
  static const cli::Record<DiffArgs> r(
      "DiffArgs",
      {
          bind(&DiffArgs::paths, Arg::positional("paths").help("Limit the diff to these files or directories")),
          bind(&DiffArgs::stat, Arg::flag("stat").help("Summary per file; repeated replacements are grouped")),
      });
  return r;
}

const cli::Record<LogArgs>& log_record() {
  static const cli::Record<LogArgs> r(
      "LogArgs", {
                     bind(&LogArgs::path, Arg::positional("path").help("A file; without it, the revisions of the whole spec")),
                     bind(&LogArgs::limit,
                          Arg::option("limit").default_value(option_default_text(OptionDefault::log_limit))),
                 });
  return r;
}

const cli::Record<RestoreArgs>& restore_record() {
  static const cli::Record<RestoreArgs> r(
      "RestoreArgs", {
                         bind(&RestoreArgs::revision, Arg::option("revision").help("Revision to take the content from")),
                         bind(&RestoreArgs::paths, Arg::positional("paths").required().help("Files to restore")),
                     });
  return r;
}

}  // namespace

// read expects matches from a command that this same table declared, so each pair must use the one
// table.
void declare_spec_command(cli::Command& cmd) { spec_subcommands().declare(cmd); }
cli::ReadResult<SpecCommand> read_spec_command(const cli::ArgMatches& m) { return spec_subcommands().read(m); }
void declare_diff_args(cli::Command& cmd) { diff_record().declare(cmd); }
cli::ReadResult<DiffArgs> read_diff_args(const cli::ArgMatches& m) { return diff_record().read(m); }
void declare_log_args(cli::Command& cmd) { log_record().declare(cmd); }
cli::ReadResult<LogArgs> read_log_args(const cli::ArgMatches& m) { return log_record().read(m); }
void declare_restore_args(cli::Command& cmd) { restore_record().declare(cmd); }
cli::ReadResult<RestoreArgs> read_restore_args(const cli::ArgMatches& m) { return restore_record().read(m); }

}  // namespace cv::commands
