/*
 * Checks the import grammar end to end. Command lines go through the parser and must yield the
 * expected ImportCommand, and refused lines must give exit code 2 along with the exact error text.
 * Help output is also compared between subcommands. check_records and check_errors take tables of
 * word lists, so a case is added by appending a row. Expected texts are matched exactly, so
 * renaming an argument or changing its help, default or the order of subcommands needs matching
 * edits here.
 */
#include "cv-commands/grammar/import.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_import_test {

using cv::testing::words;
using namespace import_cmd;

// Mirrors the grammar's defaults (owner admins, no selector, precedence 400, prefix
// layers/imported) and serves the vector, filebeat and winlogbeat rows alike, since all three read
// the same record.
ImportVectorArgs vector_defaults(std::string path) { return {path, "admins", std::nullopt, 400, "layers/imported"}; }

// The precedence rows mark the int64 edges: --precedence=-5, joined by an equals sign, is read as
// a negative value, and 9223372036854775807, the int64 maximum, is accepted.
TEST(ImportGrammar, CommandLinesGiveTheirRecords) {
  cv::testing::check_records({
      {words("import vector conf"), ImportCommand(Vector{vector_defaults("conf")})},
      {words("import filebeat filebeat.yml"), ImportCommand(Filebeat{vector_defaults("filebeat.yml")})},
      {words("import winlogbeat w.yml"), ImportCommand(Winlogbeat{vector_defaults("w.yml")})},
      {words("import vector conf --owner ops --selector env=prod --precedence 0 --prefix layers/x"),
       ImportCommand(Vector{{"conf", "ops", "env=prod", 0, "layers/x"}})},
      {words("import vector conf --precedence=-5"), ImportCommand(Vector{{"conf", "admins", std::nullopt, -5,
                                                                          "layers/imported"}})},
      {words("import vector conf --precedence 9223372036854775807"),
       ImportCommand(Vector{{"conf", "admins", std::nullopt, 9223372036854775807, "layers/imported"}})},
      {words("import telegraf etc"),
       ImportCommand(Telegraf{{"etc", std::nullopt, "admins", std::nullopt, 400, "layers/imported"}})},
      {words("import telegraf etc --local here"),
       ImportCommand(Telegraf{{"etc", "here", "admins", std::nullopt, 400, "layers/imported"}})},
      {words("import logstash p.conf"),
       ImportCommand(Logstash{{"p.conf", "admins", std::nullopt, 400, "layers/imported", false}})},
      {words("import logstash p.conf --escapes"),
       ImportCommand(Logstash{{"p.conf", "admins", std::nullopt, 400, "layers/imported", true}})},
      {words("import hiera env"), ImportCommand(Hiera{{"env", "admins", "layers/hiera", {}}})},
      {words("import hiera env --fact ::dc=dc --fact role"),
       ImportCommand(Hiera{{"env", "admins", "layers/hiera", {"::dc=dc", "role"}}})},
  });
}

