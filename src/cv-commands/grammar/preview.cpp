/*
 * Defines the arguments of validate, render, explain and impact as four records, each a
 * function-local static that binds struct fields to cli::Arg definitions. The public define_*_args
 * functions declare a record's arguments on a command. The read_*_args functions turn parsed
 * matches back into the struct. Declaring and reading therefore always go through the same record
 * and the same argument names.
 */
#include "cv-commands/grammar/preview.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// paths is a positional list; with no paths it reads as an empty vector, as the bare `validate`
// test shows.
const cli::Record<ValidateArgs>& validate_record() {
  static const cli::Record<ValidateArgs> r(
      "ValidateArgs",
      {bind(&ValidateArgs::paths, Arg::positional("paths").help("Only report diagnostics of these files"))});
  return r;
}

// host is a required positional, and kind, version and base may come before or after it. kind
// accepts only the AgentKind spellings listed in the errors.
const cli::Record<RenderArgs>& render_record() {
  static const cli::Record<RenderArgs> r(
      "RenderArgs",
      {
          bind(&RenderArgs::host, Arg::positional("host")),
          bind(&RenderArgs::kind, Arg::option("kind").help("Agent kind (default: the host's only agent)")),
          bind(&RenderArgs::version, Arg::option("version").help("Render for a hypothetical agent of this version")),
          bind(&RenderArgs::base, Arg::flag("base").help("Preview the base alone, without the overlay")),
      });
  return r;
}

const cli::Record<ExplainArgs>& explain_record() {
  static const cli::Record<ExplainArgs> r(
      "ExplainArgs",
      {
          bind(&ExplainArgs::host, Arg::positional("host")),
          bind(&ExplainArgs::key,
               Arg::positional("key").help("Instance key, optionally with an option path: inputs.cpu.options.percpu")),
          bind(&ExplainArgs::kind, Arg::option("kind")),
          bind(&ExplainArgs::base, Arg::flag("base").help("Explain the base alone, without the overlay")),
      });
  return r;
}

// Each --by value is split at commas and the option may repeat, so `--by owner,stage --by version`
// reads as owner, stage, version.
const cli::Record<ImpactArgs>& impact_record() {
  static const cli::Record<ImpactArgs> r(
      "ImpactArgs",
      {bind(&ImpactArgs::by, Arg::option("by").value_delimiter(',').help("Group by these keys, e.g. owner,stage,version"))});
  return r;
}

}  // namespace

void define_validate_args(cli::Command& cmd) { validate_record().declare(cmd); }
void define_render_args(cli::Command& cmd) { render_record().declare(cmd); }
void define_explain_args(cli::Command& cmd) { explain_record().declare(cmd); }
void define_impact_args(cli::Command& cmd) { impact_record().declare(cmd); }
cli::ReadResult<ValidateArgs> read_validate_args(const cli::ArgMatches& m) { return validate_record().read(m); }
cli::ReadResult<RenderArgs> read_render_args(const cli::ArgMatches& m) { return render_record().read(m); }
cli::ReadResult<ExplainArgs> read_explain_args(const cli::ArgMatches& m) { return explain_record().read(m); }
cli::ReadResult<ImpactArgs> read_impact_args(const cli::ArgMatches& m) { return impact_record().read(m); }

}  // namespace cv::commands
