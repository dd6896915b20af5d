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

struct PullArgs {
  std::optional<std::filesystem::path> dir;
  std::optional<std::int64_t> revision;
};

namespace spec_cmd {
struct Pull {
  PullArgs args;
};
}  // namespace spec_cmd

struct SpecCommand : std::variant<spec_cmd::Pull> {
  using variant::variant;
};

struct DiffArgs {
  std::vector<std::string> paths;
  bool stat = false;
};

struct LogArgs {
  std::optional<std::string> path;
  std::int64_t limit = 20;
};

struct RestoreArgs {
  std::int64_t revision = 0;
  std::vector<std::string> paths;
};

/// `status` and `rebase` take no arguments besides the global options.
struct StatusCommand {};
struct RebaseCommand {};

void declare_spec_command(cli::Command& cmd);
cli::ReadResult<SpecCommand> read_spec_command(const cli::ArgMatches& m);
void declare_diff_args(cli::Command& cmd);
cli::ReadResult<DiffArgs> read_diff_args(const cli::ArgMatches& m);
void declare_log_args(cli::Command& cmd);
cli::ReadResult<LogArgs> read_log_args(const cli::ArgMatches& m);
void declare_restore_args(cli::Command& cmd);
cli::ReadResult<RestoreArgs> read_restore_args(const cli::ArgMatches& m);

}  // namespace cv::commands
