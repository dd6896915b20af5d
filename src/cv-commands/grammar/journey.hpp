// Arguments of `journey` and of its `explore` subcommands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

namespace explore_cmd {
// Every field is optional, since start can take a URL, an app or a Journey file. The grammar
// refuses only url together with app and leaves other mixes, such as url with journey, to the
// caller.
struct Start {
  std::optional<std::string> url;
  std::optional<std::string> app;
  std::optional<std::filesystem::path> journey;
  // Holds each --allow value in order, and is empty when none is given.
  std::vector<std::string> allow;
  std::optional<std::string> viewport;
  std::optional<std::string> runner;
  std::optional<std::filesystem::path> screenshot;
  bool operator==(const Start&) const = default;
};
// script and file may both be set or both be empty.
struct Do {
  std::optional<std::string> script;
  std::optional<std::filesystem::path> file;
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::string> session;
  bool operator==(const Do&) const = default;
};
struct Snapshot {
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::string> session;
  bool operator==(const Snapshot&) const = default;
};
struct Stop {
  std::optional<std::string> session;
  bool operator==(const Stop&) const = default;
};
// List, Runners and Pair are empty because their subcommands take no arguments, and their
// defaulted == makes any two values of one type equal.
struct List {
  bool operator==(const List&) const = default;
};
struct Runners {
  bool operator==(const Runners&) const = default;
};
struct Pair {
  bool operator==(const Pair&) const = default;
};
}  // namespace explore_cmd

// Inherits the variant's constructors, so an alternative converts straight into an ExploreCommand,
// as Explore{explore_cmd::List{}} does in the tests.
struct ExploreCommand : std::variant<explore_cmd::Start, explore_cmd::Do, explore_cmd::Snapshot, explore_cmd::Stop,
                                     explore_cmd::List, explore_cmd::Runners, explore_cmd::Pair> {
  using variant::variant;
};

namespace journey_cmd {
// A distinct type from explore_cmd::List; the two namespaces keep the names apart.
struct List {
  std::optional<std::string> status;
  bool operator==(const List&) const = default;
};
struct Show {
  std::string name;
  bool operator==(const Show&) const = default;
};
struct Run {
  std::string name;
  std::optional<std::string> runner;
  bool operator==(const Run&) const = default;
};
// all is false unless --all is given; the flag takes no value.
struct Runs {
  std::string name;
  bool all = false;
  bool operator==(const Runs&) const = default;
};
struct RunShow {
  std::string run;
  std::optional<std::filesystem::path> evidence;
  bool operator==(const RunShow&) const = default;
};
struct Try {
  std::filesystem::path file;
  std::optional<std::filesystem::path> out;
  std::optional<std::string> runner;
  bool operator==(const Try&) const = default;
};
// Wraps a whole ExploreCommand, so `journey explore` reads as one JourneyCommand alternative
// holding a nested variant.
struct Explore {
  ExploreCommand command;
  bool operator==(const Explore&) const = default;
};
struct ImportChrome {
  std::string name;
  std::filesystem::path file;
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  std::optional<std::string> interval;
  bool operator==(const ImportChrome&) const = default;
};
}  // namespace journey_cmd

// Inherits the variant's constructors so tests and callers build a JourneyCommand directly from
// any alternative.
struct JourneyCommand
    : std::variant<journey_cmd::List, journey_cmd::Show, journey_cmd::Run, journey_cmd::Runs, journey_cmd::RunShow,
                   journey_cmd::Try, journey_cmd::Explore, journey_cmd::ImportChrome> {
  using variant::variant;
};

void declare_journey_command(cli::Command& cmd);
cli::ReadResult<JourneyCommand> read_journey_command(const cli::ArgMatches& m);

}  // namespace cv::commands
