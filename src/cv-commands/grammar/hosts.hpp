// Arguments of `hosts` and of the `host` subcommands.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

// Each member stays empty when its option is not given. sort may begin with '-' to sort in
// descending order.
struct HostsArgs {
  std::optional<std::string> selector;
  std::optional<std::string> kind;
  std::optional<std::string> sort;
  bool operator==(const HostsArgs&) const = default;
};

namespace host_cmd {
struct Show {
  std::string host;
  bool operator==(const Show&) const = default;
};
struct Label {
  std::string host;
  // At least one word, each either KEY=VALUE to set a label or KEY- to remove one, as the
  // subcommand's help text says.
  std::vector<std::string> labels;
  bool operator==(const Label&) const = default;
};
struct Forget {
  std::string host;
  bool operator==(const Forget&) const = default;
};
// selector is a plain string because --selector must be given. After a successful read, team is
// empty exactly when none is true.
struct Owner {
  std::string selector;
  std::optional<std::string> team;
  bool none = false;
  bool operator==(const Owner&) const = default;
};
}  // namespace host_cmd

struct HostCommand : std::variant<host_cmd::Show, host_cmd::Label, host_cmd::Forget, host_cmd::Owner> {
  using variant::variant;
};

void declare_hosts_args(cli::Command& cmd);
cli::ReadResult<HostsArgs> read_hosts_args(const cli::ArgMatches& m);
void declare_host_command(cli::Command& cmd);
cli::ReadResult<HostCommand> read_host_command(const cli::ArgMatches& m);

}  // namespace cv::commands
