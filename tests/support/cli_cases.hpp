// Table-driven checks of the command-line grammar: a command line parses into
// an expected value, or stops with an expected text and exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cv-commands/grammar/root.hpp"

namespace cv::testing {

/// The words of a command line split at single spaces (no quoting).
inline std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= line.size() && !line.empty()) {
    std::size_t at = line.find(' ', start);
    out.emplace_back(line.substr(start, at == line.npos ? line.npos : at - start));
    if (at == line.npos) break;
    start = at + 1;
  }
  return out;
}

/// Parses the words after the program name with the program's definition.
inline commands::cli::ReadResult<commands::Cli> parse_words(std::vector<std::string> args,
                                                            const core::Environment& env = {}) {
  commands::cli::Command definition = commands::cli_command();
  definition.version("1.0.0-rc.7 (1ffc91c7c818)");
  args.insert(args.begin(), "corvctl");
  return commands::parse_cli(definition, args, env);
}

/// A command line and the top-level command it must give.
struct RecordCase {
  std::vector<std::string> args;
  commands::Commands expected;
};

/// A command line and the exact text and exit code it must stop with.
struct ErrorCase {
  std::vector<std::string> args;
  int exit_code;
  std::string text;
};

inline void check_records(const std::vector<RecordCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_words(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(parsed->command.index(), c.expected.index());
    EXPECT_TRUE(parsed->command == c.expected);
  }
}

inline void check_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_words(c.args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().exit_code(), c.exit_code);
    EXPECT_EQ(parsed.error().text, c.text);
  }
}

}  // namespace cv::testing
