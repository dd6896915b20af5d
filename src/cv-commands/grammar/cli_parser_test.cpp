// The engine's behaviours that the fleet, administration and tool grammars
// rely on, on a small tree of their shapes.
#include "cv-commands/cli/parser.hpp"

#include <gtest/gtest.h>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands::cli {
namespace cli_parser_test {

// Where the parser took the id's value from.
ValueSource value_source(const ArgMatches& m, std::string_view id) { return m.entry(id).source; }

// One shared command tree whose shapes the tests below exercise: a root with a version and two
// global options, "agents" with repeatable, ranged and listed options beside an optional
// subcommand, "agent" with required nested subcommands and an environment-backed required token,
// "pin" with a conflict and a required-unless rule, and "targets" with a one-letter long option
// and an option named version. Each test builds its own Tree, so no parse state carries from one
// test to another.
struct Tree {
  Command root{"corvctl"};
  Tree() {
    // Only the root declares a version, so "--version" there stops with DisplayVersion, while
    // under "targets" it is that command's own i32 option.
    root.version("1.0.0-rc.7");
    // Global, so it is accepted before or after any subcommand; when given at several depths the
    // deepest occurrence is the one read back. When absent it reads as the default "table".
    root.arg(Arg::option("output").short_name('o').value_parser(enum_parser<OutputFormat>()).default_value("table").global());
    // Falls back to CORVCTL_CONTEXT; a non-empty value counts as the option being given when
    // deciding between help and a missing-subcommand error, an empty one does not.
    root.arg(Arg::option("context").env("CORVCTL_CONTEXT").global());

    Command agents("agents");
    // Once one of this command's own options has appeared, a later word is no longer matched as a
    // subcommand name and fails as an unexpected argument. Global options from the root do not
    // trigger this.
    agents.args_conflicts_with_subcommands();
    // "--by" under summary is an Append option, so the first parse in the tests accepts "summary
    // --by health" under agents.
    agents.subcommand(Command("summary").arg(Arg::option("by").action(ArgAction::Append)));
    // Append plus a ',' delimiter: every occurrence is split on commas and its pieces appended
    // after earlier ones, so "a,b" then "=a" yields three values in command-line order. Each piece
    // goes through the case-sensitive enum parser on its own.
    agents.arg(Arg::option("kind").value_parser(enum_parser<AgentKind>()).action(ArgAction::Append).value_delimiter(','));
    // Lets a value that starts with '-' follow "--sort" as a separate word instead of being taken
    // as a flag.
    agents.arg(Arg::option("sort").allow_hyphen_values());
    // Inclusive range 5..=1440; when the option is absent the value reads as 60 with source
    // Default.
    agents.arg(Arg::option("minutes").value_parser(new_u32_range_parser(5, 1440)).default_value("60"));
    // Without bounds the range is the whole u32 span, 0..=4294967295, so 4294967296 is reported as
    // out of range rather than as an overflow.
    agents.arg(Arg::option("seconds").value_parser(new_u32_range_parser()));
    // Only these three exact texts are accepted; a differently cased spelling fails and the error
    // lists them in this order.
    agents.arg(Arg::option("which").value_parser(listed_text_parser({"applied", "served", "desired"})));
    root.subcommand(std::move(agents));

    Command agent("agent");
    // Together these two give two outcomes when the subcommand is missing: help output if nothing
    // at all was given to the command, a MissingSubcommand error if some argument, global ones
    // included, was.
    agent.subcommand_required().arg_required_else_help();
    Command diagnostics("diagnostics");
    diagnostics.subcommand_required().arg_required_else_help();
    diagnostics.subcommand(Command("list"));
    agent.subcommand(std::move(diagnostics));
    Command config("config");
    config.arg(Arg::flag("desired")).arg(Arg::flag("served")).arg(Arg::flag("applied"));
    // Grouping the three flags makes them mutually exclusive: any two of them together fail with a
    // cannot-be-used-with error.
    config.add_to_group("which", "desired").add_to_group("which", "served").add_to_group("which", "applied");
    agent.subcommand(std::move(config));
    Command enroll("enroll");
    // Required, but the environment variable satisfies the requirement; a value on the command
    // line wins over it. hide_env_values keeps the variable's value out of help while help still
    // names the variable.
    enroll.arg(Arg::option("token").env("CORVANE_ENROLLMENT_TOKEN").hide_env_values().required().help("Enrollment token"));
    // cert and key each require the other, so giving only one fails and the error lists the
    // missing partner as "--key <KEY>".
    enroll.arg(Arg::option("cert").requires_arg("key"));
    enroll.arg(Arg::option("key").requires_arg("cert"));
    agent.subcommand(std::move(enroll));
    root.subcommand(std::move(agent));

    Command pin("pin");
    // The conflict is reported the same way, selector first, whichever order the two appear in.
    pin.arg(Arg::option("selector").conflicts_with("agent"));
    pin.arg(Arg::option("agent"));
    // Required unless "--none" is present; with neither, the error lists the missing argument.
    pin.arg(Arg::option("team").required_unless_present("none"));
    pin.arg(Arg::flag("none"));
    root.subcommand(std::move(pin));

    Command targets("targets");
    targets.arg(Arg::option("q"));
    // The unbounded i32 parser accepts the whole range, down to INT32_MIN, given with "=" so the
    // minus sign is part of the value.
    targets.arg(Arg::option("version").value_parser(new_i32_range_parser()));
    root.subcommand(std::move(targets));
  }

