/*
 * Tests the whole command line from its root. Each test builds the tree with cli_command or
 * cli_augment_args and then checks it: the top-level names and their order, the records that
 * parsed word lists turn into, the global options and the environment fallback, and the exact text
 * and exit code of every outcome that stops parsing. The walk helper goes through the built tree
 * depth first, prints each command path with its arguments and checks the layout rules the
 * catalogue walk relies on. The trees are built before their subcommands or arguments are read.
 */
#include "cv-commands/grammar/root.hpp"

#include <iostream>
#include <utility>

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_root_test {

using cv::testing::parse_words;
using cv::testing::words;

// Expected top-level names, in the same order as the CommandsVariant alternatives. The
// missing-subcommand error text below is also built from this list, so adding, removing or
// reordering a command means updating both the variant and this list.
const std::vector<std::string> kNames = {
    "login",       "context",        "commands",        "spec",         "status",     "diff",
    "log",         "restore",        "rebase",          "validate",     "render",     "explain",
    "impact",      "changeset",      "hosts",           "host",         "agents",     "agent",
    "placements",  "inventory",      "targets",         "releases",     "rollout",    "pin",
    "secret",      "journey",        "usage",           "telegraf-parse", "vector-vrl", "mib",
    "import",      "catalog",        "user",            "team",         "role-binding", "connection",
    "connector",   "service-account", "token",          "mcp-grant",    "enrollment-token", "trust-anchor",
    "zone",        "audit",          "assistant",       "tenant",       "platform"};

TEST(RootGrammar, TopLevelCommandsInOrder) {
  cli::Command root = cli_command();
  root.build();
  std::vector<std::string> names;
  for (const auto& c : root.subcommands()) names.push_back(c.name());
  // 48 is the 47 declared commands plus the help subcommand, which is expected in last place and
  // removed before comparing against kNames.
  ASSERT_EQ(names.size(), 48u);
  EXPECT_EQ(names.back(), "help");
  names.pop_back();
  EXPECT_EQ(names, kNames);
  // Every top-level entry, help included, must have a non-empty about text, because the help page
  // lists each command with its about text.
  for (const auto& c : root.subcommands()) {
    SCOPED_TRACE(c.name());
    EXPECT_FALSE(c.get_about().empty());
  }
}

TEST(RootGrammar, CommandLinesGiveTheirRecords) {
  // Each line is parsed and its command compared with the given record. The last case puts the
  // global --no-wait after a nested subcommand, and the command record is still unaffected by it.
  cv::testing::check_records({
      {words("status"), StatusCommand{}},
      {words("rebase"), RebaseCommand{}},
      {words("placements"), PlacementsCommand{}},
      {words("releases"), ReleasesCommand{}},
      {words("agents"), AgentsArgs{}},
      {words("tenant show"), TenantCommand(tenant_cmd::Show{})},
      {words("context list --no-wait"), ContextCommand(context_cmd::List{})},
  });
}

TEST(RootGrammar, GlobalOptions) {
  struct Case {
    std::string line;
    core::Environment env;
    Global expected;
  };
  // Each case gives a line, an environment and the expected Global. A global option is accepted
  // before or after the subcommand. CORVCTL_CONTEXT fills context only when --context is absent,
  // so "dev" wins over "prod". An empty variable counts as unset and yields nullopt.
  for (const auto& c : std::vector<Case>{
           {"status", {}, {OutputFormat::Table, false, std::nullopt}},
           {"-o json agents", {}, {OutputFormat::Json, false, std::nullopt}},
           {"agents -o json", {}, {OutputFormat::Json, false, std::nullopt}},
           {"context list --no-wait", {}, {OutputFormat::Table, true, std::nullopt}},
           {"status", {{"CORVCTL_CONTEXT", "prod"}}, {OutputFormat::Table, false, "prod"}},
           {"status --context dev", {{"CORVCTL_CONTEXT", "prod"}}, {OutputFormat::Table, false, "dev"}},
           {"--context dev tenant show", {}, {OutputFormat::Table, false, "dev"}},
           {"status", {{"CORVCTL_CONTEXT", ""}}, {OutputFormat::Table, false, std::nullopt}},
       }) {
    SCOPED_TRACE(c.line);
    // This overload of parse_words takes the environment, so the env fallback can be tested
    // without touching the process environment.
    auto parsed = parse_words(words(c.line), c.env);
    ASSERT_TRUE(parsed) << parsed.error().text;
    EXPECT_EQ(parsed->global, c.expected);
  }
}

// Each case is the words, the exit code and the full output. The root's --version and -V exit 0.
// Below the root, --version is not a known argument, so it fails with exit 2 like any other stray
// word. A bad -o value lists the allowed values. A misspelled command gets a suggestion.
TEST(RootGrammar, StoppingOutcomes) {
  const std::string more = "\nFor more information, try '--help'.\n";
  cv::testing::check_errors({
      {words("--version"), 0, "corvctl 1.0.0-rc.7 (1ffc91c7c818)\n"},
      {words("-V"), 0, "corvctl 1.0.0-rc.7 (1ffc91c7c818)\n"},
      {words("status --version"), 2,
       "error: unexpected argument '--version' found\n\nUsage: corvctl status [OPTIONS]\n" + more},
      {words("status extra"), 2, "error: unexpected argument 'extra' found\n\nUsage: corvctl status [OPTIONS]\n" + more},
      {words("rebase extra"), 2, "error: unexpected argument 'extra' found\n\nUsage: corvctl rebase [OPTIONS]\n" + more},
      {words("placements extra"), 2,
       "error: unexpected argument 'extra' found\n\nUsage: corvctl placements [OPTIONS]\n" + more},
      {words("releases extra"), 2,
       "error: unexpected argument 'extra' found\n\nUsage: corvctl releases [OPTIONS]\n" + more},
      {words("-o yaml status"), 2,
       "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {words("stauts"), 2,
       "error: unrecognized subcommand 'stauts'\n\n  tip: a similar subcommand exists: 'status'\n\n"
       "Usage: corvctl [OPTIONS] <COMMAND>\n" +
           more},
      {words("--frob"), 2, "error: unexpected argument '--frob' found\n\nUsage: corvctl [OPTIONS] <COMMAND>\n" + more},
      {words("-o json"), 2,
       "error: a subcommand is required but one was not provided\n  [subcommands: " + [] {
         // Builds "login, context, …, platform, help", the order in which the parser lists the
         // available subcommands.
         std::string list;
         for (const auto& n : kNames) list += n + ", ";
         return list + "help";
       }() + "]\n\nUsage: corvctl [OPTIONS] <COMMAND>\n" + more},
      {words("tenant frob"), 2,
       "error: unrecognized subcommand 'frob'\n\nUsage: corvctl tenant [OPTIONS] <COMMAND>\n" + more},
      {words("help frob"), 2, "error: unrecognized subcommand 'frob'\n\nUsage: corvctl [OPTIONS] <COMMAND>\n" + more},
  });
}

// A bare "corvctl" prints the same page as --help, -h and "help". The only difference is the exit
// code, which is 2 for the bare call and 0 when help is asked for.
TEST(RootGrammar, HelpPages) {
  auto none = parse_words({});
  auto asked = parse_words(words("--help"));
  auto short_asked = parse_words(words("-h"));
  auto via_help = parse_words(words("help"));
  ASSERT_FALSE(none);
  ASSERT_FALSE(asked);
  EXPECT_EQ(none.error().exit_code(), 2);
  EXPECT_EQ(asked.error().exit_code(), 0);
  EXPECT_EQ(none.error().text, asked.error().text);
  EXPECT_EQ(short_asked.error().text, asked.error().text);
  EXPECT_EQ(via_help.error().text, asked.error().text);
  const std::string& help = asked.error().text;
  // Only the start, one fixed middle block and the end of the page are pinned. The command list is
  // aligned to a fixed column, so a longer command name would shift every line.
  EXPECT_TRUE(help.starts_with("Command-line client of the Corvane management API\n\n"
                               "Usage: corvctl [OPTIONS] <COMMAND>\n\nCommands:\n"
                               "  login             Store a context (server and API token) and make it current\n"));
  EXPECT_NE(help.find("  platform          Platform administration (platform admins)\n"
                      "  help              Print this message or the help of the given subcommand(s)\n\n"),
            std::string::npos);
  EXPECT_TRUE(help.ends_with(
      "Options:\n"
      "  -o, --output <OUTPUT>    Output format: tables for people, or the API response unchanged [default: table] "
      "[possible values: table, json]\n"
      "      --no-wait            Print the operation id instead of waiting for long operations\n"
      "      --context <CONTEXT>  Context to use instead of the current one [env: CORVCTL_CONTEXT=]\n"
      "  -h, --help               Print help\n"
      "  -V, --version            Print version\n"));

  // These commands require a subcommand. Given alone, each prints its own help with exit 2, and
  // the text matches "help <name>", which exits 0.
  for (const char* name : {"agent", "tenant", "changeset", "import"}) {
    SCOPED_TRACE(name);
    auto alone = parse_words({name});
    auto via = parse_words({"help", name});
    ASSERT_FALSE(alone);
    ASSERT_FALSE(via);
    EXPECT_EQ(alone.error().exit_code(), 2);
    EXPECT_EQ(via.error().exit_code(), 0);
    EXPECT_EQ(alone.error().text, via.error().text);
  }
}

// Prints every command path with its arguments, as the catalogue walks the
// tree, and checks what the walk relies on.
void walk(const cli::Command& cmd, const std::string& prefix, std::vector<std::string>& out) {
  for (const auto& sub : cmd.subcommands()) {
    // The help subcommand is skipped, and it must be the last subcommand of its parent.
    if (sub.is_help_subcommand()) {
      EXPECT_EQ(&sub, &cmd.subcommands().back()) << "help comes last in " << cmd.path_name();
      continue;
    }
    // A path is the space-joined subcommand names under the root. path_name must be the same path
    // with the program name in front.
    std::string path = prefix.empty() ? sub.name() : prefix + " " + sub.name();
    EXPECT_EQ(sub.path_name(), "corvctl " + path);
    std::string line = path;
    // Commands that need a subcommand are marked with <COMMAND>, as in "tenant <COMMAND>".
    if (sub.is_subcommand_required()) line += " <COMMAND>";
    for (const auto& a : sub.args()) {
      // Global options exist only on the root. The generated help argument must come last and is
      // left out of the printed line. No command below the root may have a version action.
      EXPECT_FALSE(a.is_global()) << path;
      if (a.get_action() == cli::ArgAction::Help) {
        EXPECT_EQ(&a, &sub.args().back());
        continue;
      }
      EXPECT_NE(a.get_action(), cli::ArgAction::Version) << path;
      line += " " + a.display();
      // A SetTrue flag must carry the default "false", so reading it always finds a value.
      if (a.get_action() == cli::ArgAction::SetTrue) {
        EXPECT_EQ(a.get_default_values(), std::vector<std::string>{"false"});
      }
    }
    out.push_back(line);
    // Recursing after the push lists each parent before its children, depth first in declaration
    // order.
    walk(sub, path, out);
  }
}

TEST(RootGrammar, WalkPrintsEveryPathWithItsArguments) {
  // Augmenting a bare "corvctl" command must give the same tree as cli_command, including the root
  // version taken from kCliVersion.
  cli::Command root = cli_augment_args(cli::Command("corvctl"));
  root.build();
  EXPECT_EQ(root.get_version(), "1.0.0-rc.7");
  std::vector<std::string> globals;
  for (const auto& a : root.args())
    if (a.is_global()) globals.push_back(a.id());
  // The root's own arguments are expected in a fixed order: the three globals at indices 0 to 2,
  // then help at 3 and version at 4.
  EXPECT_EQ(globals, (std::vector<std::string>{"output", "no_wait", "context"}));
  EXPECT_EQ(root.args()[3].get_action(), cli::ArgAction::Help);
  EXPECT_EQ(root.args()[4].get_action(), cli::ArgAction::Version);

  std::vector<std::string> paths;
  walk(root, "", paths);
  // The full listing is printed so it can be inspected in the test output.
  for (const auto& p : paths) std::cout << p << "\n";
  auto has = [&](const std::string& line) { return std::find(paths.begin(), paths.end(), line) != paths.end(); };
  // "..." marks an argument that takes several values. Each option's display shows its long name
  // and value name, such as --fact <VAR=LABEL>.
  EXPECT_TRUE(has("changeset review <CS> <DECISION> --message <MESSAGE> --as <ACTING_AS>..."));
  EXPECT_TRUE(has("import hiera <DIR> --owner <OWNER> --prefix <PREFIX> --fact <VAR=LABEL>"));
  EXPECT_TRUE(has("restore --revision <REVISION> <PATHS>..."));
  EXPECT_TRUE(has("tenant <COMMAND>"));
  EXPECT_TRUE(has("tenant show"));
  // With depth-first order, the front is the first command's line, and the back is the last line
  // under the last top-level command, platform.
  EXPECT_EQ(paths.front(), "login --server <SERVER> --name <NAME> --ca-cert <FILE>");
  EXPECT_EQ(paths.back(), "platform audit --tenant <TENANT> --action <ACTION>");

  std::size_t required = 0;
  // 29 of the top-level commands require a subcommand, and the rest take their arguments directly.
  for (const auto& c : root.subcommands()) required += c.is_subcommand_required() ? 1 : 0;
  EXPECT_EQ(required, 29u);
}

}  // namespace grammar_root_test
}  // namespace cv::commands
