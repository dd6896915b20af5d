/*
 * Builds the command catalogue by walking the same command-line definition tree that parses
 * arguments, pairing each entry path with an effect class from the hand-kept kEffects table.
 * walk_command_tree collects (path, command) pairs, and catalogue_entry_from_command looks up the
 * effect and copies the about text, usage and argument entries. The JSON and table renderers then
 * turn those entries into the output of the `commands` command. A leaf with no table row aborts
 * the program, so the table and the tree must change together.
 */
#include "cv-commands/cmds/catalogue.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "cv-commands/cli/value_parser.hpp"
#include "cv-commands/grammar/root.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::commands {

// Indexes by the enum's numeric value, so the names must stay in the order of the Effect
// declaration: RemoteRead is 2 and maps to "remote-read".
std::string_view effect_name(Effect effect) {
  static constexpr std::array<std::string_view, 6> names{"local-read",   "local-stage", "remote-read",
                                                         "remote-stage", "remote-run",  "remote-write"};
  return names[static_cast<std::size_t>(effect)];
}

// Grouped by effect; only looked up by path, the catalogue's order comes from
// the definition tree.
const std::array<EffectRow, 166> kEffects{{
    {"context list", Effect::LocalRead},
    {"commands", Effect::LocalRead},
    {"status", Effect::LocalRead},
    {"diff", Effect::LocalRead},
    {"telegraf-parse", Effect::LocalRead},
    {"vector-vrl", Effect::LocalRead},
    {"mib", Effect::LocalRead},
    {"context use", Effect::LocalStage},
    {"restore", Effect::LocalStage},
    {"rebase", Effect::LocalStage},
    {"journey import-chrome", Effect::LocalStage},
    {"import telegraf", Effect::LocalStage},
    {"import vector", Effect::LocalStage},
    {"import logstash", Effect::LocalStage},
    {"import hiera", Effect::LocalStage},
    {"import filebeat", Effect::LocalStage},
    {"import winlogbeat", Effect::LocalStage},
    {"login", Effect::RemoteRead},
    {"spec pull", Effect::RemoteRead},
    {"log", Effect::RemoteRead},
    {"validate", Effect::RemoteRead},
    {"render", Effect::RemoteRead},
    {"explain", Effect::RemoteRead},
    {"impact", Effect::RemoteRead},
    {"changeset list", Effect::RemoteRead},
    {"changeset show", Effect::RemoteRead},
    {"hosts", Effect::RemoteRead},
    {"host show", Effect::RemoteRead},
    {"agents", Effect::RemoteRead},
    {"agents summary", Effect::RemoteRead},
    {"agents pipelines", Effect::RemoteRead},
    {"agent show", Effect::RemoteRead},
    {"agent config", Effect::RemoteRead},
    {"agent pipeline", Effect::RemoteRead},
    {"agent live", Effect::RemoteRead},
    {"agent logs", Effect::RemoteRead},
    {"agent events", Effect::RemoteRead},
    {"agent diagnostics list", Effect::RemoteRead},
    {"connector list", Effect::RemoteRead},
    {"connector show", Effect::RemoteRead},
    {"connector workloads", Effect::RemoteRead},
    {"placements", Effect::RemoteRead},
    {"releases", Effect::RemoteRead},
    {"rollout list", Effect::RemoteRead},
    {"rollout show", Effect::RemoteRead},
    {"rollout wait", Effect::RemoteRead},
    {"pin list", Effect::RemoteRead},
    {"secret list", Effect::RemoteRead},
    {"secret show", Effect::RemoteRead},
    {"secret deliveries", Effect::RemoteRead},
    {"journey list", Effect::RemoteRead},
    {"journey show", Effect::RemoteRead},
    {"journey runs", Effect::RemoteRead},
    {"journey run-show", Effect::RemoteRead},
    {"journey explore list", Effect::RemoteRead},
    {"journey explore runners", Effect::RemoteRead},
    {"usage list", Effect::RemoteRead},
    {"usage show", Effect::RemoteRead},
    {"catalog search", Effect::RemoteRead},
    {"catalog show", Effect::RemoteRead},
    {"user list", Effect::RemoteRead},
    {"team list", Effect::RemoteRead},
    {"team show", Effect::RemoteRead},
    {"connection list", Effect::RemoteRead},
    {"connection show", Effect::RemoteRead},
    {"connection runs", Effect::RemoteRead},
    {"connection cloud-setup", Effect::RemoteRead},
    {"inventory records", Effect::RemoteRead},
    {"targets list", Effect::RemoteRead},
    {"targets show", Effect::RemoteRead},
    {"targets versions", Effect::RemoteRead},
    {"targets diff", Effect::RemoteRead},
    {"targets runs", Effect::RemoteRead},
    {"role-binding list", Effect::RemoteRead},
    {"service-account list", Effect::RemoteRead},
    {"token list", Effect::RemoteRead},
    {"mcp-grant list", Effect::RemoteRead},
    {"enrollment-token list", Effect::RemoteRead},
    {"trust-anchor list", Effect::RemoteRead},
    {"zone list", Effect::RemoteRead},
    {"audit events", Effect::RemoteRead},
    {"audit sink list", Effect::RemoteRead},
    {"assistant providers get", Effect::RemoteRead},
    {"tenant show", Effect::RemoteRead},
    {"platform tenant list", Effect::RemoteRead},
    {"platform tenant show", Effect::RemoteRead},
    {"platform audit", Effect::RemoteRead},
    {"changeset submit", Effect::RemoteStage},
    {"changeset validate", Effect::RemoteStage},
    {"changeset revert", Effect::RemoteStage},
    {"agent tap", Effect::RemoteRun},
    {"journey run", Effect::RemoteRun},
    {"journey try", Effect::RemoteRun},
    {"journey explore start", Effect::RemoteRun},
    {"journey explore do", Effect::RemoteRun},
    {"journey explore snapshot", Effect::RemoteRun},
    {"journey explore stop", Effect::RemoteRun},
    {"changeset review", Effect::RemoteWrite},
    {"changeset merge", Effect::RemoteWrite},
    {"changeset close", Effect::RemoteWrite},
    {"host label", Effect::RemoteWrite},
    {"host owner", Effect::RemoteWrite},
    {"host forget", Effect::RemoteWrite},
    {"agent restart", Effect::RemoteWrite},
    {"agent approve", Effect::RemoteWrite},
    {"agent quarantine", Effect::RemoteWrite},
    {"agent release", Effect::RemoteWrite},
    {"agent action", Effect::RemoteWrite},
    {"agent diagnostics request", Effect::RemoteWrite},
    {"agent diagnostics download", Effect::RemoteWrite},
    {"agent revoke-credential", Effect::RemoteWrite},
    {"agent forget", Effect::RemoteWrite},
    {"connector forget", Effect::RemoteWrite},
    {"agent enroll", Effect::RemoteWrite},
    {"rollout start", Effect::RemoteWrite},
    {"rollout pause", Effect::RemoteWrite},
    {"rollout resume", Effect::RemoteWrite},
    {"rollout advance", Effect::RemoteWrite},
    {"rollout abort", Effect::RemoteWrite},
    {"rollout approve", Effect::RemoteWrite},
    {"rollout start-stage", Effect::RemoteWrite},
    {"pin create", Effect::RemoteWrite},
    {"pin delete", Effect::RemoteWrite},
    {"secret set", Effect::RemoteWrite},
    {"secret disable", Effect::RemoteWrite},
    {"journey explore pair", Effect::RemoteWrite},
    {"user add", Effect::RemoteWrite},
    {"user disable", Effect::RemoteWrite},
    {"user enable", Effect::RemoteWrite},
    {"team create", Effect::RemoteWrite},
    {"team update", Effect::RemoteWrite},
    {"team delete", Effect::RemoteWrite},
    {"team member add", Effect::RemoteWrite},
    {"team member remove", Effect::RemoteWrite},
    {"connection create", Effect::RemoteWrite},
    {"connection update", Effect::RemoteWrite},
    {"connection delete", Effect::RemoteWrite},
    {"connection run", Effect::RemoteWrite},
    {"connection apply", Effect::RemoteWrite},
    {"connection discard", Effect::RemoteWrite},
    {"connection cloud-discover", Effect::RemoteWrite},
    {"connection cloud-manage", Effect::RemoteWrite},
    {"connection cloud-export", Effect::RemoteWrite},
    {"inventory push", Effect::RemoteWrite},
    {"targets push", Effect::RemoteWrite},
    {"role-binding create", Effect::RemoteWrite},
    {"role-binding review", Effect::RemoteWrite},
    {"role-binding delete", Effect::RemoteWrite},
    {"service-account create", Effect::RemoteWrite},
    {"service-account delete", Effect::RemoteWrite},
    {"token create", Effect::RemoteWrite},
    {"token revoke", Effect::RemoteWrite},
    {"mcp-grant revoke", Effect::RemoteWrite},
    {"enrollment-token create", Effect::RemoteWrite},
    {"enrollment-token revoke", Effect::RemoteWrite},
    {"trust-anchor create", Effect::RemoteWrite},
    {"trust-anchor delete", Effect::RemoteWrite},
    {"zone create", Effect::RemoteWrite},
    {"zone delete", Effect::RemoteWrite},
    {"audit sink create", Effect::RemoteWrite},
    {"audit sink update", Effect::RemoteWrite},
    {"audit sink delete", Effect::RemoteWrite},
    {"assistant providers set", Effect::RemoteWrite},
    {"platform tenant update", Effect::RemoteWrite},
    {"platform tenant delete", Effect::RemoteWrite},
    {"platform catalog import", Effect::RemoteWrite},
}};

