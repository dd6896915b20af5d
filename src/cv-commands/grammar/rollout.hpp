// Arguments of `rollout` (with the record its six steering actions share) and
// of `pin`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

/// One action on one rollout.
struct RolloutAct {
  // Filled from the required positional of the same name.
  std::string ro;
  // Stays empty unless --reason is given.
  std::optional<std::string> reason;
  bool operator==(const RolloutAct&) const = default;
};

namespace rollout_cmd {
// state is taken as free text; no set of values is checked for it.
struct List {
  std::optional<std::string> state;
  bool operator==(const List&) const = default;
};
struct Show {
  std::string ro;
  bool operator==(const Show&) const = default;
};
// The Telegraf default only fills a default-constructed Start, because on the command line the
// kind positional is required. to accepts any signed 64-bit value, negative ones included.
struct Start {
  AgentKind kind = AgentKind::Telegraf;
  std::optional<std::int64_t> to;
  std::optional<std::string> policy;
  bool operator==(const Start&) const = default;
};
// Pause and the five structs after it each wrap one RolloutAct. The six actions therefore parse
// alike but stay distinct alternatives.
struct Pause {
  RolloutAct act;
  bool operator==(const Pause&) const = default;
};
struct Resume {
  RolloutAct act;
  bool operator==(const Resume&) const = default;
};
struct Advance {
  RolloutAct act;
  bool operator==(const Advance&) const = default;
};
struct Abort {
  RolloutAct act;
  bool operator==(const Abort&) const = default;
};
struct Approve {
  RolloutAct act;
  bool operator==(const Approve&) const = default;
};
struct StartStage {
  RolloutAct act;
  bool operator==(const StartStage&) const = default;
};
struct Wait {
  std::string ro;
  bool operator==(const Wait&) const = default;
};
}  // namespace rollout_cmd

// Derives from the variant and inherits its constructors, giving a named type that is built
// directly from one alternative, as in RolloutCommand(List{}).
struct RolloutCommand
    : std::variant<rollout_cmd::List, rollout_cmd::Show, rollout_cmd::Start, rollout_cmd::Pause, rollout_cmd::Resume,
                   rollout_cmd::Advance, rollout_cmd::Abort, rollout_cmd::Approve, rollout_cmd::StartStage,
                   rollout_cmd::Wait> {
  using variant::variant;
};

namespace pin_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::int64_t revision = 0;
  std::optional<std::string> selector;
  // Repeatable; values are kept in command-line order, duplicates included.
  std::vector<AgentKind> kind;
  std::optional<std::string> agent;
  std::string reason;
  // from and until are kept as given text; `--from tomorrow` parses, so no time format is checked
  // here.
  std::optional<std::string> from;
  std::optional<std::string> until;
  bool operator==(const Create&) const = default;
};
struct Delete {
  std::string id;
  bool operator==(const Delete&) const = default;
};
}  // namespace pin_cmd

// Named variant type built in the same way as RolloutCommand.
struct PinCommand : std::variant<pin_cmd::List, pin_cmd::Create, pin_cmd::Delete> {
  using variant::variant;
};

void declare_rollout_command(cli::Command& cmd);
cli::ReadResult<RolloutCommand> read_rollout_command(const cli::ArgMatches& m);
void declare_pin_command(cli::Command& cmd);
cli::ReadResult<PinCommand> read_pin_command(const cli::ArgMatches& m);

}  // namespace cv::commands
