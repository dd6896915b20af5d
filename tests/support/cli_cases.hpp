// Table-driven checks of the command-line grammar: a command line parses into
// an expected value, or stops with an expected text and exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/grammar/root.hpp"

namespace cv::testing {

/// The words of a command line split at single spaces (no quoting).
std::vector<std::string> words(std::string_view line);

/// Parses the words after the program name with the program's definition.
commands::cli::ReadResult<commands::Cli> parse_words(std::vector<std::string> args,
                                                     const core::Environment& env = {});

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

void check_records(const std::vector<RecordCase>& cases);
void check_errors(const std::vector<ErrorCase>& cases);

}  // namespace cv::testing