  // Takes args by value so the program name can be prepended as argv[0] without touching the
  // caller's vector; the environment defaults to empty so tests see no real variables.
  std::expected<ArgMatches, ParseError> parse(std::vector<std::string> args, const core::Environment& env = {}) {
    args.insert(args.begin(), "corvctl");
    return cli::parse(root, args, env);
  }
};

// Returns the matches of the subcommand that was chosen under m; it dereferences without checking,
// so every caller must first know that a subcommand matched.
const ArgMatches& sub(const ArgMatches& m) { return *m.subcommand()->second; }

TEST(CliEngine, OptionsExcludeLaterSubcommandNames) {
  Tree t;
  auto plain = t.parse({"agents", "summary", "--by", "health"});
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_EQ(sub(plain.value()).subcommand()->first, "summary");
  auto alone = t.parse({"agents"});
  ASSERT_TRUE(alone) << alone.error().text;
  EXPECT_FALSE(sub(*alone).subcommand());
  // "--sort name" is one of agents' own options, so the following "summary" is rejected instead of
  // being matched as a subcommand.
  auto after_option = t.parse({"agents", "--sort", "name", "summary"});
  ASSERT_FALSE(after_option);
  EXPECT_TRUE(after_option.error().text.starts_with("error: unexpected argument 'summary' found\n"))
      << after_option.error().text;
  // A global option is not one of the command's own.
  EXPECT_TRUE(t.parse({"agents", "-o", "json", "summary"}));
}

TEST(CliEngine, RepeatedDelimitedEnumValuesKeepTheirOrder) {
  Tree t;
  // Mixes the separate-value and "=" forms; both append, giving two values from the first
  // occurrence and one from the second.
  auto m = t.parse({"agents", "--kind", "telegraf,vector", "--kind=telegraf"});
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(sub(*m).get_many<AgentKind>("kind"),
            (std::vector<AgentKind>{AgentKind::Telegraf, AgentKind::Vector, AgentKind::Telegraf}));
  // One bad piece rejects the whole parse, and the error quotes just that piece, not the whole
  // comma list.
  auto bad = t.parse({"agents", "--kind", "telegraf,Vector"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text.starts_with("error: invalid value 'Vector' for '--kind <KIND>'\n"));
  auto absent = t.parse({"agents"});
  // An Append option that never appears reads as an empty vector, not an error.
  EXPECT_TRUE(sub(*absent).get_many<AgentKind>("kind").empty());
}

TEST(CliEngine, HyphenValuesWhereAllowed) {
  Tree t;
  // Covers both the separate-word and the "=" spelling of a leading-hyphen value.
  for (auto args : {std::vector<std::string>{"agents", "--sort", "-last_seen_at"},
                    std::vector<std::string>{"agents", "--sort=-last_seen_at"}}) {
    auto m = t.parse(args);
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(sub(*m).get_one<std::string>("sort"), "-last_seen_at");
  }
}

TEST(CliEngine, RangedIntegersAndDefaults) {
  Tree t;
  // One row per input; minutes is checked only for accepted rows.
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    std::uint32_t minutes;
  };
  // Rows cover the default, the upper bound, a leading '+', one below the lower bound, a letter in
  // the digits (failing before any range check), a negative passed through "=" that reaches the
  // range check, and 4294967296, one past the u32 maximum, on the unbounded option.
  const std::vector<Case> cases = {
      {{"agents"}, "", 60},
      {{"agents", "--minutes", "1440"}, "", 1440},
      {{"agents", "--minutes", "+60"}, "", 60},
      {{"agents", "--minutes", "4"}, "error: invalid value '4' for '--minutes <MINUTES>': 4 is not in 5..=1440\n", 0},
      {{"agents", "--minutes", "6O"},
       "error: invalid value '6O' for '--minutes <MINUTES>': invalid digit found in string\n", 0},
      {{"agents", "--minutes=-1"}, "error: invalid value '-1' for '--minutes <MINUTES>': -1 is not in 5..=1440\n", 0},
      {{"agents", "--seconds", "4294967296"},
       "error: invalid value '4294967296' for '--seconds <SECONDS>': 4294967296 is not in 0..=4294967295\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto m = t.parse(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(m) << m.error().text;
      EXPECT_EQ(sub(*m).get_one<std::uint32_t>("minutes"), c.minutes);
      // Only the row with no arguments after "agents" leaves minutes to its default; every other
      // accepted row sets it on the command line.
      EXPECT_EQ(value_source(sub(*m), "minutes"),
                c.args.size() == 1 ? ValueSource::Default : ValueSource::CommandLine);
    } else {
      ASSERT_FALSE(m);
      // Every usage error text ends with a blank line and the same "--help" hint.
      EXPECT_EQ(m.error().text, c.error + "\nFor more information, try '--help'.\n");
    }
  }
  auto version = t.parse({"targets", "--version=-2147483648"});
  ASSERT_TRUE(version) << version.error().text;
  EXPECT_EQ(sub(*version).get_one<std::int32_t>("version"), INT32_MIN);
  // 2147483648 is one above the i32 maximum, so it fails the range check.
  auto too_big = t.parse({"targets", "--version", "2147483648"});
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().text.find("2147483648 is not in -2147483648..=2147483647"), std::string::npos);
}

