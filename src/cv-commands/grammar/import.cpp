/*
 * Builds the command-line grammar of `import`. Each argument struct gets one record that binds its
 * fields to a positional, an option or a flag, and one subcommand table maps six subcommand names
 * onto the alternatives of ImportCommand. The tables are function-local statics, so each is built
 * once on first use and then shared by declaring, which adds the arguments to a cli::Command, and
 * reading, which turns parsed matches back into an ImportCommand. The helper functions give
 * telegraf, vector and logstash the same owner, selector, precedence and prefix options. Filebeat
 * and winlogbeat reuse the vector record itself, so a change to any of these reaches every
 * subcommand that uses it.
 */
#include "cv-commands/grammar/import.hpp"

#include "cv-commands/grammar/option_defaults.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// Returns a fresh Arg on each call, so every record gets its own copy with the same name, default
// and help; with the "admins" default, owner reads as that string when the option is left out.
Arg owner_arg() { return Arg::option("owner").default_value("admins").help("Owner team of the layers"); }
// No default value is set, so the bound field is an std::optional that stays empty when the option
// is absent; the help text describes that empty case.
Arg selector_arg() {
  return Arg::option("selector").help("Selector of the layers, short form (default: every host)");
}
// The default text comes from the shared option defaults rather than a literal; the tests expect
// it to read as 400 for the int64 field. No help text is attached.
Arg precedence_arg() {
  return Arg::option("precedence").default_value(option_default_text(OptionDefault::import_precedence));
}
// Hiera does not use this helper and declares its own prefix with the default layers/hiera.
Arg prefix_arg() {
  return Arg::option("prefix").default_value("layers/imported").help("Directory of the layers in the working copy");
}

// --local is bound only in this record, so vector and the other subcommands refuse it as an
// unexpected argument.
const cli::Record<ImportTelegrafArgs>& telegraf_record() {
  using R = ImportTelegrafArgs;
  // Initialized once, on the first call; C++ runs a function-local static's initialization a
  // single time even with concurrent callers, and the returned reference stays valid for the rest
  // of the program.
  static const cli::Record<R> r(
      "ImportTelegrafArgs",
      {
          bind(&R::dir, Arg::positional("dir").help("telegraf.conf or a directory of *.conf files")),
          bind(&R::local, Arg::option("local").help("Side-by-side mode: the config directory that stays on the hosts; "
                                                    "its input plugins that the import also defines are reported")),
          bind(&R::owner, owner_arg()),
          bind(&R::selector, selector_arg()),
          bind(&R::precedence, precedence_arg()),
          bind(&R::prefix, prefix_arg()),
      });
  return r;
}

// Read by three subcommands, vector, filebeat and winlogbeat, which is why their help from
// Arguments: onward is identical.
const cli::Record<ImportVectorArgs>& vector_record() {
  using R = ImportVectorArgs;
  static const cli::Record<R> r("ImportVectorArgs",
                                {
                                    bind(&R::path, Arg::positional("path").help("A config file or a config directory")),
                                    bind(&R::owner, owner_arg()),
                                    bind(&R::selector, selector_arg()),
                                    bind(&R::precedence, precedence_arg()),
                                    bind(&R::prefix, prefix_arg()),
                                });
  return r;
}

// escapes is a flag: it takes no value, so --escapes=true is refused, and leaving it out keeps the
// field false.
const cli::Record<ImportLogstashArgs>& logstash_record() {
  using R = ImportLogstashArgs;
  static const cli::Record<R> r(
      "ImportLogstashArgs",
      {
          bind(&R::path, Arg::positional("path").help("A pipeline config file, or a directory of them (one pipeline)")),
          bind(&R::owner, owner_arg()),
          bind(&R::selector, selector_arg()),
          bind(&R::precedence, precedence_arg()),
          bind(&R::prefix, prefix_arg()),
          bind(&R::escapes, Arg::flag("escapes").help("The config is read with config.support_escapes: true")),
      });
  return r;
}

const cli::Record<ImportHieraArgs>& hiera_record() {
  using R = ImportHieraArgs;
  // Hiera takes no selector or precedence, so passing either is an unexpected argument. The facts
  // option is typed on the command line as --fact, and each use is appended in order: --fact
  // ::dc=dc --fact role gives {"::dc=dc", "role"}. Values are stored as typed, with no VAR=LABEL
  // split here.
  static const cli::Record<R> r(
      "ImportHieraArgs",
      {
          bind(&R::dir, Arg::positional("dir").help("The directory with hiera.yaml (a Puppet environment or module)")),
          bind(&R::owner, owner_arg()),
          bind(&R::prefix, Arg::option("prefix").default_value("layers/hiera").help(
                               "Directory of the layers in the working copy, one subdirectory per level")),
          bind(&R::facts, Arg::option("facts").long_name("fact").value_name("VAR=LABEL").help(
                              "The label a fact or variable of the hierarchy's paths corresponds to, e.g. "
                              "::datacenter=dc (repeatable)")),
      });
  return r;
}

// The tests expect the subcommands listed as telegraf, vector, logstash, hiera, filebeat,
// winlogbeat, followed by help.
const cli::Subcommands<ImportCommand>& import_subcommands() {
  using namespace import_cmd;
  // Each wrapping entry pairs a name and summary with the alternative's args member and the record
  // that fills it, so reading filebeat yields Filebeat holding ImportVectorArgs even though the
  // record is the vector one.
  static const cli::Subcommands<ImportCommand> s({
      cli::wrapping<ImportCommand>("telegraf", "Turn a Telegraf config directory into layers", &Telegraf::args,
                                   telegraf_record()),
      cli::wrapping<ImportCommand>("vector", "Turn a Vector config file or config directory into layers",
                                   &Vector::args, vector_record()),
      cli::wrapping<ImportCommand>("logstash", "Turn a Logstash pipeline config file or directory into layers",
                                   &Logstash::args, logstash_record()),
      cli::wrapping<ImportCommand>(
          "hiera", "Turn a Hiera 5 hierarchy's telegraf::* data into Telegraf layers, a precedence band per level",
          &Hiera::args, hiera_record()),
      cli::wrapping<ImportCommand>(
          "filebeat",
          "Turn filebeat.yml, or a directory of Filebeat instances of one host, into an Elastic Agent layer with routes",
          &Filebeat::args, vector_record()),
      cli::wrapping<ImportCommand>("winlogbeat",
                                   "Turn winlogbeat.yml, or a directory of Winlogbeat instances of one host, into an "
                                   "Elastic Agent layer with routes",
                                   &Winlogbeat::args, vector_record()),
  });
  return s;
}

}  // namespace

// Declaring and reading both go through the one static table, so the arguments declared are the
// ones read expects.
void declare_import_command(cli::Command& cmd) { import_subcommands().declare(cmd); }
cli::ReadResult<ImportCommand> read_import_command(const cli::ArgMatches& m) { return import_subcommands().read(m); }

}  // namespace cv::commands
