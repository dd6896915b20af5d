// The command catalogue: every leaf command of the command line with its
// effect class, about text, usage and arguments, walked from the same
// definition tree that parses the command line. The one hand-kept input is
// the table of effect classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/context.hpp"
#include "cv-commands/grammar/login.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// The effect class of a leaf command, in this order.
enum class Effect : std::uint8_t { LocalRead, LocalStage, RemoteRead, RemoteStage, RemoteRun, RemoteWrite };

std::string_view effect_name(Effect effect);

/// One row per leaf command path (the words below the program name).
struct EffectRow {
  std::string_view path;
  Effect effect;
};
extern const std::array<EffectRow, 166> kEffects;

/// The row of a path, or nothing.
std::optional<Effect> find_effect(std::string_view path);

struct ArgEntry {
  std::string name;
  std::optional<std::string> long_name;
  std::optional<char> short_name;
  bool positional = false;
  bool required = false;
  bool takes_value = false;
  bool multiple = false;
  std::vector<std::string> values;
  std::optional<std::string> default_value;
  std::string help;
  bool operator==(const ArgEntry&) const = default;
};

struct CommandEntry {
  std::string name;
  Effect effect = Effect::LocalRead;
  std::string about;
  std::string usage;
  std::vector<ArgEntry> args;
  bool assistant = false;
};

/// Collects (path, copy) of every leaf below `command` in pre-order; a
/// command is a leaf unless it requires one of its (non-help) subcommands.
void walk_command_tree(const std::string& prefix, const cli::Command& command,
                       std::vector<std::pair<std::string, cli::Command>>& out);

/// Stops the program when the path has no row in kEffects.
CommandEntry catalogue_entry_from_command(const std::string& path, const cli::Command& command);
/// Nothing for hidden arguments and the automatic help and version flags.
std::optional<ArgEntry> catalogue_arg_entry(const cli::Arg& arg);
std::vector<ArgEntry> command_arg_entries(const std::vector<cli::Arg>& args);
std::vector<ArgEntry> global_arg_entries(const std::vector<cli::Arg>& args);
std::vector<std::string> possible_value_names(const std::vector<cli::PossibleValue>& values);

/// A freshly built, complete definition tree of the command line.
cli::Command catalogue_definition();
std::vector<CommandEntry> build_command_catalogue();
std::vector<CommandEntry> assistant_command_list();
/// {commands, global_args, program, version}.
core::Json build_catalogue_document(bool assistant);

/// One row per entry: command path, effect name, about text.
std::vector<Row> command_catalogue_rows(const std::vector<CommandEntry>& entries);

core::Json arg_entry_json(const ArgEntry& entry);
core::Json command_entry_json(const CommandEntry& entry);

/// The `commands` command: the table, or with --json the document.
core::Status run_commands_command(const CommandsArgs& args, CommandContext& ctx);

}  // namespace cv::commands
