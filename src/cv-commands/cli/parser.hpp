// Matching a command line against the definition tree. Every stopping
// outcome is a ParseError: a help or version text the user asked for (standard
// output, exit 0) or an error (standard error, exit 2).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/cli/matches.hpp"
#include "cv-core/env.hpp"

namespace cv::commands::cli {

enum class ErrorKind : std::uint8_t {
  DisplayHelp,                                // -h, --help, the help subcommand
  DisplayVersion,                             // -V, --version
  DisplayHelpOnMissingArgumentOrSubcommand,  // a command that needs more, given nothing
  InvalidValue,
  ValueValidation,
  InvalidUtf8,
  EmptyValue,
  UnknownArgument,
  InvalidSubcommand,
  MissingRequiredArgument,
  MissingSubcommand,
  ArgumentConflict,
  TooManyValues,
};

struct ParseError {
  ErrorKind kind = ErrorKind::UnknownArgument;
  std::string text;  // the whole message, line ends included

  /// Help or version output that the user asked for.
  bool is_request() const { return kind == ErrorKind::DisplayHelp || kind == ErrorKind::DisplayVersion; }
  int exit_code() const { return is_request() ? 0 : 2; }
};

template <class T>
using ReadResult = std::expected<T, ParseError>;

/// Parses `args` (the first is the program name, replaced by the root's
/// name) against `root`, building it first when needed. Environment
/// fallbacks are read from `env`.
std::expected<ArgMatches, ParseError> parse(Command& root, std::span<const std::string> args,
                                            const core::Environment& env);


/// Errors of the record readers (guards: an accepted command line never
/// produces them).
ParseError missing_required_error(std::string_view id);
ParseError missing_subcommand_error();
ParseError unrecognized_subcommand_error(std::string_view name);

/// The full message of a refused value: "error: invalid value '{}' for
/// '{}'", the possible values, an optional tip and the closing line. `arg`
/// may be absent ("..." is shown instead).
ParseError value_error(const Command* command, const Arg* arg, const ValueError& error,
                       const std::vector<PossibleValue>& possible);

}  // namespace cv::commands::cli
