// The record layer on shapes the fleet grammar needs: an included record,
// optional subcommands beside options, nested required subcommands, and a
// command-level setting in a record's table.
#include "cv-commands/cli/record.hpp"

#include <gtest/gtest.h>

#include "cv-commands/grammar/values.hpp"

namespace cv::commands::cli {
namespace cli_record_test {

// Shared by inclusion: its host positional and kind option are added to any record that includes
// it, and it fills Show::agent.
struct Ref {
  std::string host;
  std::optional<AgentKind> kind;
  bool operator==(const Ref&) const = default;
};
struct Summary {
  std::vector<std::string> by;
  bool operator==(const Summary&) const = default;
};
struct Pipelines {
  std::uint32_t minutes = 0;
  bool operator==(const Pipelines&) const = default;
};
// Inherits the variant's constructors so alternatives convert to it directly, as in
// ListingCommand(Pipelines{60}).
struct ListingCommand : std::variant<Summary, Pipelines> {
  using variant::variant;
};
struct Listing {
  std::vector<AgentKind> kind;
  std::optional<std::string> sort;
  // Stays empty when no subcommand was given after "agents".
  std::optional<ListingCommand> command;
};
struct DiagList {
  bool operator==(const DiagList&) const = default;
};
struct DiagCommand : std::variant<DiagList> {
  using variant::variant;
};
struct Show {
  Ref agent;
  bool desired = false;
  bool served = false;
};
// Its command member is filled from a nested required subcommand, so "diagnostics" alone shows
// help.
struct Diagnostics {
  DiagCommand command;
};
struct OneCommand : std::variant<Show, Diagnostics> {
  using variant::variant;
};

// name is a positional that must be present, files takes the remaining positionals (empty when
// none), and retries falls back to 3.
struct Upload {
  std::string name;
  std::vector<std::filesystem::path> files;
  std::int32_t retries = 0;
  bool operator==(const Upload&) const = default;
};
struct Plan {};
// Read through wrapping, so Upload's arguments sit directly on "send" and land in Send::upload.
struct Send {
  Upload upload;
};
struct TransferCommand : std::variant<Plan, Send> {
  using variant::variant;
};

// Built once on first call; the same Record serves both declaring arguments and reading them back.
const Record<Ref>& ref_record() {
  static const Record<Ref> r("Ref", {bind(&Ref::host, Arg::positional("host")), bind(&Ref::kind, Arg::option("kind"))});
  return r;
}

const Subcommands<ListingCommand>& listing_subcommands() {
  // Comma-delimited, so "--by a,b" yields two entries in by.
  static const Record<Summary> summary("Summary", {bind(&Summary::by, Arg::option("by").value_delimiter(','))});
  static const Record<Pipelines> pipelines(
      "Pipelines",
      {bind(&Pipelines::minutes, Arg::option("minutes").value_parser(new_u32_range_parser(5, 1440)).default_value("60"))});
  static const Subcommands<ListingCommand> s({record_variant<ListingCommand>("summary", "Counts", summary),
                                              record_variant<ListingCommand>("pipelines", "Ranked", pipelines)});
  return s;
}

const Record<Listing>& listing_record() {
  // An optional subcommand table next to plain options; the setting runs on declare and makes the
  // options conflict with the subcommands.
  static const Record<Listing> r(
      "Listing", {
                     optional_subcommands(&Listing::command, listing_subcommands()),
                     bind(&Listing::kind, Arg::option("kind").value_delimiter(',')),
                     bind(&Listing::sort, Arg::option("sort").allow_hyphen_values()),
                     setting<Listing>([](Command& c) { c.args_conflicts_with_subcommands(); }),
                 });
  return r;
}

const Subcommands<OneCommand>& one_subcommands() {
  // Including ref_record adds host and kind to "show"; the resulting groups are Show (empty
  // because of the include), Ref, then which.
  static const Record<Show> show("Show", {
                                             include(&Show::agent, ref_record()),
                                             bind(&Show::desired, Arg::flag("desired")),
                                             bind(&Show::served, Arg::flag("served")),
                                             setting<Show>([](Command& c) {
                                               // The implicit group "which" is not multiple, so
                                               // "--served" and "--desired" together are rejected.
                                               c.add_to_group("which", "desired").add_to_group("which", "served");
                                             }),
                                         });
  // unit declares a leaf subcommand with no arguments and reads it as a default DiagList.
  static const Subcommands<DiagCommand> diag({unit<DiagCommand, DiagList>("list", "List")});
  static const Subcommands<OneCommand> s({record_variant<OneCommand>("show", "Show one", show),
                                          nested<OneCommand>("diagnostics", "Diagnostics", &Diagnostics::command, diag)});
  return s;
}

const Record<Upload>& upload_record() {
  // with appends the setting after construction; it runs after the record's own group is declared,
  // so "tuning" comes second.
  static const Record<Upload> r =
      Record<Upload>("Upload", {
                                   bind(&Upload::name, Arg::positional("name")),
                                   bind(&Upload::files, Arg::positional("files")),
                                   bind(&Upload::retries, Arg::option("retries").default_value("3")),
                               })
          .with(setting<Upload>([](Command& c) { c.add_to_group("tuning", "retries"); }));
  return r;
}

const Subcommands<TransferCommand>& transfer_subcommands() {
  static const Subcommands<TransferCommand> s({unit<TransferCommand, Plan>("plan", "Plan"),
                                               wrapping<TransferCommand, Send>("send", "Send", &Send::upload,
                                                                               upload_record())});
  return s;
}

// Declares both records into their commands, which only then get attached to the root.
struct Grammar {
  Command root{"corvctl"};
  Grammar() {
    Command listing("agents");
    listing_record().declare(listing);
    root.subcommand(std::move(listing));
    Command one("agent");
    // The required-subcommand settings are set on the command itself; the table only adds the
    // subcommands.
    one.subcommand_required().arg_required_else_help();
    one_subcommands().declare(one);
    root.subcommand(std::move(one));
  }
  std::expected<ArgMatches, ParseError> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "corvctl");
    return cli::parse(root, args, {});
  }
};

