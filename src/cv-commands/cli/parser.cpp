/*
 * Matches a command line against a tree of commands, one word at a time, and returns the root's
 * matches with each chosen subcommand's matches nested under its parent. A Parser keeps a stack of
 * Level records, one per command descended into. Options, values and positionals go to the deepest
 * level, and an option still waiting for its value is held in pending_. After the last word, each
 * level is finished from deepest to root (environment fallbacks, defaults, conflicts,
 * requirements). Global options are then resolved once and copied to every level, and the levels
 * are folded into the root. Every refusal, and every help or version request, comes back as a
 * ParseError whose text is already complete.
 */
#include "cv-commands/cli/parser.hpp"

#include <optional>

#include <fmt/format.h>

namespace cv::commands::cli {

namespace {

// Appended last to every message built by make_error, after any usage block.
constexpr const char* kMoreInfo = "\nFor more information, try '--help'.\n";

// A null command gives no usage block; resolve_pending and most value errors rely on this.
std::string usage_block(const Command* command) {
  if (!command) return {};
  return "\nUsage: " + command->render_usage() + "\n";
}

// Lays the message out in order: the error line, the context as given, an indented tip line when
// tip is non-empty, the usage of usage_of, then the closing line. Callers end each context line
// with its own line end, so the context follows the error line directly.
ParseError make_error(ErrorKind kind, std::string message, const Command* usage_of, std::string context = {},
                      std::string tip = {}) {
  std::string text = "error: " + message + "\n" + context;
  if (!tip.empty()) text += "\n  tip: " + tip + "\n";
  text += usage_block(usage_of);
  text += kMoreInfo;
  return ParseError{kind, std::move(text)};
}

// The candidate most similar to `given` above 0.7; on equal similarity the
// later one.
std::optional<std::string> similar(std::string_view given, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  double best_score = 0.7;
  bool found = false;
  for (const auto& c : candidates) {
    double score = jaro_similarity(given, c);
    if (score > 0.7 && (!found || score >= best_score)) {
      best = c;
      best_score = score;
      found = true;
    }
  }
  return best;
}

// Joins with ", ", so {"a", "b"} gives "a, b" and an empty list gives an empty string.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

/// Whether an argument that excludes `a` (a declared conflict, either way,
/// or a member of an exclusive group with it) is given.
template <class Present>
bool excluded_by_present(const Command& cmd, const Arg& a, const Present& present) {
  for (const auto& id : a.get_conflicts())
    if (present(id)) return true;
  // A conflict declared only on the other argument excludes too, so one declaration works in both
  // directions.
  for (const auto& other : cmd.args()) {
    if (&other == &a || !present(other.id())) continue;
    for (const auto& id : other.get_conflicts())
      if (id == a.id()) return true;
  }
  for (const auto& g : cmd.groups()) {
    // Groups that allow several members never exclude.
    if (g.multiple) continue;
    bool member = false;
    for (const auto& id : g.members) member = member || id == a.id();
    if (!member) continue;
    for (const auto& id : g.members)
      if (id != a.id() && present(id)) return true;
  }
  return false;
}

// State of one command on the descent path. own_arg_found records whether a non-global argument
// was given at this level, which stops subcommand lookup when the command lets its arguments
// conflict with subcommands. positional_index picks which positional takes the next bare word.
// explicit_count counts arguments given on the command line or by the environment; it decides
// whether a bare command prints its help.
struct Level {
  Command* cmd;
  ArgMatches matches;
  bool own_arg_found = false;
  std::size_t positional_index = 0;
  std::size_t explicit_count = 0;
};

// An option that has taken got values so far and may take more from the following words; arg is
// null when nothing is waiting.
struct Pending {
  const Arg* arg = nullptr;
  std::size_t got = 0;
};

class Parser {
 public:
  Parser(Command& root, std::span<const std::string> args, const core::Environment& env)
      : root_(root), args_(args), env_(env) {
    root_.build();  // before taking pointers into the root's arguments
    // Globals are collected only from the root's own arguments. global_env_present_ records
    // whether any of them has its environment variable set, so that finish_level then does not
    // print help for a bare command.
    for (const auto& a : root_.args())
      if (a.is_global()) globals_.push_back(&a);
    for (const Arg* g : globals_)
      if (g->get_env() && env_value(*g->get_env())) global_env_present_ = true;
  }

