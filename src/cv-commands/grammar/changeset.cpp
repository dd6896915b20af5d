#include "cv-commands/grammar/changeset.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;
using namespace changeset_cmd;

Arg cs_arg() { return Arg::positional("cs"); }
Arg ref_arg() {
  return Arg::option("external_ref").long_name("ref").value_name("REF").help("External reference, such as a change ticket");
}
Arg message_arg() { return Arg::option("message").short_name('m'); }

const cli::Subcommands<ChangesetCommand>& changeset_subcommands() {
  static const cli::Record<Submit> submit("Submit", {
                                                        bind(&Submit::message, message_arg().help("Title of the change set")),
                                                        bind(&Submit::external_ref, ref_arg()),
                                                    });
  static const cli::Record<Validate> validate("Validate", {bind(&Validate::cs, cs_arg())});
  static const cli::Record<Revert> revert("Revert", {
                                                        bind(&Revert::rev, Arg::positional("rev")),
                                                        bind(&Revert::message, message_arg().help("Title of the draft")),
                                                        bind(&Revert::external_ref, ref_arg()),
                                                    });
  static const cli::Record<List> list("List", {
                                                  bind(&List::state, Arg::option("state")),
                                                  bind(&List::mine, Arg::flag("mine").help("Only mine")),
                                                  bind(&List::needs_review, Arg::flag("needs_review").help("Only those I can approve")),
                                              });
  static const cli::Record<Show> show("Show", {bind(&Show::cs, cs_arg())});
  static const cli::Record<Review> review(
      "Review", {
                    bind(&Review::cs, cs_arg()),
                    bind(&Review::decision, Arg::positional("decision")),
                    bind(&Review::message, message_arg()),
                    bind(&Review::acting_as, Arg::option("acting_as")
                                                 .long_name("as")
                                                 .num_args(1, cli::ValueRange::kUnbounded)
                                                 .help("Teams the approval counts for")),
                });
  static const cli::Record<Merge> merge("Merge", {
                                                     bind(&Merge::cs, cs_arg()),
                                                     bind(&Merge::rollout, Arg::flag("rollout")),
                                                 });
  static const cli::Record<Close> close("Close", {bind(&Close::cs, cs_arg())});

  static const cli::Subcommands<ChangesetCommand> s({
      cli::record_variant<ChangesetCommand>(
          "submit", "Create or update the change set from the overlay, validate it and submit it for review", submit),
      cli::record_variant<ChangesetCommand>("validate", "Validate the current digest without submitting", validate),
      cli::record_variant<ChangesetCommand>("revert", "Create a draft that undoes revision REV", revert),
      cli::record_variant<ChangesetCommand>("list", "Change sets", list),
      cli::record_variant<ChangesetCommand>("show", "State, approval, validation, impact, requirements, reviews", show),
      cli::record_variant<ChangesetCommand>("review", "Review the current digest", review),
      cli::record_variant<ChangesetCommand>(
          "merge", "Merge; --rollout starts a rollout for each affected agent kind without an active one", merge),
      cli::record_variant<ChangesetCommand>("close", "Close without merging", close),
  });
  return s;
}

}  // namespace

void declare_changeset_command(cli::Command& cmd) { changeset_subcommands().declare(cmd); }
cli::ReadResult<ChangesetCommand> read_changeset_command(const cli::ArgMatches& m) {
  return changeset_subcommands().read(m);
}

}  // namespace cv::commands
