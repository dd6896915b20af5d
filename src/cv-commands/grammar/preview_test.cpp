/*
 * Tests the preview grammar through the shared helpers. It covers command lines that parse to the
 * expected records and a global option placed after a command's positional. It also covers refused
 * command lines with their exact messages and exit code 2, and the full help of `explain`.
 */
#include "cv-commands/grammar/preview.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_preview_test {

using cv::testing::words;

// Options may come before or after the positionals, and AgentKind values use their dashed
// lower-case spellings. -o json leaves RenderArgs untouched. An empty host and an empty --version=
// are both kept as empty strings, unlike the refused --ca-cert= in the login tests.
TEST(PreviewGrammar, CommandLinesGiveTheirRecords) {
  cv::testing::check_records({
      {words("validate"), ValidateArgs{}},
      {words("validate layers/a.toml routes/b.toml"), ValidateArgs{{"layers/a.toml", "routes/b.toml"}}},
      {words("render web-1"), RenderArgs{"web-1", std::nullopt, std::nullopt, false}},
      {words("render --base --kind vector web-1"), RenderArgs{"web-1", AgentKind::Vector, std::nullopt, true}},
      {words("render web-1 --kind telegraf"), RenderArgs{"web-1", AgentKind::Telegraf, std::nullopt, false}},
      {words("render web-1 --kind corvane-agent"), RenderArgs{"web-1", AgentKind::CorvaneAgent, std::nullopt, false}},
      {words("render web-1 --version 1.8.2"), RenderArgs{"web-1", std::nullopt, "1.8.2", false}},
      {words("render web-1 -o json"), RenderArgs{"web-1", std::nullopt, std::nullopt, false}},
      {words("explain web-1 inputs.cpu.options.percpu"),
       ExplainArgs{"web-1", "inputs.cpu.options.percpu", std::nullopt, false}},
      {words("explain --kind logstash web-1 k --base"), ExplainArgs{"web-1", "k", AgentKind::Logstash, true}},
      {words("impact"), ImpactArgs{}},
      {words("impact --by owner,stage --by version"), ImpactArgs{{"owner", "stage", "version"}}},
      {{"render", "", "--version="}, RenderArgs{"", std::nullopt, "", false}},
  });
}

// `-o json` after `render web-1` still sets the global output, because the option is declared
// global on the root.
TEST(PreviewGrammar, GlobalOptionAfterTheCommandsOwnArguments) {
  auto parsed = cv::testing::parse_words(words("render web-1 -o json"));
  // On failure the parser's own message is printed, so a wrong refusal shows its reason.
  ASSERT_TRUE(parsed) << parsed.error().text;
  EXPECT_EQ(parsed->global.output, OutputFormat::Json);
}

// A missing positional names itself and prints the usage line, while a missing option value prints
// no usage line. AgentKind values are matched by case, so `Vector` is refused with a tip naming
// `vector`. Repeating a flag or a single-valued option is refused too.
TEST(PreviewGrammar, RefusedCommandLines) {
  cv::testing::check_errors({
      {words("render"), 2,
       "error: the following required arguments were not provided:\n  <HOST>\n\n"
       "Usage: corvctl render [OPTIONS] <HOST>\n\nFor more information, try '--help'.\n"},
      {words("explain web-1"), 2,
       "error: the following required arguments were not provided:\n  <KEY>\n\n"
       "Usage: corvctl explain [OPTIONS] <HOST> <KEY>\n\nFor more information, try '--help'.\n"},
      {words("render web-1 --version"), 2,
       "error: a value is required for '--version <VERSION>' but none was supplied\n\n"
       "For more information, try '--help'.\n"},
      {words("render web-1 --kind"), 2,
       "error: a value is required for '--kind <KIND>' but none was supplied\n"
       "  [possible values: telegraf, elastic-agent, corvane-agent, vector, logstash]\n\n"
       "For more information, try '--help'.\n"},
      {words("render web-1 --kind Vector"), 2,
       "error: invalid value 'Vector' for '--kind <KIND>'\n"
       "  [possible values: telegraf, elastic-agent, corvane-agent, vector, logstash]\n\n"
       "  tip: a similar value exists: 'vector'\n\nFor more information, try '--help'.\n"},
      {words("render web-1 web-2"), 2,
       "error: unexpected argument 'web-2' found\n\nUsage: corvctl render [OPTIONS] <HOST>\n\n"
       "For more information, try '--help'.\n"},
      {words("explain web-1 k extra"), 2,
       "error: unexpected argument 'extra' found\n\nUsage: corvctl explain [OPTIONS] <HOST> <KEY>\n\n"
       "For more information, try '--help'.\n"},
      {words("impact owner"), 2,
       "error: unexpected argument 'owner' found\n\nUsage: corvctl impact [OPTIONS]\n\n"
       "For more information, try '--help'.\n"},
      {words("render web-1 --base --base"), 2,
       "error: the argument '--base' cannot be used multiple times\n\nUsage: corvctl render [OPTIONS] <HOST>\n\n"
       "For more information, try '--help'.\n"},
      {words("render web-1 --kind vector --kind vector"), 2,
       "error: the argument '--kind <KIND>' cannot be used multiple times\n\n"
       "Usage: corvctl render [OPTIONS] <HOST>\n\nFor more information, try '--help'.\n"},
  });
}

// Help comes back as an error with exit code 0. The `explain` help lists its own arguments first
// and then the global options. --kind shows the AgentKind values, -o shows its default `table`
// from option_default_text, and --context shows CORVCTL_CONTEXT.
TEST(PreviewGrammar, HelpShowsPossibleValuesAndHelpTexts) {
  auto parsed = cv::testing::parse_words(words("explain --help"));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().exit_code(), 0);
  EXPECT_EQ(parsed.error().text,
            "Provenance of an instance or option\n\n"
            "Usage: corvctl explain [OPTIONS] <HOST> <KEY>\n\n"
            "Arguments:\n"
            "  <HOST>\n"
            "  <KEY>   Instance key, optionally with an option path: inputs.cpu.options.percpu\n\n"
            "Options:\n"
            "      --kind <KIND>        [possible values: telegraf, elastic-agent, corvane-agent, vector, logstash]\n"
            "      --base               Explain the base alone, without the overlay\n"
            "  -o, --output <OUTPUT>    Output format: tables for people, or the API response unchanged "
            "[default: table] [possible values: table, json]\n"
            "      --no-wait            Print the operation id instead of waiting for long operations\n"
            "      --context <CONTEXT>  Context to use instead of the current one [env: CORVCTL_CONTEXT=]\n"
            "  -h, --help               Print help\n");
}

}  // namespace grammar_preview_test
}  // namespace cv::commands