  std::expected<ArgMatches, ParseError> run();

 private:
  // Requires at least one level; run pushes the root before reading any word.
  Level& cur() { return levels_.back(); }
  void push_level(Command* cmd);
  std::optional<std::string> env_value(const std::string& name) const {
    auto v = core::env_value(env_, name);
    return v;
  }
  const Arg* find_long(std::string_view name) const;
  const Arg* find_short(char c) const;
  const Arg* next_positional() const;
  std::optional<ParseError> store(Level& level, const Arg& arg, std::string_view raw, ValueSource source);
  std::optional<ParseError> store(const Arg& arg, std::string_view raw, ValueSource source) {
    return store(levels_.back(), arg, raw, source);
  }
  std::optional<ParseError> start_occurrence(const Arg& arg);
  std::optional<ParseError> on_long(std::string_view word);
  std::optional<ParseError> on_short(std::string_view word);
  std::optional<ParseError> on_word(std::string_view word, std::size_t index, bool& descended);
  std::optional<ParseError> on_positional(std::string_view word);
  std::optional<ParseError> resolve_pending();
  std::optional<ParseError> help_subcommand(std::size_t index);
  std::optional<ParseError> finish_level(Level& level, bool is_deepest);
  ParseError help_request(const Command& cmd) const {
    return ParseError{ErrorKind::DisplayHelp, cmd.render_help(globals_, &env_)};
  }
  ParseError unknown_argument(std::string_view word) const;