// Linear scan over the 166 rows; the first row with an equal path wins, and a path without a row
// gives nothing rather than a default effect.
std::optional<Effect> find_effect(std::string_view path) {
  for (const EffectRow& row : kEffects)
    if (row.path == path) return row.effect;
  return std::nullopt;
}

// Pre-order: each command is added before the walk recurses into it, so "agents" precedes "agents
// summary". Paths are the names below the root joined by single spaces. "help" subcommands are
// skipped at every level, both as entries and as evidence of children.
void walk_command_tree(const std::string& prefix, const cli::Command& command,
                       std::vector<std::pair<std::string, cli::Command>>& out) {
  for (const cli::Command& sub : command.subcommands()) {
    if (sub.name() == "help") continue;
    std::string path = prefix.empty() ? sub.name() : prefix + " " + sub.name();
    bool has_own_subcommands = false;
    // Only non-help subcommands count as children.
    for (const cli::Command& s : sub.subcommands()) has_own_subcommands = has_own_subcommands || s.name() != "help";
    // A command whose subcommands are optional (`agents`) is an entry itself.
    if (!(has_own_subcommands && sub.is_subcommand_required())) out.emplace_back(path, sub);
    // Recursion happens for every subcommand, entry or not, so a group such as "agent" contributes
    // its leaves even though it is not an entry itself.
    walk_command_tree(path, sub, out);
  }
}

