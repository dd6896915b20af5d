/*
 * Checks the catalogue against the live definition tree. It confirms that tree leaves and kEffects
 * rows match one to one, and that entries come out in walk order with the expected effect counts.
 * It checks that the assistant subset drops writes and four named commands, and that argument
 * entries and the JSON document have exact shapes. The names helper reduces entries to their paths
 * for ordering and membership checks. Counts such as 166 and 93 are fixed here, so adding or
 * removing a command means updating the table and these numbers together.
 */
#include "cv-commands/cmds/catalogue.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "cv-commands/grammar/root.hpp"
#include "cv-core/json_text.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace catalogue_test {

std::vector<std::string> names(const std::vector<CommandEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// A leaf without a row would stop the program: the tree's leaves and the
// table's rows must be one set.
TEST(Catalogue, LeavesOfTheTreeAndRowsOfTheTableAreTheSameSet) {
  cli::Command root = catalogue_definition();
  std::vector<std::pair<std::string, cli::Command>> leaves;
  walk_command_tree("", root, leaves);
  std::set<std::string> from_tree;
  // insert(...).second is false for a path already seen, so duplicate paths in the tree or
  // duplicate rows in the table are reported by name.
  for (const auto& [path, command] : leaves) EXPECT_TRUE(from_tree.insert(path).second) << "twice: " << path;
  std::set<std::string> from_table;
  for (const auto& row : kEffects) EXPECT_TRUE(from_table.insert(std::string(row.path)).second) << row.path;
  std::vector<std::string> only_tree, only_table;
  // std::set keeps both sides sorted, which set_difference needs; the two differences name the
  // leaves lacking a row and the rows lacking a leaf.
  std::set_difference(from_tree.begin(), from_tree.end(), from_table.begin(), from_table.end(),
                      std::back_inserter(only_tree));
  std::set_difference(from_table.begin(), from_table.end(), from_tree.begin(), from_tree.end(),
                      std::back_inserter(only_table));
  EXPECT_EQ(only_tree, std::vector<std::string>{}) << "leaves without a row";
  EXPECT_EQ(only_table, std::vector<std::string>{}) << "rows without a leaf";
  EXPECT_EQ(leaves.size(), 166u);
}

TEST(Catalogue, EntriesInWalkOrderWithTheirEffects) {
  const std::vector<CommandEntry> all = build_command_catalogue();
  ASSERT_EQ(all.size(), 166u);
  // The walk order is fixed by the tree: login comes first and platform audit last.
  EXPECT_EQ(all.front().name, "login");
  EXPECT_EQ(all.front().effect, Effect::RemoteRead);
  EXPECT_EQ(all.back().name, "platform audit");
  const std::vector<std::string> n = names(all);
  auto agents = std::find(n.begin(), n.end(), "agents");
  ASSERT_NE(agents, n.end());
  // agents is an entry because its subcommands are optional, and pre-order puts its two children
  // right after it, followed by the first leaf of the agent group.
  EXPECT_EQ(*(agents + 1), "agents summary");
  EXPECT_EQ(*(agents + 2), "agents pipelines");
  EXPECT_EQ(*(agents + 3), "agent show");
  // Groups that require a subcommand are no entries; their leaves are.
  for (const char* group : {"agent", "agent diagnostics", "journey explore", "team member", "platform tenant"})
    EXPECT_EQ(std::find(n.begin(), n.end(), group), n.end()) << group;
  EXPECT_NE(std::find(n.begin(), n.end(), "agent diagnostics download"), n.end());
  for (const auto& e : all) {
    SCOPED_TRACE(e.name);
    EXPECT_FALSE(e.name.ends_with(" help") || e.name == "help");
    // rfind at position 0 matches only at the start, so this is a prefix check: every usage line
    // begins with the program name and the full command path.
    EXPECT_EQ(e.usage.rfind("corvctl " + e.name, 0), 0u) << e.usage;
    // Global arguments such as output, no_wait and context must not leak into command entries, and
    // neither may the automatic help and version flags.
    for (const auto& a : e.args) {
      EXPECT_NE(a.name, "help");
      EXPECT_NE(a.name, "version_flag");
      EXPECT_NE(a.name, "output");
      EXPECT_NE(a.name, "no_wait");
      EXPECT_NE(a.name, "context");
    }
  }
  std::size_t counts[6] = {};
  for (const auto& e : all) ++counts[static_cast<int>(e.effect)];
  // The counts follow the Effect order: 7 local-read, 10 local-stage, 70 remote-read, 3
  // remote-stage, 7 remote-run and 69 remote-write, 166 in all.
  EXPECT_EQ(std::vector<std::size_t>(counts, counts + 6), (std::vector<std::size_t>{7, 10, 70, 3, 7, 69}));
}

TEST(Catalogue, AssistantSubset) {
  const std::vector<CommandEntry> subset = assistant_command_list();
  // 93 is 166 minus the 69 remote-write commands, minus login, commands, context use and context
  // list.
  EXPECT_EQ(subset.size(), 93u);
  const std::vector<std::string> n = names(subset);
  for (const auto& e : subset) {
    EXPECT_TRUE(e.assistant);
    EXPECT_NE(e.effect, Effect::RemoteWrite) << e.name;
  }
  for (const char* left_out : {"login", "commands", "context use", "context list", "agent enroll"})
    EXPECT_EQ(std::find(n.begin(), n.end(), left_out), n.end()) << left_out;
  EXPECT_NE(std::find(n.begin(), n.end(), "agents summary"), n.end());
}

TEST(Catalogue, ArgumentEntries) {
  const std::vector<CommandEntry> all = build_command_catalogue();
  // entry dereferences the result of find_if without checking it, so the named command must exist.
  auto entry = [&](std::string_view name) -> const CommandEntry& {
    return *std::find_if(all.begin(), all.end(), [&](const CommandEntry& e) { return e.name == name; });
  };
  auto arg = [&](std::string_view command, std::string_view id) {
    const auto& args = entry(command).args;
    auto it = std::find_if(args.begin(), args.end(), [&](const ArgEntry& a) { return a.name == id; });
    EXPECT_NE(it, args.end()) << command << " " << id;
    // A missing argument fails the expectation above and then compares as a default ArgEntry, so
    // the rest of the test still runs.
    return it == args.end() ? ArgEntry{} : *it;
  };
  // A positional, a repeatable delimited enum option, a flag, a default.
  EXPECT_EQ(arg("agent show", "host"), (ArgEntry{"host", {}, {}, true, true, true, false, {}, {}, ""}));
  EXPECT_EQ(arg("agents", "kind"),
            (ArgEntry{"kind", "kind", {}, false, false, true, true,
                      {"telegraf", "elastic-agent", "corvane-agent", "vector", "logstash"}, {},
                      "One or more kinds, comma-separated (as --health, --sync and --version)"}));
  EXPECT_EQ(arg("agent diagnostics request", "cpu"),
            (ArgEntry{"cpu", "cpu", {}, false, false, false, false, {}, "false", "Add a CPU profile"}));
  EXPECT_EQ(arg("agents pipelines", "minutes"), (ArgEntry{"minutes", "minutes", {}, false, false, true, false, {}, "60", ""}));
  EXPECT_EQ(arg("secret set", "message").short_name, 'm');
  EXPECT_EQ(arg("targets show", "q").long_name, "q");
  EXPECT_TRUE(arg("zone create", "labels").multiple);
  EXPECT_TRUE(arg("role-binding create", "user").required);
  EXPECT_EQ(arg("connection cloud-export", "min_assurance").values, (std::vector<std::string>{"low", "high"}));
  // The credential's fallback variable is nowhere in the catalogue.
  EXPECT_EQ(core::json_compact(build_catalogue_document(false)).find("CORVANE_ENROLLMENT_TOKEN"), std::string::npos);
  EXPECT_TRUE(entry("status").args.empty());
}

TEST(Catalogue, Document) {
  const core::Json doc = build_catalogue_document(false);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // The expected key order is alphabetical, not the insertion order used by
  // build_catalogue_document.
  EXPECT_EQ(keys, (std::vector<std::string>{"commands", "global_args", "program", "version"}));
  EXPECT_EQ(doc["program"], "corvctl");
  EXPECT_EQ(doc["version"], "1.0.0-rc.7");
  EXPECT_EQ(doc["commands"].size(), 166u);
  EXPECT_EQ(doc["global_args"],
            cv::testing::json_value(R"([
      {"name": "output", "long": "output", "short": "o", "positional": false, "required": false,
       "takes_value": true, "multiple": false, "values": ["table", "json"], "default": "table",
       "help": "Output format: tables for people, or the API response unchanged"},
      {"name": "no_wait", "long": "no-wait", "positional": false, "required": false, "takes_value": false,
       "multiple": false, "default": "false",
       "help": "Print the operation id instead of waiting for long operations"},
      {"name": "context", "long": "context", "positional": false, "required": false, "takes_value": true,
       "multiple": false, "help": "Context to use instead of the current one"}])"));
  const core::Json& first = doc["commands"][0];
  EXPECT_EQ(first, cv::testing::json_value(R"J({
      "name": "login", "effect": "remote-read",
      "about": "Store a context (server and API token) and make it current",
      "usage": "corvctl login [OPTIONS] --server <SERVER>", "assistant": false,
      "args": [
        {"name": "server", "long": "server", "positional": false, "required": true, "takes_value": true,
         "multiple": false, "help": "Tenant (or platform) URL, e.g. https://acme.corvane.example"},
        {"name": "name", "long": "name", "positional": false, "required": false, "takes_value": true,
         "multiple": false, "help": "Context name (default: the server's host name)"},
        {"name": "ca_cert", "long": "ca-cert", "positional": false, "required": false, "takes_value": true,
         "multiple": false,
         "help": "CA certificates (PEM) to trust for the server, kept with the context (a private CA)"}]})J"))
      << first.dump(2);

  const core::Json assistant = build_catalogue_document(true);
  EXPECT_EQ(assistant["program"], "cv");
  EXPECT_EQ(assistant["commands"].size(), 93u);
  // Both documents share their global arguments because both read them from catalogue_definition.
  EXPECT_EQ(assistant["global_args"], doc["global_args"]);
}

}  // namespace catalogue_test
}  // namespace cv::commands