TEST(CliEngine, ListedTextsMatchExactly) {
  Tree t;
  auto ok = t.parse({"agents", "--which", "served"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(sub(*ok).get_one<std::string>("which"), "served");
  auto bad = t.parse({"agents", "--which", "SERVED"});
  ASSERT_FALSE(bad);
  // The possible values follow on their own indented line, in declaration order.
  EXPECT_EQ(bad.error().text,
            "error: invalid value 'SERVED' for '--which <WHICH>'\n  [possible values: applied, served, desired]\n\n"
            "For more information, try '--help'.\n");
}

TEST(CliEngine, RequiresConflictsAndRequiredUnless) {
  Tree t;
  // Supplying the token for every row keeps enroll's required token from hiding the cert/key error
  // being tested.
  const core::Environment token{{"CORVANE_ENROLLMENT_TOKEN", "tok"}};
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // empty: accepted
  };
  // Rows pair required-together, required-unless, conflict and exclusive-group inputs with the
  // first error line they should produce.
  const std::vector<Case> cases = {
      {{"agent", "enroll", "--cert", "c", "--key", "k"}, ""},
      {{"agent", "enroll", "--cert", "c"}, "error: the following required arguments were not provided:"},
      {{"pin", "--none"}, ""},
      {{"pin", "--team", "ops"}, ""},
      {{"pin"}, "error: the following required arguments were not provided:"},
      {{"pin", "--none", "--selector", "a=b", "--agent", "x"},
       "error: the argument '--selector <SELECTOR>' cannot be used with '--agent <AGENT>'"},
      {{"pin", "--none", "--agent", "x", "--selector", "a=b"},
       "error: the argument '--selector <SELECTOR>' cannot be used with '--agent <AGENT>'"},
      {{"agent", "config", "--served"}, ""},
      {{"agent", "config", "--served", "--desired"},
       "error: the argument '--desired' cannot be used with '--served'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto m = t.parse(c.args, token);
    if (c.first_line.empty()) {
      EXPECT_TRUE(m) << m.error().text;
    } else {
      ASSERT_FALSE(m);
      // Compares only the first line, since the lines after it depend on which argument was
      // missing.
      EXPECT_EQ(m.error().text.substr(0, m.error().text.find('\n')), c.first_line);
    }
  }
  auto missing_key = t.parse({"agent", "enroll", "--cert", "c"}, token);
  // The missing partner of "--cert" is listed on its own indented line.
  EXPECT_NE(missing_key.error().text.find("\n  --key <KEY>\n"), std::string::npos);
}

TEST(CliEngine, EnvironmentFallbackSatisfiesRequiredAndStaysHidden) {
  Tree t;
  // No environment here, so the token is missing and listed as such.
  auto without = t.parse({"agent", "enroll"});
  ASSERT_FALSE(without);
  EXPECT_NE(without.error().text.find("\n  --token <TOKEN>\n"), std::string::npos);

  const core::Environment env{{"CORVANE_ENROLLMENT_TOKEN", "s3cret"}};
  auto with = t.parse({"agent", "enroll"}, env);
  ASSERT_TRUE(with) << with.error().text;
  const ArgMatches& enroll = sub(sub(*with));
  EXPECT_EQ(enroll.get_one<std::string>("token"), "s3cret");
  EXPECT_EQ(value_source(enroll, "token"), ValueSource::Env);
  // A command-line value takes precedence over the environment fallback.
  auto given = t.parse({"agent", "enroll", "--token", "cli"}, env);
  EXPECT_EQ(sub(sub(*given)).get_one<std::string>("token"), "cli");

  // Help comes back as an error with exit code 0, and its text is checked for the variable's name
  // and for the absence of its value.
  auto help = t.parse({"agent", "enroll", "--help"}, env);
  ASSERT_FALSE(help);
  EXPECT_EQ(help.error().exit_code(), 0);
  EXPECT_NE(help.error().text.find("Enrollment token [env: CORVANE_ENROLLMENT_TOKEN]"), std::string::npos);
  EXPECT_EQ(help.error().text.find("s3cret"), std::string::npos);
  // The definition keeps no trace of the value: nothing reads it as a default.
  const Command* enroll_def = t.root.find_subcommand("agent")->find_subcommand("enroll");
  EXPECT_TRUE(enroll_def->find_arg("token")->get_default_values().empty());
}

TEST(CliEngine, RequiredSubcommandHelpUnlessSomethingWasGiven) {
  Tree t;
  auto alone = t.parse({"agent", "diagnostics"});
  ASSERT_FALSE(alone);
  // Nothing at all was given to diagnostics, so usage and help are shown instead of a plain error.
  EXPECT_EQ(alone.error().kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
  EXPECT_TRUE(alone.error().text.starts_with("Usage: corvctl agent diagnostics [OPTIONS] <COMMAND>\n"));
  // The global "-o" counts as something given, so the result turns into the missing-subcommand
  // error.
  auto with_option = t.parse({"agent", "diagnostics", "-o", "json"});
  ASSERT_FALSE(with_option);
  EXPECT_EQ(with_option.error().kind, ErrorKind::MissingSubcommand);
  // A global option taken from the environment counts as given.
  auto with_env = t.parse({"agent"}, {{"CORVCTL_CONTEXT", "prod"}});
  ASSERT_FALSE(with_env);
  EXPECT_EQ(with_env.error().kind, ErrorKind::MissingSubcommand);
  // An empty variable counts as unset.
  auto empty_env = t.parse({"agent"}, {{"CORVCTL_CONTEXT", ""}});
  EXPECT_EQ(empty_env.error().kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
}

TEST(CliEngine, OneLetterLongOptionAndSubcommandVersion) {
  Tree t;
  // "q" is only a long option, and an option named version is read as this command's own i32
  // value.
  auto m = t.parse({"targets", "--q", "10.0.3", "--version", "4"});
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(sub(*m).get_one<std::string>("q"), "10.0.3");
  EXPECT_EQ(sub(*m).get_one<std::int32_t>("version"), 4);
  // No short form was declared, so "-q" is an unexpected argument.
  auto short_q = t.parse({"targets", "-q", "x"});
  ASSERT_FALSE(short_q);
  EXPECT_TRUE(short_q.error().text.starts_with("error: unexpected argument '-q' found\n"));
  auto root_version = t.parse({"--version"});
  ASSERT_FALSE(root_version);
  EXPECT_EQ(root_version.error().kind, ErrorKind::DisplayVersion);
  EXPECT_EQ(root_version.error().text, "corvctl 1.0.0-rc.7\n");
}

TEST(CliEngine, GlobalOptionsAtAnyDepthTheDeepestWins) {
  Tree t;
  // A global given before the subcommands and one given at the deepest level are both readable
  // from the root's matches and from the leaf's.
  auto m = t.parse({"-o", "json", "agent", "diagnostics", "list", "--context", "x"});
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->get_one<OutputFormat>("output"), OutputFormat::Json);
  EXPECT_EQ(m->get_one<std::string>("context"), "x");
  const ArgMatches& list = sub(sub(sub(*m)));
  EXPECT_EQ(list.get_one<std::string>("context"), "x");
  // "-o" given at the root and again under agents: the later, deeper one is what the root's
  // matches report.
  auto deeper = t.parse({"-o", "json", "agents", "-o", "table"});
  EXPECT_EQ(deeper->get_one<OutputFormat>("output"), OutputFormat::Table);
}

TEST(CliEngine, InvalidUtf8IsShownReplaced) {
  Tree t;
  // A lone 0xFF byte is not valid UTF-8; the error text shows the Unicode replacement character in
  // its place.
  auto m = t.parse({"agents", "--kind", "tele\xffgraf"});
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().text.starts_with("error: invalid value 'tele\xEF\xBF\xBDgraf' for '--kind <KIND>'\n"));
}

// Reading an id as a type other than the one it was defined with, or reading an id that was never
// defined, aborts the process with a message naming the id.
TEST(CliEngineDeathTest, ReadingAnIdAsAnotherTypeStops) {
  Tree t;
  auto m = t.parse({"targets", "--q", "x"});
  ASSERT_TRUE(m);
  EXPECT_DEATH((void)sub(*m).get_one<std::int64_t>("q"), "Mismatch between definition and access of `q`");
  EXPECT_DEATH((void)sub(*m).get_one<std::string>("nope"), "Mismatch between definition and access of `nope`");
}

// Builds its own tree: user and team are each required, but their non-required, non-multiple group
// turns that into "exactly one of them", while role and reason stay required on their own.
TEST(CliEngine, RequiredMembersOfAnExclusiveGroupAskForExactlyOne) {
  Command root("corvctl");
  Command create("create");
  create.arg(Arg::option("user").required()).arg(Arg::option("team").required()).arg(Arg::option("role").required());
  // The id no_expiry is given on the command line as "--no-expiry" in the test below, and it
  // conflicts with expires.
  create.arg(Arg::option("expires")).arg(Arg::flag("no_expiry").conflicts_with("expires"));
  create.arg(Arg::option("reason").required());
  create.group(ArgGroup{"subject", {"user", "team"}, /*multiple=*/false, /*required=*/false});
  root.subcommand(std::move(create));
  auto parse = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"corvctl", "create"});
    return cli::parse(root, args, {});
  };
  EXPECT_TRUE(parse({"--user", "u", "--role", "r", "--reason", "x"}));
  EXPECT_TRUE(parse({"--team", "t", "--role", "r", "--reason", "x"}));
  // A conflict excuses only the argument it names: --reason stays required.
  EXPECT_TRUE(parse({"--team", "t", "--role", "r", "--no-expiry", "--reason", "x"}));
  // With neither group member given, both are listed as missing.
  auto neither = parse({"--role", "r", "--reason", "x"});
  ASSERT_FALSE(neither);
  EXPECT_TRUE(neither.error().text.starts_with(
      "error: the following required arguments were not provided:\n  --user <USER>\n  --team <TEAM>\n"))
      << neither.error().text;
  // Giving both members hits the group's exclusion before the required checks.
  auto both = parse({"--user", "u", "--team", "t", "--role", "r", "--reason", "x"});
  ASSERT_FALSE(both);
  EXPECT_TRUE(both.error().text.starts_with("error: the argument '--user <USER>' cannot be used with '--team <TEAM>'"))
      << both.error().text;
  // Role is reported missing while team is not, because user already satisfies the group.
  auto no_role = parse({"--user", "u", "--reason", "x"});
  ASSERT_FALSE(no_role);
  EXPECT_NE(no_role.error().text.find("\n  --role <ROLE>\n"), std::string::npos);
  EXPECT_EQ(no_role.error().text.find("--team <TEAM>\n"), std::string::npos);
}

}  // namespace cli_parser_test
}  // namespace cv::commands::cli
