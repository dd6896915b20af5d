/*
 * Implements the argument and command builders and the help text drawn from them. Arg's factories
 * derive the long name and the value name from the id, and its rvalue-only setters let a chain of
 * calls move one argument through to Command::arg. Command gathers args, groups and subcommands.
 * build() fills in parsers and flag defaults, appends the help and version flags and the help
 * subcommand, and sets each command's path. render_usage and render_help read that built tree, and
 * render_help also shows the ancestors' global args that its caller passes in.
 */
#include "cv-commands/cli/command.hpp"

#include <algorithm>

#include "cv-core/text.hpp"

namespace cv::commands::cli {

namespace {

// Turns an id like "dry_run" into the long name "dry-run"; no other character changes.
std::string kebab(std::string_view id) {
  std::string out(id);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Uppercases ASCII letters only, so "acting_as" becomes "ACTING_AS" and the underscore stays.
std::string upper(std::string_view id) {
  std::string out(id);
  for (char& c : out)
    if (core::is_ascii_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

Arg::Arg() = default;
Arg::Arg(const Arg&) = default;
Arg::Arg(Arg&&) noexcept = default;
Arg& Arg::operator=(const Arg&) = default;
Arg& Arg::operator=(Arg&&) noexcept = default;
Arg::~Arg() = default;

Arg Arg::option(std::string_view id) {
  Arg a;
  a.long_ = kebab(id);
  a.value_name_ = upper(id);
  a.id_ = id;
  return a;
}

// A flag takes no values; build() later gives it the default "false" and a bool parser when none
// is set.
Arg Arg::flag(std::string_view id) {
  Arg a;
  a.long_ = kebab(id);
  a.id_ = id;
  a.action_ = ArgAction::SetTrue;
  a.num_args_ = {0, 0};
  return a;
}

// Having neither a long nor a short name is what makes is_positional() true.
Arg Arg::positional(std::string_view id) {
  Arg a;
  a.value_name_ = upper(id);
  a.id_ = id;
  return a;
}

// Each setter can only be called on an rvalue and moves the argument out, so a chain that starts
// at a factory call builds one Arg without copies.
Arg&& Arg::long_name(std::string_view name) && {
  long_ = std::string(name);
  return std::move(*this);
}
Arg&& Arg::short_name(char c) && {
  short_ = c;
  return std::move(*this);
}
Arg&& Arg::value_name(std::string_view name) && {
  value_name_ = name;
  return std::move(*this);
}
Arg&& Arg::help(std::string_view text) && {
  help_ = text;
  return std::move(*this);
}
Arg&& Arg::required(bool on) && {
  required_ = on;
  return std::move(*this);
}
Arg&& Arg::default_value(std::string_view text) && {
  // Replaces any earlier default, so at most one default text is kept.
  defaults_ = {std::string(text)};
  return std::move(*this);
}
Arg&& Arg::env(std::string_view variable) && {
  env_ = std::string(variable);
  return std::move(*this);
}
Arg&& Arg::hide_env_values(bool on) && {
  hide_env_values_ = on;
  return std::move(*this);
}
Arg&& Arg::value_parser(ValueParserHandle parser) && {
  parser_ = std::move(parser);
  return std::move(*this);
}
Arg&& Arg::action(ArgAction action) && {
  action_ = action;
  // Actions that take no values force zero values per occurrence; Set and Append keep the range
  // already set. A later num_args call can still change it.
  if (action == ArgAction::SetTrue || action == ArgAction::Help || action == ArgAction::Version) num_args_ = {0, 0};
  return std::move(*this);
}
Arg&& Arg::num_args(std::size_t min, std::size_t max) && {
  num_args_ = {min, max};
  num_args_set_ = true;
  return std::move(*this);
}
Arg&& Arg::value_delimiter(char c) && {
  delimiter_ = c;
  return std::move(*this);
}
Arg&& Arg::allow_hyphen_values(bool on) && {
  allow_hyphen_ = on;
  return std::move(*this);
}
Arg&& Arg::global(bool on) && {
  global_ = on;
  return std::move(*this);
}
Arg&& Arg::hidden(bool on) && {
  hidden_ = on;
  return std::move(*this);
}
Arg&& Arg::requires_arg(std::string_view id) && {
  requires_.emplace_back(id);
  return std::move(*this);
}
Arg&& Arg::conflicts_with(std::string_view id) && {
  conflicts_.emplace_back(id);
  return std::move(*this);
}
Arg&& Arg::required_unless_present(std::string_view id) && {
  required_unless_.emplace_back(id);
  return std::move(*this);
}

std::vector<PossibleValue> Arg::get_possible_values() const {
  // Flags and help or version args list no values, so the bool parser that build() gives a flag
  // never shows possible values in help.
  if (!parser_ || !takes_values()) return {};
  return parser_->possible_values();
}

std::string Arg::display() const {
  // A positional Append counts as many even when max is 1. For example, the required positional
  // "paths" with Append displays "<PATHS>...".
  bool many = num_args_.max > 1 || (is_positional() && action_ == ArgAction::Append);
  if (is_positional()) {
    std::string out = required_ ? "<" + value_name_ + ">" : "[" + value_name_ + "]";
    if (many) out += "...";
    return out;
  }
  // An option shows only its long name when it has one; "-k" appears only when there is no long
  // name.
  std::string out = long_ ? "--" + *long_ : std::string("-") + *short_;
  if (takes_values()) {
    out += " <" + value_name_ + ">";
    if (many) out += "...";
  }
  return out;
}

Command::Command(std::string name) : name_(std::move(name)) {}
Command::Command(const Command&) = default;
Command::Command(Command&&) noexcept = default;
Command& Command::operator=(const Command&) = default;
Command& Command::operator=(Command&&) noexcept = default;
Command::~Command() = default;

Command& Command::about(std::string text) {
  about_ = std::move(text);
  return *this;
}
Command& Command::version(std::string text) {
  version_ = std::move(text);
  return *this;
}
Command& Command::arg(Arg arg) {
  args_.push_back(std::move(arg));
  return *this;
}
Command& Command::group(ArgGroup group) {
  groups_.push_back(std::move(group));
  return *this;
}
// Groups are searched linearly by id. A group created here is exclusive and optional, while a
// default-built ArgGroup has multiple set to true.
Command& Command::add_to_group(const std::string& group_id, const std::string& arg_id) {
  for (auto& g : groups_) {
    if (g.id == group_id) {
      g.members.push_back(arg_id);
      return *this;
    }
  }
  groups_.push_back(ArgGroup{group_id, {arg_id}, /*multiple=*/false, /*required=*/false});
  return *this;
}
Command& Command::subcommand(Command command) {
  subcommands_.push_back(std::move(command));
  return *this;
}
Command& Command::subcommand_required(bool on) {
  subcommand_required_ = on;
  return *this;
}
Command& Command::arg_required_else_help(bool on) {
  arg_required_else_help_ = on;
  return *this;
}
Command& Command::args_conflicts_with_subcommands(bool on) {
  args_conflicts_with_subcommands_ = on;
  return *this;
}

const Arg* Command::find_arg(std::string_view id) const {
  for (const auto& a : args_)
    if (a.id_ == id) return &a;
  return nullptr;
}

Command* Command::find_subcommand(std::string_view name) {
  for (auto& c : subcommands_)
    if (c.name_ == name) return &c;
  return nullptr;
}

const Command* Command::find_subcommand(std::string_view name) const {
  for (const auto& c : subcommands_)
    if (c.name_ == name) return &c;
  return nullptr;
}

void Command::build() { build_as("", true, false); }

void Command::build_as(const std::string& parent_path, bool is_root, bool inherits_globals) {
  // The built_ flag makes later calls do nothing, so the help flag, the version flag and the help
  // subcommand are never appended twice.
  if (built_) return;
  built_ = true;
  // For example, root "corvctl" gets the path "corvctl" and its child "spec" gets "corvctl spec".
  path_ = parent_path.empty() ? name_ : parent_path + " " + name_;
  inherits_globals_ = inherits_globals;
  bool declares_globals = false;
  for (auto& a : args_) {
    // On/off flags get "false" as their value when absent, and a bool parser unless one was given.
    if (a.action_ == ArgAction::SetTrue) {
      if (a.defaults_.empty()) a.defaults_ = {"false"};
      if (!a.parser_) a.parser_ = bool_parser();
    }
    // Every argument leaves build with a parser; text is the fallback.
    if (!a.parser_) a.parser_ = text_parser();
    declares_globals = declares_globals || a.global_;
  }
  // The help subcommand itself gets no -h flag.
  if (!help_subcommand_) {
    Arg help;
    help.id_ = "help";
    help.short_ = 'h';
    help.long_ = "help";
    help.help_ = "Print help";
    help.action_ = ArgAction::Help;
    help.num_args_ = {0, 0};
    args_.push_back(std::move(help));
  }
  // Only the root gets -V/--version, and only when a version text was set.
  if (is_root && version_) {
    Arg version;
    version.id_ = "version";
    version.short_ = 'V';
    version.long_ = "version";
    version.help_ = "Print version";
    version.action_ = ArgAction::Version;
    version.num_args_ = {0, 0};
    args_.push_back(std::move(version));
  }
  // Added after every user subcommand, so "help" comes last; it takes one or more command names.
  if (!subcommands_.empty() && !help_subcommand_) {
    Command help("help");
    help.about_ = "Print this message or the help of the given subcommand(s)";
    help.help_subcommand_ = true;
    help.args_.push_back(Arg::positional("subcommand")
                             .value_name("COMMAND")
                             .action(ArgAction::Append)
                             .num_args(1, ValueRange::kUnbounded)
                             .help("Print help for the subcommand(s)"));
    subcommands_.push_back(std::move(help));
  }
  // Children inherit globals when this command or an ancestor declares a global arg; the help
  // subcommand never does. Each child is built after this command's own args are complete.
  for (auto& sub : subcommands_)
    sub.build_as(path_, false, !sub.help_subcommand_ && (inherits_globals || declares_globals));
}

std::string Command::render_usage() const {
  // [OPTIONS] appears when globals are inherited or a visible optional option exists, not counting
  // help and version. Required options are written out one by one instead.
  bool options = inherits_globals_;
  for (const auto& a : args_) {
    if (a.is_positional() || a.hidden_ || a.required_) continue;
    if (a.action_ == ArgAction::Help || a.action_ == ArgAction::Version) continue;
    options = true;
  }
  std::string out = path_.empty() ? name_ : path_;
  if (options) out += " [OPTIONS]";
  for (const auto& a : args_)
    if (!a.is_positional() && a.required_ && !a.hidden_) out += " " + a.display();
  for (const auto& a : args_)
    if (a.is_positional() && !a.hidden_) out += " " + a.display();
  if (!subcommands_.empty()) {
    // A second usage line shows the subcommand form; its seven spaces line it up under the text
    // after "Usage: ".
    if (args_conflicts_with_subcommands_) {
      out += "\n       " + (path_.empty() ? name_ : path_) + " <COMMAND>";
    } else {
      out += subcommand_required_ ? " <COMMAND>" : " [COMMAND]";
    }
  }
  return out;
}

namespace {

std::string option_column(const Arg& a) {
  // Without a short name, four spaces keep long names lined up with "-x, " entries.
  std::string out = a.get_short() ? std::string("-") + *a.get_short() + (a.get_long() ? ", " : "") : "    ";
  if (a.get_long()) out += "--" + *a.get_long();
  if (a.takes_values()) {
    out += " <" + a.get_value_name() + ">";
    if (a.get_num_args().max > 1) out += "...";
  }
  return out;
}

// Builds the help text followed by bracketed specs: the env variable (with its current value
// unless hidden; empty when no environment is given), the first default of a value-taking arg, and
// the visible possible values joined by ", ".
std::string help_column(const Arg& a, const core::Environment* env) {
  std::vector<std::string> specs;
  if (a.get_env()) {
    if (a.is_hide_env_values()) {
      specs.push_back("[env: " + *a.get_env() + "]");
    } else {
      std::string value;
      if (env) {
        auto it = env->find(*a.get_env());
        if (it != env->end()) value = lossy_utf8(it->second);
      }
      specs.push_back("[env: " + *a.get_env() + "=" + value + "]");
    }
  }
  // A flag's implicit "false" is skipped because flags take no values.
  if (a.takes_values() && !a.get_default_values().empty()) specs.push_back("[default: " + a.get_default_values()[0] + "]");
  std::vector<std::string> names;
  for (const auto& pv : a.get_possible_values())
    if (!pv.hidden) names.push_back(pv.name);
  if (!names.empty()) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    specs.push_back("[possible values: " + list + "]");
  }
  std::string out = a.get_help();
  for (const auto& s : specs) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Pads each name to the widest name plus two spaces. For example, with names of 5 and 9 characters
// every text starts at column 2+9+2=13. Rows without text get no padding, and an empty section
// prints nothing, not even its heading.
void write_section(std::string& out, const char* heading, const std::vector<std::pair<std::string, std::string>>& rows) {
  if (rows.empty()) return;
  std::size_t width = 0;
  for (const auto& [name, _] : rows) width = std::max(width, name.size());
  out += "\n";
  out += heading;
  out += ":\n";
  for (const auto& [name, text] : rows) {
    out += "  " + name;
    if (!text.empty()) out += std::string(width - name.size() + 2, ' ') + text;
    out += "\n";
  }
}

}  // namespace

std::string Command::render_help(const std::vector<const Arg*>& globals, const core::Environment* env) const {
  std::string out;
  if (!about_.empty()) out += about_ + "\n\n";
  out += "Usage: " + render_usage() + "\n";
  std::vector<std::pair<std::string, std::string>> commands, positionals, options;
  for (const auto& c : subcommands_) commands.emplace_back(c.name_, c.about_);
  std::vector<const Arg*> ordered;
  for (const auto& a : args_)
    if (a.action_ != ArgAction::Help && a.action_ != ArgAction::Version) ordered.push_back(&a);
  // The help subcommand's page lists no globals.
  if (!help_subcommand_)
    for (const Arg* g : globals)
      if (!find_arg(g->id())) ordered.push_back(g);
  for (const auto& a : args_)
    if (a.action_ == ArgAction::Help || a.action_ == ArgAction::Version) ordered.push_back(&a);
  for (const Arg* a : ordered) {
    if (a->is_hidden()) continue;
    if (a->is_positional()) {
      positionals.emplace_back(a->display(), help_column(*a, env));
    } else {
      options.emplace_back(option_column(*a), help_column(*a, env));
    }
  }
  write_section(out, "Commands", commands);
  write_section(out, "Arguments", positionals);
  write_section(out, "Options", options);
  return out;
}

}  // namespace cv::commands::cli
