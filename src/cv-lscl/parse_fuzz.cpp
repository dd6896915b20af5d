// libFuzzer target of the pipeline parser: any bytes end in a configuration
// or an error placed inside the text, never a crash or a hang; a parsed
// configuration keeps its positions and condition texts inside the text,
// stays within the nesting bound, and converts to JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-lscl/parse.hpp"
#include "cv-lscl/to_json.hpp"

namespace {

using namespace cv::lscl;

// The current input, which the walks use to check that positions and condition texts lie inside
// it; it is set before each parse.
std::string_view g_text;

// Aborting makes libFuzzer report the input as a crash, so each broken property surfaces as a
// finding.
void require(bool ok) {
  if (!ok) std::abort();
}

void walk_value(const LsclValue& value, std::size_t depth);

void walk_plugin(const LsclPlugin& plugin, std::size_t depth) {
  require(depth <= lscl_max_depth && plugin.position < g_text.size() && !plugin.name.empty());
  require(g_text.substr(plugin.position).starts_with(plugin.name));
  for (const auto& attribute : plugin.attributes) {
    require(attribute.position < g_text.size());
    walk_value(attribute.value, depth);
  }
  // Converts the attributes with the default flags and with escapes on and bareword booleans off;
  // each conversion must give a JSON object.
  for (ConvertFlags flags : {ConvertFlags{}, ConvertFlags{.escapes = true, .bareword_booleans = false}})
    require(lscl_attributes_to_options(plugin.attributes, flags).is_object());
}

// An array or hash adds one level, and a plugin value adds one through walk_plugin, so depth
// follows the nesting the parser counted.
void walk_value(const LsclValue& value, std::size_t depth) {
  if (const auto* plugin = std::get_if<LsclPlugin>(&value)) return walk_plugin(*plugin, depth + 1);
  if (const auto* array = std::get_if<LsclArray>(&value)) {
    require(depth + 1 <= lscl_max_depth);
    for (const auto& element : *array) walk_value(element, depth + 1);
  } else if (const auto* hash = std::get_if<LsclHash>(&value)) {
    require(depth + 1 <= lscl_max_depth);
    for (const auto& entry : *hash) walk_value(entry.value, depth + 1);
  }
}

void walk_statements(const std::vector<LsclStatement>& statements, std::size_t depth) {
  require(depth <= lscl_max_depth);
  for (const auto& statement : statements) {
    if (const auto* plugin = std::get_if<LsclPlugin>(&statement)) {
      require(plugin->name.front() != '"' && plugin->name.front() != '\'');
      walk_plugin(*plugin, depth + 1);
      continue;
    }
    const auto& branch = std::get<LsclBranch>(statement);
    require(!branch.clauses.empty());
    for (const auto& clause : branch.clauses) {
      require(!clause.condition_text.empty());
      // The stored condition must equal the exact bytes starting at its position, comments and
      // line breaks included.
      require(g_text.substr(clause.condition_position, clause.condition_text.size()) == clause.condition_text);
      walk_statements(clause.body, depth + 1);
    }
    if (branch.else_body) walk_statements(*branch.else_body, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_text = std::string_view(reinterpret_cast<const char*>(data), size);
  // Both settings are parsed because escapes changes how quoted ids compare, and so which
  // duplicate ids are refused.
  for (bool escapes : {false, true}) {
    auto config = parse_lscl(g_text, escapes);
    if (!config) {
      const LsclParseError& e = config.error();
      require(e.offset <= size && !e.message.empty() && e.line >= 1 && e.column >= 1);
      // Each byte advances the line or the column by at most one from 1, so neither can exceed
      // size + 1.
      require(e.line <= size + 1 && e.column <= size + 1);
      (void)e.text();
      continue;
    }
    // Sections start at depth 1 because the section's brace counts as the first nesting level.
    for (const auto& section : config->sections) walk_statements(section.statements, 1);
  }
  return 0;
}
