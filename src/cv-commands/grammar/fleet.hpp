// Arguments of the fleet commands: `hosts` and `host`, `agents` and `agent`
// (agents.hpp), `rollout` and `pin` (rollout.hpp), and here `secret`,
// `targets`, `inventory` and `usage`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/agents.hpp"
#include "cv-commands/grammar/hosts.hpp"
#include "cv-commands/grammar/rollout.hpp"

namespace cv::commands {

namespace secret_cmd {
struct List {
  std::optional<std::string> owner;
  bool unset = false;
  bool operator==(const List&) const = default;
};
struct Show {
  std::string name;
  bool operator==(const Show&) const = default;
};
struct Set {
  std::string name;
  std::optional<std::filesystem::path> from_file;
  std::optional<std::string> message;
  std::optional<std::string> change_set;
  bool operator==(const Set&) const = default;
};
struct Disable {
  std::string name;
  std::int64_t version = 0;
  bool operator==(const Disable&) const = default;
};
struct Deliveries {
  std::string name;
  bool operator==(const Deliveries&) const = default;
};
}  // namespace secret_cmd

struct SecretCommand : std::variant<secret_cmd::List, secret_cmd::Show, secret_cmd::Set, secret_cmd::Disable,
                                    secret_cmd::Deliveries> {
  using variant::variant;
};

namespace targets_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  std::string name;
  std::optional<std::int32_t> version;
  std::optional<std::string> q;
  bool operator==(const Show&) const = default;
};
struct Versions {
  std::string name;
  bool operator==(const Versions&) const = default;
};
struct Diff {
  std::string name;
  std::int32_t version = 0;
  std::optional<std::int32_t> against;
  bool operator==(const Diff&) const = default;
};
struct Runs {
  std::string name;
  bool operator==(const Runs&) const = default;
};
struct Push {
  std::string name;
  std::filesystem::path file;
  bool dry_run = false;
  bool operator==(const Push&) const = default;
};
}  // namespace targets_cmd

struct TargetsCommand : std::variant<targets_cmd::List, targets_cmd::Show, targets_cmd::Versions, targets_cmd::Diff,
                                     targets_cmd::Runs, targets_cmd::Push> {
  using variant::variant;
};

namespace inventory_cmd {
struct Push {
  std::string connection;
  std::filesystem::path file;
  bool dry_run = false;
  bool operator==(const Push&) const = default;
};
struct Records {
  std::string connection;
  bool missing = false;
  bool operator==(const Records&) const = default;
};
}  // namespace inventory_cmd

struct InventoryCommand : std::variant<inventory_cmd::Push, inventory_cmd::Records> {
  using variant::variant;
};

namespace usage_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  std::string host;
  bool operator==(const Show&) const = default;
};
}  // namespace usage_cmd

struct UsageCommand : std::variant<usage_cmd::List, usage_cmd::Show> {
  using variant::variant;
};

void declare_secret_command(cli::Command& cmd);
cli::ReadResult<SecretCommand> read_secret_command(const cli::ArgMatches& m);
void declare_targets_command(cli::Command& cmd);
cli::ReadResult<TargetsCommand> read_targets_command(const cli::ArgMatches& m);
void declare_inventory_command(cli::Command& cmd);
cli::ReadResult<InventoryCommand> read_inventory_command(const cli::ArgMatches& m);
void declare_usage_command(cli::Command& cmd);
cli::ReadResult<UsageCommand> read_usage_command(const cli::ArgMatches& m);

}  // namespace cv::commands
