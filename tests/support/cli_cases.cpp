/*
 * Splits command lines into words and parses them with the program's command definition, behind a
 * fixed program name and version. It then checks tables of cases against the result: a record case
 * must parse to the expected command, and an error case must fail with the expected exit code and
 * text. Both checkers go through parse_words, so every case sees the same definition.
 */
#include "support/cli_cases.hpp"

#include <gtest/gtest.h>

namespace cv::testing {

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // An empty line gives no words. Otherwise every single space separates two words, so "a  b"
  // gives "a", "", "b", and a trailing space gives a trailing "".
  while (start <= line.size() && !line.empty()) {
    std::size_t at = line.find(' ', start);
    out.emplace_back(line.substr(start, at == line.npos ? line.npos : at - start));
    if (at == line.npos) break;
    start = at + 1;
  }
  return out;
}

commands::cli::ReadResult<commands::Cli> parse_words(std::vector<std::string> args, const core::Environment& env) {
  commands::cli::Command definition = commands::cli_command();
  definition.version("1.0.0-rc.7 (1ffc91c7c818)");
  args.insert(args.begin(), "corvctl");
  return commands::parse_cli(definition, args, env);
}

void check_records(const std::vector<RecordCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_words(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    // The variant index is compared first, so a case that parses into the wrong subcommand shows
    // as two differing indexes before the plain equality check.
    EXPECT_EQ(parsed->command.index(), c.expected.index());
    EXPECT_TRUE(parsed->command == c.expected);
  }
}

void check_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_words(c.args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().exit_code(), c.exit_code);
    EXPECT_EQ(parsed.error().text, c.text);
  }
}

}  // namespace cv::testing