  Command& root_;
  std::span<const std::string> args_;
  const core::Environment& env_;
  std::vector<const Arg*> globals_;
  bool global_env_present_ = false;
  std::vector<Level> levels_;
  Pending pending_;
  // Set by a bare "--". From then on every word is a positional, and subcommand lookup stops.
  bool trailing_ = false;
};

void Parser::push_level(Command* cmd) {
  cmd->build();  // no-op once the root was built
  Level level{cmd, {}, false, 0, 0};
  for (const auto& a : cmd->args())
    if (a.get_action() != ArgAction::Help && a.get_action() != ArgAction::Version) level.matches.declare(a.id());
  for (const Arg* g : globals_) level.matches.declare(g->id());
  levels_.push_back(std::move(level));
}

const Arg* Parser::find_long(std::string_view name) const {
  for (const auto& a : levels_.back().cmd->args())
    if (a.get_long() && *a.get_long() == name) return &a;
  // At the root the globals are already among the command's own arguments, so they are searched
  // only below it. A command's own argument wins over a global with the same name.
  if (levels_.size() > 1)
    for (const Arg* g : globals_)
      if (g->get_long() && *g->get_long() == name) return g;
  return nullptr;
}

const Arg* Parser::find_short(char c) const {
  for (const auto& a : levels_.back().cmd->args())
    if (a.get_short() && *a.get_short() == c) return &a;
  if (levels_.size() > 1)
    for (const Arg* g : globals_)
      if (g->get_short() && *g->get_short() == c) return g;
  return nullptr;
}

// Returns the positional_index-th positional of the current command in declaration order, or null
// once none is left.
const Arg* Parser::next_positional() const {
  std::size_t n = 0;
  for (const auto& a : levels_.back().cmd->args()) {
    if (!a.is_positional()) continue;
    if (n == levels_.back().positional_index) return &a;
    ++n;
  }
  return nullptr;
}

std::optional<ParseError> Parser::store(Level& level, const Arg& arg, std::string_view raw, ValueSource source) {
  MatchedArg& m = level.matches.entry_mut(arg.id());
  // A value from a new source replaces the earlier ones, so a command-line value drops an
  // environment or default value. Values from the same source accumulate, which Append needs.
  if (m.source != source) {
    m.values.clear();
    m.source = source;
  }
  auto parse_one = [&](std::string_view piece) -> std::optional<ParseError> {
    auto v = arg.get_value_parser()->parse(piece);
    if (!v) return value_error(level.cmd, &arg, v.error(), arg.get_possible_values());
    m.values.push_back(std::move(*v));
    return std::nullopt;
  };
  // With a delimiter, each piece is parsed on its own: with ',' the raw "a,,b" gives "a", "" and
  // "b", and an empty raw gives one empty piece. The first failing piece stops the store, and the
  // pieces before it stay pushed.
  if (arg.get_value_delimiter()) {
    std::size_t start = 0;
    while (true) {
      std::size_t at = raw.find(*arg.get_value_delimiter(), start);
      if (auto e = parse_one(raw.substr(start, at == std::string_view::npos ? raw.npos : at - start))) return e;
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    return std::nullopt;
  }
  return parse_one(raw);
}

std::optional<ParseError> Parser::start_occurrence(const Arg& arg) {
  MatchedArg& m = cur().matches.entry_mut(arg.id());
  // Only Append may repeat within one level. A global given at two levels is counted in separate
  // entries, so it does not trigger this error.
  if (m.occurrences > 0 && arg.get_action() != ArgAction::Append) {
    return make_error(ErrorKind::ArgumentConflict,
                      fmt::format("the argument '{}' cannot be used multiple times", arg.display()), cur().cmd);
  }
  ++m.occurrences;
  ++cur().explicit_count;
  // Globals do not count as the command's own arguments, so they never block a following
  // subcommand.
  if (!arg.is_global()) cur().own_arg_found = true;
  return std::nullopt;
}

ParseError Parser::unknown_argument(std::string_view word) const {
  const Command* cmd = levels_.back().cmd;
  std::string shown = lossy_utf8(word);
  std::string tip;
  if (word.starts_with("--")) {
    std::vector<std::string> longs;
    for (const auto& a : cmd->args())
      if (a.get_long() && !a.is_hidden()) longs.push_back(*a.get_long());
    // Hidden globals are offered as suggestions, unlike hidden arguments of the command itself.
    for (const Arg* g : globals_)
      if (g->get_long()) longs.push_back(*g->get_long());
    // Compares only the name before any "=": "--colr=auto" is matched as "colr".
    std::string name(word.substr(2, word.find('=') == word.npos ? word.npos : word.find('=') - 2));
    if (auto s = similar(name, longs)) tip = fmt::format("a similar argument exists: '--{}'", *s);
  }
  // The "-- word" tip is given only when no long-name tip was found and the command has a
  // positional that could take the word.
  if (tip.empty() && word.starts_with("-")) {
    bool has_positionals = false;
    for (const auto& a : cmd->args()) has_positionals = has_positionals || a.is_positional();
    if (has_positionals) tip = fmt::format("to pass '{}' as a value, use '-- {}'", shown, shown);
  }
  return make_error(ErrorKind::UnknownArgument, fmt::format("unexpected argument '{}' found", shown), cmd, {}, tip);
}

std::optional<ParseError> Parser::on_long(std::string_view word) {
  std::string_view body = word.substr(2);
  std::optional<std::string_view> attached;
  // Splits at the first "=". A word like "--name=" attaches an empty value, which is stored and
  // parsed rather than awaited.
  if (auto eq = body.find('='); eq != body.npos) {
    attached = body.substr(eq + 1);
    body = body.substr(0, eq);
  }
  const Arg* arg = find_long(body);
  if (!arg) return unknown_argument(word);
  switch (arg->get_action()) {
    // Help shows the current command's help, while version always names the root.
    case ArgAction::Help: return help_request(*cur().cmd);
    case ArgAction::Version:
      return ParseError{ErrorKind::DisplayVersion,
                        fmt::format("{} {}\n", root_.name(), root_.get_version().value_or(""))};
    case ArgAction::SetTrue: {
      if (attached) {
        return make_error(ErrorKind::TooManyValues,
                          fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                      lossy_utf8(*attached), arg->display()),
                          cur().cmd);
      }
      if (auto e = start_occurrence(*arg)) return e;
      MatchedArg& m = cur().matches.entry_mut(arg->id());
      m.source = ValueSource::CommandLine;
      // A flag holds the single value true, replacing rather than adding.
      m.values = {std::any(true)};
      return std::nullopt;
    }
    case ArgAction::Set:
    case ArgAction::Append: {
      if (auto e = start_occurrence(*arg)) return e;
      if (attached) return store(*arg, *attached, ValueSource::CommandLine);
      // Without an attached value, run feeds the following words to this option.
      pending_ = {arg, 0};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<ParseError> Parser::on_short(std::string_view word) {
  // Each character after the dash is a short option, so "-abc" is read as -a, -b and -c. Flags
  // continue the loop, and the first option that takes a value ends it, using the rest of the
  // word.
  for (std::size_t k = 1; k < word.size(); ++k) {
    char c = word[k];
    const Arg* arg = find_short(c);
    // An unknown character is reported alone, as "-x", even inside a cluster.
    if (!arg) return unknown_argument(std::string("-") + c);
    switch (arg->get_action()) {
      case ArgAction::Help: return help_request(*cur().cmd);
      case ArgAction::Version:
        return ParseError{ErrorKind::DisplayVersion,
                          fmt::format("{} {}\n", root_.name(), root_.get_version().value_or(""))};
      case ArgAction::SetTrue: {
        if (auto e = start_occurrence(*arg)) return e;
        MatchedArg& m = cur().matches.entry_mut(arg->id());
        m.source = ValueSource::CommandLine;
        m.values = {std::any(true)};
        continue;
      }
      case ArgAction::Set:
      case ArgAction::Append: {
        if (auto e = start_occurrence(*arg)) return e;
        // "-ofile" and "-o=file" both store "file", "-o=" stores an empty value, and a bare "-o"
        // waits for the next word.
        std::string_view rest = word.substr(k + 1);
        bool had_equals = rest.starts_with('=');
        if (had_equals) rest.remove_prefix(1);
        if (!rest.empty() || had_equals) return store(*arg, rest, ValueSource::CommandLine);
        pending_ = {arg, 0};
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

std::optional<ParseError> Parser::on_positional(std::string_view word) {
  Level& level = cur();
  const Arg* arg = next_positional();
  // With no positional left, the word is reported as an unknown subcommand only when all of these
  // hold: the command has subcommands other than help, it has no positionals at all, no "--" was
  // seen, and subcommands are still allowed. Otherwise it is an unexpected argument.
  if (!arg) {
    bool real_subcommands = false;
    std::vector<std::string> names;
    for (const auto& c : level.cmd->subcommands()) {
      names.push_back(c.name());
      real_subcommands = real_subcommands || !c.is_help_subcommand();
    }
    bool has_positionals = false;
    for (const auto& a : level.cmd->args()) has_positionals = has_positionals || a.is_positional();
    if (real_subcommands && !has_positionals && !trailing_ &&
        !(level.cmd->is_args_conflicts_with_subcommands() && level.own_arg_found)) {
      std::string tip;
      if (auto s = similar(word, names)) tip = fmt::format("a similar subcommand exists: '{}'", *s);
      return make_error(ErrorKind::InvalidSubcommand, fmt::format("unrecognized subcommand '{}'", lossy_utf8(word)),
                        level.cmd, {}, tip);
    }
    return make_error(ErrorKind::UnknownArgument, fmt::format("unexpected argument '{}' found", lossy_utf8(word)),
                      level.cmd);
  }
  // A positional that takes several values, or appends, keeps positional_index unchanged, so every
  // later bare word goes to it. A single-valued positional moves the index on after one word.
  bool many = arg->get_num_args().max > 1 || arg->get_action() == ArgAction::Append;
  MatchedArg& m = level.matches.entry_mut(arg->id());
  // A positional counts as one occurrence however many words it takes.
  if (m.occurrences == 0) {
    ++m.occurrences;
    ++level.explicit_count;
    level.own_arg_found = true;
  }
  if (auto e = store(*arg, word, ValueSource::CommandLine)) return e;
  if (!many) ++level.positional_index;
  return std::nullopt;
}

// Walks the words after "help" through nested subcommand names, skipping hyphen words: "help
// remote add" shows the help of add under remote. A name that is not found, or any name after
// "help help", is reported as an unrecognized subcommand against the command reached so far.
std::optional<ParseError> Parser::help_subcommand(std::size_t index) {
  Command* target = cur().cmd;
  for (std::size_t i = index + 1; i < args_.size(); ++i) {
    const std::string& w = args_[i];
    if (w.starts_with("-")) continue;
    Command* next = target->find_subcommand(w);
    if (!next || target->is_help_subcommand()) {
      return make_error(ErrorKind::InvalidSubcommand, fmt::format("unrecognized subcommand '{}'", lossy_utf8(w)),
                        target);
    }
    target = next;
  }
  return help_request(*target);
}

// A bare word is tried as a subcommand name first, unless "--" was seen, or the command lets its
// arguments conflict with subcommands and one of its own arguments was already given. Descending
// pushes a new level, so the words after it apply to the subcommand.
std::optional<ParseError> Parser::on_word(std::string_view word, std::size_t index, bool& descended) {
  Level& level = cur();
  if (!trailing_ && level.cmd->has_subcommands() &&
      !(level.cmd->is_args_conflicts_with_subcommands() && level.own_arg_found)) {
    if (Command* sub = level.cmd->find_subcommand(word)) {
      if (sub->is_help_subcommand()) return help_subcommand(index);
      push_level(sub);
      descended = true;
      return std::nullopt;
    }
  }
  return on_positional(word);
}

// Clears pending_ whatever the outcome. An option whose minimum count is met ends quietly.
// Otherwise the error lists the option's visible possible values and carries no usage block.
std::optional<ParseError> Parser::resolve_pending() {
  if (!pending_.arg) return std::nullopt;
  const Arg* arg = pending_.arg;
  std::size_t got = pending_.got;
  pending_ = {};
  if (got >= arg->get_num_args().min) return std::nullopt;
  std::string context;
  std::vector<std::string> names;
  for (const auto& pv : arg->get_possible_values())
    if (!pv.hidden) names.push_back(pv.name);
  if (!names.empty()) context = "  [possible values: " + join(names) + "]\n";
  return make_error(ErrorKind::EmptyValue,
                    fmt::format("a value is required for '{}' but none was supplied", arg->display()), nullptr,
                    context);
}

// Runs after all words are read. Environment and default values fill only arguments that have no
// values yet, so a command-line value keeps priority.
std::optional<ParseError> Parser::finish_level(Level& level, bool is_deepest) {
  const Command& cmd = *level.cmd;
  // Environment fallbacks, then defaults, for the command's own arguments.
  for (const auto& a : cmd.args()) {
    if (a.is_global() || a.get_action() == ArgAction::Help || a.get_action() == ArgAction::Version) continue;
    MatchedArg& m = level.matches.entry_mut(a.id());
    if (!m.values.empty()) continue;
    // An environment value counts as explicit, so it keeps a bare command with
    // arg_required_else_help from printing its help.
    if (a.get_env() && a.takes_values()) {
      if (auto v = env_value(*a.get_env())) {
        ++level.explicit_count;
        if (auto e = store(level, a, *v, ValueSource::Env)) return e;
        continue;
      }
    }
    if (!a.get_default_values().empty()) {
      // Only the first default value is parsed and stored.
      auto v = a.get_value_parser()->parse(a.get_default_values().front());
      if (!v) return value_error(&cmd, &a, v.error(), a.get_possible_values());
      m.source = ValueSource::Default;
      m.values = {std::move(*v)};
    }
  }

  // Only the deepest level can lack a subcommand; every level above it has descended into one.
  bool has_sub = !is_deepest;
  // This check runs before the required-subcommand check, so a bare command with both settings
  // prints its help rather than an error.
  if (!has_sub && cmd.is_arg_required_else_help() && level.explicit_count == 0 && !global_env_present_) {
    return ParseError{ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand, cmd.render_help(globals_, &env_)};
  }
  if (!has_sub && cmd.is_subcommand_required()) {
    std::vector<std::string> names;
    for (const auto& c : cmd.subcommands()) names.push_back(c.name());
    return make_error(ErrorKind::MissingSubcommand, "a subcommand is required but one was not provided", &cmd,
                      names.empty() ? std::string() : "  [subcommands: " + join(names) + "]\n");
  }

  // Default values do not make an argument present. Globals count only when given at this level,
  // since they are resolved after every level is finished.
  auto present = [&](std::string_view id) {
    for (const auto& m : level.matches.entries())
      if (m.id == id) return m.source == ValueSource::CommandLine || m.source == ValueSource::Env;
    return false;
  };
  // Conflicts: declared ones, then groups whose members exclude each other.
  for (const auto& a : cmd.args()) {
    if (!present(a.id())) continue;
    // The first present pair found ends with an error. A conflict naming an id that is not
    // declared on this command is shown by that id.
    for (const auto& other : a.get_conflicts()) {
      if (!present(other)) continue;
      const Arg* b = cmd.find_arg(other);
      return make_error(ErrorKind::ArgumentConflict,
                        fmt::format("the argument '{}' cannot be used with '{}'", a.display(),
                                    b ? b->display() : other),
                        &cmd);
    }
  }
  // In a group that allows one member, the error names the first present member in declaration
  // order and the next present member found.
  for (const auto& g : cmd.groups()) {
    if (g.multiple) continue;
    const Arg* first = nullptr;
    for (const auto& a : cmd.args()) {
      bool member = false;
      for (const auto& id : g.members) member = member || id == a.id();
      if (!member || !present(a.id())) continue;
      if (!first) {
        first = &a;
        continue;
      }
      return make_error(ErrorKind::ArgumentConflict,
                        fmt::format("the argument '{}' cannot be used with '{}'", first->display(), a.display()),
                        &cmd);
    }
  }
  // Required arguments, with their "unless" exceptions and the requirements
  // that present arguments bring.
  std::vector<std::string> missing;
  // Unlike present, this is satisfied by a default value.
  auto has_value = [&](std::string_view id) { return level.matches.entry(id).values.empty() == false; };
  // Missing entries are deduplicated by display text, so an argument that is both required and
  // required by another is listed once.
  auto add_missing = [&](const Arg& a) {
    std::string d = a.display();
    for (const auto& m : missing)
      if (m == d) return;
    missing.push_back(d);
  };
  for (const auto& a : cmd.args()) {
    if (a.is_global() || a.get_action() == ArgAction::Help || a.get_action() == ArgAction::Version) continue;
    bool needed = a.is_required();
    // A required argument is not needed once an argument that excludes it
    // is given: required members of an exclusive group ask for exactly one.
    if (needed && excluded_by_present(cmd, a, present)) needed = false;
    // A non-empty unless list decides alone: the argument is needed exactly when none of the
    // listed ids is present, whatever is_required and the exclusion check said.
    if (!a.get_required_unless().empty()) {
      bool excused = false;
      for (const auto& id : a.get_required_unless()) excused = excused || present(id);
      needed = !excused;
    }
    if (needed && !has_value(a.id())) add_missing(a);
  }
  // The requirements of each present argument must be present themselves, not merely defaulted.
  // Ids not declared on this command are ignored.
  for (const auto& a : cmd.args()) {
    if (!present(a.id())) continue;
    for (const auto& id : a.get_requires()) {
      const Arg* b = cmd.find_arg(id);
      if (b && !present(id)) add_missing(*b);
    }
  }
  // A required group with no present member is reported as "<a|b>", built from the display names
  // of its declared members.
  for (const auto& g : cmd.groups()) {
    if (!g.required) continue;
    bool any = false;
    for (const auto& id : g.members) any = any || present(id);
    if (!any) {
      std::string names;
      for (const auto& id : g.members)
        if (const Arg* b = cmd.find_arg(id)) {
          if (!names.empty()) names += '|';
          names += b->display();
        }
      missing.push_back("<" + names + ">");
    }
  }
  // All missing items are reported in one error, one indented line each.
  if (!missing.empty()) {
    std::string context;
    for (const auto& m : missing) context += "  " + m + "\n";
    return make_error(ErrorKind::MissingRequiredArgument, "the following required arguments were not provided:", &cmd,
                      context);
  }
  return std::nullopt;
}

std::expected<ArgMatches, ParseError> Parser::run() {
  root_.build();
  push_level(&root_);
  // Index 0 is the program name and is skipped.
  for (std::size_t i = 1; i < args_.size(); ++i) {
    std::string_view word = args_[i];
    // A lone "-" is not a hyphen word, so it takes the bare-word path.
    bool hyphen_word = word.size() > 1 && word.front() == '-';
    if (pending_.arg) {
      // A hyphen word ends the waiting option unless the option accepts hyphen values or "--" was
      // seen; any other word becomes one of its values.
      bool new_arg = !trailing_ && hyphen_word && !pending_.arg->is_allow_hyphen_values();
      if (!new_arg) {
        if (auto e = store(*pending_.arg, word, ValueSource::CommandLine)) return std::unexpected(*e);
        // The option keeps taking words until it holds max values. With num_args 1..3, "a b" both
        // go to it, and a following hyphen word ends it.
        if (++pending_.got >= pending_.arg->get_num_args().max) pending_ = {};
        continue;
      }
      // An unknown option is reported as such before the missing value.
      if (word != "--") {
        // Only the name before "=", or the first short letter, is looked up. A known option falls
        // through to the missing-value check.
        bool known = word.starts_with("--") ? find_long(word.substr(2, word.find('=') == word.npos ? word.npos
                                                                                                    : word.find('=') - 2)) != nullptr
                                            : find_short(word[1]) != nullptr;
        if (!known) return std::unexpected(unknown_argument(word.starts_with("--") ? word : word.substr(0, 2)));
      }
      // "--" also ends the waiting option and then turns on trailing mode below.
      if (auto e = resolve_pending()) return std::unexpected(*e);
    }
    if (trailing_) {
      if (auto e = on_positional(word)) return std::unexpected(*e);
      continue;
    }
    if (word == "--") {
      trailing_ = true;
      continue;
    }
    if (hyphen_word) {
      const Arg* next = next_positional();
      // When the next positional accepts hyphen values, a word like "-5" goes to it instead of
      // being read as options.
      if (next && next->is_allow_hyphen_values()) {
        if (auto e = on_positional(word)) return std::unexpected(*e);
        continue;
      }
      auto e = word.starts_with("--") ? on_long(word) : on_short(word);
      if (e) return std::unexpected(*e);
      continue;
    }
    bool descended = false;
    if (auto e = on_word(word, i, descended)) return std::unexpected(*e);
  }
  // An option still waiting after the last word is checked against its minimum count.
  if (auto e = resolve_pending()) return std::unexpected(*e);

  // Levels are finished deepest first, and only the last level is told it has no subcommand. The
  // first error returned stops the parse.
  for (std::size_t k = levels_.size(); k-- > 0;) {
    if (auto e = finish_level(levels_[k], k + 1 == levels_.size())) return std::unexpected(*e);
  }

  // Global options: the deepest command-line value wins, else the
  // environment, else the default; every level sees the same value.
  for (const Arg* g : globals_) {
    // A copied command-line entry brings its occurrence count with it; environment and default
    // values keep a count of zero.
    MatchedArg resolved{g->id(), ValueSource::None, 0, {}};
    for (std::size_t k = levels_.size(); k-- > 0;) {
      const MatchedArg& m = levels_[k].matches.entry(g->id());
      if (m.source == ValueSource::CommandLine) {
        resolved = m;
        break;
      }
    }
    if (resolved.source == ValueSource::None && g->get_env()) {
      if (auto v = env_value(*g->get_env())) {
        auto parsed = g->get_value_parser()->parse(*v);
        // Value errors for globals are reported against the root, so they show the root's usage.
        if (!parsed) return std::unexpected(value_error(&root_, g, parsed.error(), g->get_possible_values()));
        resolved.source = ValueSource::Env;
        resolved.values = {std::move(*parsed)};
      }
    }
    if (resolved.source == ValueSource::None && !g->get_default_values().empty()) {
      auto parsed = g->get_value_parser()->parse(g->get_default_values().front());
      if (!parsed) return std::unexpected(value_error(&root_, g, parsed.error(), g->get_possible_values()));
      resolved.source = ValueSource::Default;
      resolved.values = {std::move(*parsed)};
    }
    // Every level gets the same entry, overwriting whatever that level had stored for the global.
    for (auto& level : levels_) level.matches.entry_mut(g->id()) = resolved;
  }

  // Folding runs deepest first, so each child already holds its own subcommand when it is moved
  // into its parent.
  for (std::size_t k = levels_.size(); k-- > 1;) {
    levels_[k - 1].matches.set_subcommand(levels_[k].cmd->name(), std::move(levels_[k].matches));
  }
  return std::move(levels_.front().matches);
}

}  // namespace

// Each call builds a new Parser, so no parsing state carries over between calls.
std::expected<ArgMatches, ParseError> parse(Command& root, std::span<const std::string> args,
                                            const core::Environment& env) {
  Parser parser(root, args, env);
  return parser.run();
}

// These messages carry no usage block and no closing line, unlike those built by make_error.
ParseError missing_required_error(std::string_view id) {
  return ParseError{ErrorKind::MissingRequiredArgument,
                    fmt::format("error: the following required argument was not provided: {}\n", id)};
}

ParseError missing_subcommand_error() {
  return ParseError{ErrorKind::MissingSubcommand, "error: a subcommand is required but one was not provided\n"};
}

ParseError unrecognized_subcommand_error(std::string_view name) {
  return ParseError{ErrorKind::InvalidSubcommand, fmt::format("error: the subcommand '{}' wasn't recognized\n", name)};
}

ParseError value_error(const Command* command, const Arg* arg, const ValueError& error,
                       const std::vector<PossibleValue>& possible) {
  std::string shown = arg ? arg->display() : "...";
  // Only the UTF-8 error shows the command's usage; the other kinds pass a null command, so they
  // have none.
  switch (error.kind) {
    case ValueError::Kind::InvalidUtf8:
      return make_error(ErrorKind::InvalidUtf8, "invalid UTF-8 was detected in one or more arguments", command);
    case ValueError::Kind::EmptyValue: {
      return make_error(ErrorKind::EmptyValue, fmt::format("a value is required for '{}' but none was supplied", shown),
                        nullptr);
    }
    case ValueError::Kind::Validation:
      return make_error(ErrorKind::ValueValidation,
                        fmt::format("invalid value '{}' for '{}': {}", error.value, shown, error.cause), nullptr);
    case ValueError::Kind::InvalidValue: break;
  }
  // Only InvalidValue reaches this point. It lists the visible possible values and suggests the
  // closest one scoring above 0.7.
  std::vector<std::string> names;
  for (const auto& pv : possible)
    if (!pv.hidden) names.push_back(pv.name);
  std::string context = names.empty() ? std::string() : "  [possible values: " + join(names) + "]\n";
  std::string tip;
  if (auto s = similar(error.value, names)) tip = fmt::format("a similar value exists: '{}'", *s);
  return make_error(ErrorKind::InvalidValue, fmt::format("invalid value '{}' for '{}'", error.value, shown), nullptr,
                    context, tip);
}

}  // namespace cv::commands::cli