TEST(CliRecords, OptionalSubcommandsBesideOptions) {
  Grammar g;
  auto plain = g.parse({"agents", "--kind", "vector,telegraf", "--sort", "-name"});
  ASSERT_TRUE(plain) << plain.error().text;
  // read turns the matches of "agents" back into a Listing; the root's matches are skipped via
  // subcommand().
  auto listing = listing_record().read(*plain->subcommand()->second);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->kind, (std::vector<AgentKind>{AgentKind::Vector, AgentKind::Telegraf}));
  EXPECT_EQ(listing->sort, "-name");
  EXPECT_FALSE(listing->command);

  auto with_sub = g.parse({"agents", "pipelines"});
  ASSERT_TRUE(with_sub) << with_sub.error().text;
  auto read = listing_record().read(*with_sub->subcommand()->second);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->command);
  // No "--minutes" was given, so the default "60" fills Pipelines::minutes.
  EXPECT_TRUE(*read->command == ListingCommand(Pipelines{60}));
  EXPECT_TRUE(read->kind.empty());

  // The record's setting makes "summary" after an own option an error, as in the engine test.
  EXPECT_FALSE(g.parse({"agents", "--sort", "x", "summary"}));
}

TEST(CliRecords, IncludedRecordsImplicitGroupsAndNestedSubcommands) {
  Grammar g;
  auto show = g.parse({"agent", "show", "web-1", "--kind", "vector", "--served"});
  ASSERT_TRUE(show) << show.error().text;
  auto value = one_subcommands().read(*show->subcommand()->second);
  ASSERT_TRUE(value);
  const Show& s = std::get<Show>(*value);
  EXPECT_EQ(s.agent, (Ref{"web-1", AgentKind::Vector}));
  EXPECT_TRUE(s.served);
  EXPECT_FALSE(s.desired);
  EXPECT_FALSE(g.parse({"agent", "show", "web-1", "--served", "--desired"}));

  // The record's own group lists nothing when it includes another record.
  const Command* show_def = g.root.find_subcommand("agent")->find_subcommand("show");
  // Three groups, in the order the record, the included record and the setting declare them.
  ASSERT_EQ(show_def->groups().size(), 3u);
  EXPECT_EQ(show_def->groups()[0].id, "Show");
  EXPECT_TRUE(show_def->groups()[0].members.empty());
  EXPECT_EQ(show_def->groups()[1].id, "Ref");
  EXPECT_EQ(show_def->groups()[2].id, "which");
  EXPECT_FALSE(show_def->groups()[2].multiple);

  auto diag_alone = g.parse({"agent", "diagnostics"});
  ASSERT_FALSE(diag_alone);
  EXPECT_EQ(diag_alone.error().kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
  auto diag = g.parse({"agent", "diagnostics", "list"});
  ASSERT_TRUE(diag);
  auto read = one_subcommands().read(*diag->subcommand()->second);
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::holds_alternative<Diagnostics>(*read));
}