std::vector<std::string> possible_value_names(const std::vector<cli::PossibleValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(v.name);
  return out;
}

// An argument with neither a long nor a short name counts as positional. It counts as multiple
// when it appends or accepts two or more values at once. Allowed values are listed only for
// arguments that take a value, and only the first default is kept, converted through lossy_utf8.
std::optional<ArgEntry> catalogue_arg_entry(const cli::Arg& arg) {
  if (arg.is_hidden() || arg.get_action() == cli::ArgAction::Help || arg.get_action() == cli::ArgAction::Version)
    return std::nullopt;
  ArgEntry e;
  e.name = arg.id();
  e.long_name = arg.get_long();
  e.short_name = arg.get_short();
  e.positional = !e.long_name && !e.short_name;
  e.required = arg.is_required();
  e.takes_value = arg.takes_values();
  e.multiple = arg.get_action() == cli::ArgAction::Append || arg.get_num_args().max >= 2;
  if (e.takes_value) e.values = possible_value_names(arg.get_possible_values());
  if (!arg.get_default_values().empty()) e.default_value = cli::lossy_utf8(arg.get_default_values().front());
  e.help = arg.get_help();
  return e;
}

namespace {

// Keeps the arguments whose global marker equals the flag, so command entries and the top-level
// global list never share an argument.
std::vector<ArgEntry> select_args(const std::vector<cli::Arg>& args, bool global) {
  std::vector<ArgEntry> out;
  for (const cli::Arg& a : args) {
    if (a.is_global() != global) continue;
    if (auto e = catalogue_arg_entry(a)) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace

std::vector<ArgEntry> command_arg_entries(const std::vector<cli::Arg>& args) { return select_args(args, false); }
std::vector<ArgEntry> global_arg_entries(const std::vector<cli::Arg>& args) { return select_args(args, true); }

CommandEntry catalogue_entry_from_command(const std::string& path, const cli::Command& command) {
  std::optional<Effect> effect = find_effect(path);
  if (!effect) {
    // A defect of the program, never of its input: the catalogue test keeps
    // the table and the tree in step.
    std::fputs(fmt::format("command {} has no effect in EFFECTS\n", path).c_str(), stderr);
    std::abort();
  }
  CommandEntry e;
  e.name = path;
  e.effect = *effect;
  e.about = command.get_about();
  e.usage = command.render_usage();
  e.args = command_arg_entries(command.args());
  // Assistant use excludes every RemoteWrite command, plus four commands named by path: login,
  // commands, context use and context list.
  e.assistant = *effect != Effect::RemoteWrite && path != "login" && path != "commands" && path != "context use" &&
                path != "context list";
  return e;
}

cli::Command catalogue_definition() {
  // Each call builds a new root named corvctl with the full argument grammar and calls build()
  // before it is read, so callers never share one tree.
  cli::Command root = cli_augment_args(cli::Command("corvctl"));
  root.build();
  return root;
}

std::vector<CommandEntry> build_command_catalogue() {
  const cli::Command root = catalogue_definition();
  // leaves holds copies of the commands in walk order, and that order becomes the order of the
  // output.
  std::vector<std::pair<std::string, cli::Command>> leaves;
  walk_command_tree("", root, leaves);
  std::vector<CommandEntry> out;
  out.reserve(leaves.size());
  for (const auto& [path, command] : leaves) out.push_back(catalogue_entry_from_command(path, command));
  return out;
}

// Filters the full catalogue, so it keeps the walk order and also aborts on a missing row.
std::vector<CommandEntry> assistant_command_list() {
  std::vector<CommandEntry> out;
  for (CommandEntry& e : build_command_catalogue())
    if (e.assistant) out.push_back(std::move(e));
  return out;
}

// Optional fields (long, short, values, default) are left out of the object when absent or empty
// rather than written as null; the short name becomes a one-character string.
core::Json arg_entry_json(const ArgEntry& entry) {
  core::Json j = core::Json::object();
  j["name"] = entry.name;
  if (entry.long_name) j["long"] = *entry.long_name;
  if (entry.short_name) j["short"] = std::string(1, *entry.short_name);
  j["positional"] = entry.positional;
  j["required"] = entry.required;
  j["takes_value"] = entry.takes_value;
  j["multiple"] = entry.multiple;
  if (!entry.values.empty()) j["values"] = entry.values;
  if (entry.default_value) j["default"] = *entry.default_value;
  j["help"] = entry.help;
  return j;
}

core::Json command_entry_json(const CommandEntry& entry) {
  core::Json args = core::Json::array();
  for (const ArgEntry& a : entry.args) args.push_back(arg_entry_json(a));
  core::Json j = core::Json::object();
  j["name"] = entry.name;
  j["effect"] = std::string(effect_name(entry.effect));
  j["about"] = entry.about;
  j["usage"] = entry.usage;
  j["args"] = std::move(args);
  j["assistant"] = entry.assistant;
  return j;
}

core::Json build_catalogue_document(bool assistant) {
  core::Json commands = core::Json::array();
  for (const CommandEntry& e : assistant ? assistant_command_list() : build_command_catalogue())
    commands.push_back(command_entry_json(e));
  core::Json globals = core::Json::array();
  // Global arguments always come from the full root, so the assistant document and the full
  // document list the same global_args; only program and the command list differ.
  for (const ArgEntry& a : global_arg_entries(catalogue_definition().args())) globals.push_back(arg_entry_json(a));
  core::Json doc = core::Json::object();
  doc["program"] = assistant ? "cv" : "corvctl";
  doc["version"] = std::string(kCliVersion);
  doc["global_args"] = std::move(globals);
  doc["commands"] = std::move(commands);
  return doc;
}

std::vector<Row> command_catalogue_rows(const std::vector<CommandEntry>& entries) {
  std::vector<Row> rows;
  rows.reserve(entries.size());
  for (const CommandEntry& e : entries) rows.push_back({e.name, std::string(effect_name(e.effect)), e.about});
  return rows;
}

core::Status run_commands_command(const CommandsArgs& args, CommandContext& ctx) {
  // Only the command's own --json picks the document; --output is not read.
  if (args.json) return print_json(ctx, build_catalogue_document(args.assistant));
  // Without --json, the table lists the same entries, one row each with path, effect name and
  // about text.
  auto rows = command_catalogue_rows(args.assistant ? assistant_command_list() : build_command_catalogue());
  return write_out_fmt(ctx, format_table({"COMMAND", "EFFECT", "PURPOSE"}, rows));
}

}  // namespace cv::commands
