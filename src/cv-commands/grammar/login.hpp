// Arguments of `login`, `context` and `commands`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

// server is a plain string, while name and ca_cert are optional; ca_cert holds a file path.
struct LoginArgs {
  std::string server;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> ca_cert;
  bool operator==(const LoginArgs&) const = default;
};

namespace context_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Use {
  std::string name;
  bool operator==(const Use&) const = default;
};
}  // namespace context_cmd

// Inherits the variant's constructors; the alternatives are told apart by type, and List carries
// no data.
struct ContextCommand : std::variant<context_cmd::List, context_cmd::Use> {
  using variant::variant;
};

// Both flags start false, matching a command line that gives neither.
struct CommandsArgs {
  bool json = false;
  bool assistant = false;
  bool operator==(const CommandsArgs&) const = default;
};

void declare_login_args(cli::Command& cmd);
cli::ReadResult<LoginArgs> read_login_args(const cli::ArgMatches& m);
void declare_context_command(cli::Command& cmd);
cli::ReadResult<ContextCommand> read_context_command(const cli::ArgMatches& m);
void declare_commands_args(cli::Command& cmd);
cli::ReadResult<CommandsArgs> read_commands_args(const cli::ArgMatches& m);

}  // namespace cv::commands
