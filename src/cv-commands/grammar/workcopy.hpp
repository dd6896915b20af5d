// Arguments of the working-copy commands `spec pull`, `status`, `diff`,
// `log`, `restore` and `rebase`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

// Per the help texts, an absent dir means the current directory and an absent revision means the
// latest.
struct PullArgs {
  std::optional<std::filesystem::path> dir;
  std::optional<std::int64_t> revision;
  // Defaulted equality lets whole parsed records be compared field by field.
  bool operator==(const PullArgs&) const = default;
};

namespace spec_cmd {
struct Pull {
  PullArgs args;
  bool operator==(const Pull&) const = default;
};
}  // namespace spec_cmd

// Inheriting the variant constructors makes each spec subcommand an alternative that converts
// directly, as in SpecCommand(spec_cmd::Pull{...}).
struct SpecCommand : std::variant<spec_cmd::Pull> {
  using variant::variant;
};

struct DiffArgs {
  // Empty when no paths are given, which leaves the diff unlimited.
  std::vector<std::string> paths;
  bool stat = false;
  bool operator==(const DiffArgs&) const = default;
};

struct LogArgs {
  std::optional<std::string> path;
  // 20 is the limit a bare 'log' yields.
  std::int64_t limit = 20;
  bool operator==(const LogArgs&) const = default;
};

struct RestoreArgs {
  // Set from the --revision option; negative values are accepted.
  std::int64_t revision = 0;
  std::vector<std::string> paths;
  bool operator==(const RestoreArgs&) const = default;
};

/// `status` and `rebase` take no arguments besides the global options.
struct StatusCommand {
  bool operator==(const StatusCommand&) const = default;
};
struct RebaseCommand {
  bool operator==(const RebaseCommand&) const = default;
};

void declare_spec_command(cli::Command& cmd);
cli::ReadResult<SpecCommand> read_spec_command(const cli::ArgMatches& m);
void declare_diff_args(cli::Command& cmd);
cli::ReadResult<DiffArgs> read_diff_args(const cli::ArgMatches& m);
void declare_log_args(cli::Command& cmd);
cli::ReadResult<LogArgs> read_log_args(const cli::ArgMatches& m);
void declare_restore_args(cli::Command& cmd);
cli::ReadResult<RestoreArgs> read_restore_args(const cli::ArgMatches& m);

}  // namespace cv::commands