TEST(CliRecords, WrappedRecordsAndAppendedEntries) {
  Command root("corvctl");
  Command transfer("transfer");
  transfer.subcommand_required();
  transfer_subcommands().declare(transfer);
  root.subcommand(std::move(transfer));
  // Parse errors and read errors come back through the same error type, so callers check one
  // result.
  auto read = [&](std::vector<std::string> args) -> ReadResult<TransferCommand> {
    args.insert(args.begin(), {"corvctl", "transfer"});
    auto m = cli::parse(root, args, {});
    if (!m) return std::unexpected(std::move(m).error());
    return transfer_subcommands().read(*m->subcommand()->second);
  };

  struct Case {
    std::vector<std::string> args;
    Upload want;
  };
  // Rows show files empty when none follow the name, and retries from its default 3 unless given.
  for (const Case& c : std::vector<Case>{
           {{"send", "report", "a.txt", "b.txt"}, {"report", {"a.txt", "b.txt"}, 3}},
           {{"send", "report", "--retries", "5"}, {"report", {}, 5}},
       }) {
    auto v = read(c.args);
    ASSERT_TRUE(v) << v.error().text;
    const Send* send = std::get_if<Send>(&*v);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->upload, c.want);
  }
  auto plan = read({"plan"});
  ASSERT_TRUE(plan) << plan.error().text;
  EXPECT_TRUE(std::holds_alternative<Plan>(*plan));
  // Without the name positional, the parse fails with MissingRequiredArgument; a non-numeric
  // retries fails validation.
  EXPECT_EQ(read({"send"}).error().kind, ErrorKind::MissingRequiredArgument);
  EXPECT_EQ(read({"send", "report", "--retries", "x"}).error().kind, ErrorKind::ValueValidation);

  // The appended setting runs after the record's own group is declared.
  const Command* send_def = root.find_subcommand("transfer")->find_subcommand("send");
  ASSERT_EQ(send_def->groups().size(), 2u);
  // The record's own group lists its bindings in declaration order.
  EXPECT_EQ(send_def->groups()[0].members, (std::vector<std::string>{"name", "files", "retries"}));
  EXPECT_EQ(send_def->groups()[1].id, "tuning");
}

TEST(CliRecords, ReaderGuards) {
  // Reads hand-built matches to check the reader's own errors, independent of the parser.
  ArgMatches empty;
  auto missing = one_subcommands().read(empty);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "error: a subcommand is required but one was not provided\n");
  ArgMatches other;
  // A subcommand name that is not in the table is reported by name.
  other.set_subcommand("frob", ArgMatches());
  auto unknown = one_subcommands().read(other);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "error: the subcommand 'frob' wasn't recognized\n");
  ArgMatches no_host;
  // Both ids are declared without values; the missing host fails, while the optional kind alone
  // would not.
  no_host.declare("host");
  no_host.declare("kind");
  auto host = ref_record().read(no_host);
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text, "error: the following required argument was not provided: host\n");
}

}  // namespace cli_record_test
}  // namespace cv::commands::cli
