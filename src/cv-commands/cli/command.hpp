// The definition tree of the command line: commands with their arguments,
// groups, relations and settings. One tree drives parsing, help, every error
// message and introspection (the command catalogue walks it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/cli/value_parser.hpp"
#include "cv-core/env.hpp"

namespace cv::commands::cli {

/// What an argument does with its occurrences.
enum class ArgAction : std::uint8_t {
  Set,      // one occurrence, its values stored
  Append,   // any number of occurrences, values collected in order
  SetTrue,  // on/off flag: true when given, default "false"
  Help,     // the automatic -h/--help
  Version,  // the automatic -V/--version of the root
};

/// How many values one occurrence takes.
struct ValueRange {
  std::size_t min = 1;
  std::size_t max = 1;
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
};

class Arg {
 public:
  // Out of line, like Command's: copying and destroying an argument is a lot
  // of code that every file declaring arguments would compile again.
  Arg();
  Arg(const Arg&);
  Arg(Arg&&) noexcept;
  Arg& operator=(const Arg&);
  Arg& operator=(Arg&&) noexcept;
  ~Arg();

  // Texts come as views: the grammar passes hundreds of literals, and a
  // std::string built at each call would be most of the code it compiles.

  /// An option whose long name is the id in kebab case and whose value name
  /// is the id in capitals.
  static Arg option(std::string_view id);
  /// An on/off flag (long name from the id).
  static Arg flag(std::string_view id);
  /// A positional argument (value name from the id).
  static Arg positional(std::string_view id);

  Arg&& long_name(std::string_view name) &&;
  Arg&& short_name(char c) &&;
  Arg&& value_name(std::string_view name) &&;
  Arg&& help(std::string_view text) &&;
  Arg&& required(bool on = true) &&;
  Arg&& default_value(std::string_view text) &&;
  Arg&& env(std::string_view variable) &&;
  /// Help names the variable but never shows its value (credentials).
  Arg&& hide_env_values(bool on = true) &&;
  Arg&& value_parser(ValueParserHandle parser) &&;
  Arg&& action(ArgAction action) &&;
  Arg&& num_args(std::size_t min, std::size_t max) &&;
  Arg&& value_delimiter(char c) &&;
  /// A value that begins with "-" is taken as a value, not as an option.
  Arg&& allow_hyphen_values(bool on = true) &&;
  /// Declared once on the root, accepted at every depth.
  Arg&& global(bool on = true) &&;
  Arg&& hidden(bool on = true) &&;
  Arg&& requires_arg(std::string_view id) &&;
  Arg&& conflicts_with(std::string_view id) &&;
  Arg&& required_unless_present(std::string_view id) &&;

  const std::string& id() const { return id_; }
  const std::optional<std::string>& get_long() const { return long_; }
  std::optional<char> get_short() const { return short_; }
  const std::string& get_value_name() const { return value_name_; }
  const std::string& get_help() const { return help_; }
  bool is_required() const { return required_; }
  /// The default values as texts (at most one; on/off flags get "false" when
  /// the tree is built).
  const std::vector<std::string>& get_default_values() const { return defaults_; }
  const std::optional<std::string>& get_env() const { return env_; }
  bool is_hide_env_values() const { return hide_env_values_; }
  const ValueParserHandle& get_value_parser() const { return parser_; }
  ArgAction get_action() const { return action_; }
  ValueRange get_num_args() const { return num_args_; }
  std::optional<char> get_value_delimiter() const { return delimiter_; }
  bool is_allow_hyphen_values() const { return allow_hyphen_; }
  bool is_global() const { return global_; }
  bool is_hidden() const { return hidden_; }
  bool is_positional() const { return !long_ && !short_; }
  bool takes_values() const { return action_ == ArgAction::Set || action_ == ArgAction::Append; }
  const std::vector<std::string>& get_requires() const { return requires_; }
  const std::vector<std::string>& get_conflicts() const { return conflicts_; }
  const std::vector<std::string>& get_required_unless() const { return required_unless_; }
  std::vector<PossibleValue> get_possible_values() const;

  /// The argument as usage and error messages write it: "--kind <KIND>",
  /// "<HOST>", "[PATHS]...", "--as <ACTING_AS>...", "--base".
  std::string display() const;

