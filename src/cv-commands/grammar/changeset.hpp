// Arguments of `changeset` and its eight subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

namespace changeset_cmd {
struct Submit {
  std::string message;
  std::optional<std::string> external_ref;
  bool operator==(const Submit&) const = default;
};
struct Validate {
  std::optional<std::string> cs;
  bool operator==(const Validate&) const = default;
};
struct Revert {
  std::int64_t rev = 0;
  std::string message;
  std::optional<std::string> external_ref;
  bool operator==(const Revert&) const = default;
};
struct List {
  std::optional<std::string> state;
  bool mine = false;
  bool needs_review = false;
  bool operator==(const List&) const = default;
};
struct Show {
  std::optional<std::string> cs;
  bool operator==(const Show&) const = default;
};
struct Review {
  std::string cs;
  ReviewDecision decision = ReviewDecision::Approve;
  std::optional<std::string> message;
  std::vector<std::string> acting_as;
  bool operator==(const Review&) const = default;
};
struct Merge {
  std::optional<std::string> cs;
  bool rollout = false;
  bool operator==(const Merge&) const = default;
};
struct Close {
  std::optional<std::string> cs;
  bool operator==(const Close&) const = default;
};
}  // namespace changeset_cmd

struct ChangesetCommand
    : std::variant<changeset_cmd::Submit, changeset_cmd::Validate, changeset_cmd::Revert, changeset_cmd::List,
                   changeset_cmd::Show, changeset_cmd::Review, changeset_cmd::Merge, changeset_cmd::Close> {
  using variant::variant;
};

void declare_changeset_command(cli::Command& cmd);
cli::ReadResult<ChangesetCommand> read_changeset_command(const cli::ArgMatches& m);

}  // namespace cv::commands