// more is the trailer every expected error text ends with. --precedence -5 with a space is refused
// because -5 is taken as an argument of its own, while the joined form passes in the records test.
// One past the int64 maximum fails as too large, and an empty word for the path counts as no value
// supplied.
TEST(ImportGrammar, RefusedCommandLines) {
  const std::string more = "\nFor more information, try '--help'.\n";
  cv::testing::check_errors({
      {words("import -o json"), 2,
       "error: a subcommand is required but one was not provided\n"
       "  [subcommands: telegraf, vector, logstash, hiera, filebeat, winlogbeat, help]\n\n"
       "Usage: corvctl import [OPTIONS] <COMMAND>\n" +
           more},
      {words("import fluentd x"), 2,
       "error: unrecognized subcommand 'fluentd'\n\nUsage: corvctl import [OPTIONS] <COMMAND>\n" + more},
      {words("import vector"), 2,
       "error: the following required arguments were not provided:\n  <PATH>\n\n"
       "Usage: corvctl import vector [OPTIONS] <PATH>\n" +
           more},
      {words("import vector a b"), 2,
       "error: unexpected argument 'b' found\n\nUsage: corvctl import vector [OPTIONS] <PATH>\n" + more},
      {words("import hiera env --selector x"), 2,
       "error: unexpected argument '--selector' found\n\n"
       "  tip: to pass '--selector' as a value, use '-- --selector'\n\nUsage: corvctl import hiera [OPTIONS] <DIR>\n" + more},
      {words("import hiera env --precedence 3"), 2,
       "error: unexpected argument '--precedence' found\n\n"
       "  tip: to pass '--precedence' as a value, use '-- --precedence'\n\n"
       "Usage: corvctl import hiera [OPTIONS] <DIR>\n" +
           more},
      {words("import vector a --local b"), 2,
       "error: unexpected argument '--local' found\n\n"
       "  tip: to pass '--local' as a value, use '-- --local'\n\nUsage: corvctl import vector [OPTIONS] <PATH>\n" + more},
      {words("import telegraf etc --local"), 2,
       "error: a value is required for '--local <LOCAL>' but none was supplied\n" + more},
      {words("import logstash p --escapes=true"), 2,
       "error: unexpected value 'true' for '--escapes' found; no more were expected\n\n"
       "Usage: corvctl import logstash [OPTIONS] <PATH>\n" +
           more},
      {words("import vector a --owner x --owner y"), 2,
       "error: the argument '--owner <OWNER>' cannot be used multiple times\n\n"
       "Usage: corvctl import vector [OPTIONS] <PATH>\n" +
           more},
      {words("import vector a --precedence high"), 2,
       "error: invalid value 'high' for '--precedence <PRECEDENCE>': invalid digit found in string\n" + more},
      {words("import vector a --precedence 9223372036854775808"), 2,
       "error: invalid value '9223372036854775808' for '--precedence <PRECEDENCE>': number too large to fit in "
       "target type\n" +
           more},
      {words("import vector a --precedence -5"), 2,
       "error: unexpected argument '-5' found\n\n  tip: to pass '-5' as a value, use '-- -5'\n\n"
       "Usage: corvctl import vector [OPTIONS] <PATH>\n" +
           more},
      {{"import", "vector", ""}, 2, "error: a value is required for '<PATH>' but none was supplied\n" + more},
  });
}

// help_of asks for `import help <sub>`, which comes back as an error carrying exit code 0 and the
// help text. The text is cut at Arguments: so the differing summary lines above it are left out of
// the comparison.
TEST(ImportGrammar, BeatsShareTheVectorArgumentsAndHelp) {
  auto help_of = [](const char* sub) {
    auto parsed = cv::testing::parse_words({"import", "help", sub});
    EXPECT_FALSE(parsed);
    EXPECT_EQ(parsed.error().exit_code(), 0);
    std::string text = parsed.error().text;
    return text.substr(text.find("Arguments:"));
  };
  std::string vector = help_of("vector");
  EXPECT_EQ(help_of("filebeat"), vector);
  EXPECT_EQ(help_of("winlogbeat"), vector);
  // Confirms that the shared precedence default text renders as 400 in help.
  EXPECT_NE(vector.find("      --precedence <PRECEDENCE>  [default: 400]\n"), std::string::npos) << vector;
  EXPECT_NE(vector.find("--owner <OWNER>"), std::string::npos);
}

// Bare import and import --help print the same text, but only the bare form counts as a failure
// with exit code 2; asking for help gives 0.
TEST(ImportGrammar, AloneItsHelpIsAnErrorAndAskedForItIsNot) {
  auto alone = cv::testing::parse_words(words("import"));
  auto asked = cv::testing::parse_words(words("import --help"));
  ASSERT_FALSE(alone);
  ASSERT_FALSE(asked);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_EQ(asked.error().exit_code(), 0);
  EXPECT_EQ(alone.error().text, asked.error().text);
}

}  // namespace grammar_import_test
}  // namespace cv::commands