 private:
  friend class Command;
  std::string id_;
  std::optional<std::string> long_;
  std::optional<char> short_;
  std::string value_name_;
  std::string help_;
  bool required_ = false;
  std::vector<std::string> defaults_;
  std::optional<std::string> env_;
  bool hide_env_values_ = false;
  ValueParserHandle parser_;
  ArgAction action_ = ArgAction::Set;
  ValueRange num_args_;
  bool num_args_set_ = false;
  std::optional<char> delimiter_;
  bool allow_hyphen_ = false;
  bool global_ = false;
  bool hidden_ = false;
  std::vector<std::string> requires_;
  std::vector<std::string> conflicts_;
  std::vector<std::string> required_unless_;
};

/// A named set of argument ids. With multiple(false) its members exclude
/// each other; with required(true) one must be given.
struct ArgGroup {
  std::string id;
  std::vector<std::string> members;
  bool multiple = true;
  bool required = false;
};

class Command {
 public:
  explicit Command(std::string name);
  Command(const Command&);
  Command(Command&&) noexcept;
  Command& operator=(const Command&);
  Command& operator=(Command&&) noexcept;
  ~Command();

  Command& about(std::string text);
  Command& version(std::string text);
  Command& arg(Arg arg);
  Command& group(ArgGroup group);
  /// Adds a member to a group, creating the group (members exclusive, not
  /// required) when no record declared it.
  Command& add_to_group(const std::string& group_id, const std::string& arg_id);
  Command& subcommand(Command command);
  Command& subcommand_required(bool on = true);
  /// With nothing given, the command's help is printed as an error.
  Command& arg_required_else_help(bool on = true);
  /// Once one of the command's own arguments is given, no later word is
  /// taken as a subcommand name.
  Command& args_conflicts_with_subcommands(bool on = true);

  const std::string& name() const { return name_; }
  const std::string& get_about() const { return about_; }
  const std::optional<std::string>& get_version() const { return version_; }
  /// Arguments in definition order; after build() the help flag (and the
  /// root's version flag) follow them.
  const std::vector<Arg>& args() const { return args_; }
  const std::vector<ArgGroup>& groups() const { return groups_; }
  /// Subcommands in definition order; after build() the automatic "help"
  /// subcommand comes last on every command that has subcommands.
  const std::vector<Command>& subcommands() const { return subcommands_; }
  bool is_subcommand_required() const { return subcommand_required_; }
  bool is_arg_required_else_help() const { return arg_required_else_help_; }
  bool is_args_conflicts_with_subcommands() const { return args_conflicts_with_subcommands_; }
  /// The automatic help subcommand.
  bool is_help_subcommand() const { return help_subcommand_; }
  /// The words from the program name to this command ("corvctl spec pull").
  const std::string& path_name() const { return path_; }

  const Arg* find_arg(std::string_view id) const;
  Command* find_subcommand(std::string_view name);
  const Command* find_subcommand(std::string_view name) const;
  bool has_subcommands() const { return !subcommands_.empty(); }

  /// Completes the tree as the parser needs it: help flags, the root's
  /// version flag, help subcommands, the implicit "false" default of flags,
  /// the usage names of every command. Idempotent.
  void build();

  /// The usage synopsis, starting with the command's path (no "Usage: ").
  std::string render_usage() const;
  /// The whole help page (about, usage, commands, arguments, options).
  /// `globals` are the global options of the ancestors, shown with the
  /// command's own.
  std::string render_help(const std::vector<const Arg*>& globals, const core::Environment* env = nullptr) const;

 private:
  void build_as(const std::string& parent_path, bool is_root, bool inherits_globals);

  std::string name_;
  std::string about_;
  std::optional<std::string> version_;
  std::vector<Arg> args_;
  std::vector<ArgGroup> groups_;
  std::vector<Command> subcommands_;
  bool subcommand_required_ = false;
  bool arg_required_else_help_ = false;
  bool args_conflicts_with_subcommands_ = false;
  bool help_subcommand_ = false;
  bool built_ = false;
  bool inherits_globals_ = false;
  std::string path_;
};

}  // namespace cv::commands::cli
