/*
 * Turns an explain answer's JSON into entries and steps, and renders them as text. present_value
 * and explain_step_from_json read one step tolerantly: a field of the wrong JSON type counts as
 * absent rather than failing. explain_entries_from_json collects each entry's winner followed by
 * its overridden steps. format_provenance_lines only reads the parsed structs, so hand-built
 * entries print the same way as parsed ones.
 */
#include "cv-spec/provenance.hpp"

#include <fmt/format.h>

#include <limits>

#include "cv-core/json_values.hpp"
#include "cv-spec/canonical.hpp"

namespace cv::spec {
namespace {

// A missing key and an explicit JSON null both give nullopt, so a "value": null in an answer reads
// the same as no value at all.
std::optional<core::Json> present_value(const core::Json& object, const char* key) {
  const core::Json* v = core::find_member(object, key);
  if (v && !v->is_null()) return *v;
  return std::nullopt;
}

}  // namespace

ExplainStep explain_step_from_json(const core::Json& value) {
  ExplainStep s;
  // A missing or non-text "file" becomes the empty string, because file is not optional in
  // ExplainStep.
  s.file = core::text_member(value, "file").value_or("");
  s.template_file = core::text_member(value, "template_file");
  s.use = core::text_member(value, "use");
  // Elements that are not strings are skipped one by one. For example, [1, "edge"] yields just
  // "edge".
  if (const core::Json* sets = core::find_member(value, "target_sets"); sets && sets->is_array())
    for (const auto& e : *sets)
      if (e.is_string()) s.target_sets.push_back(e.get<std::string>());
  if (const core::Json* p = core::find_member(value, "precedence")) {
    // Unsigned is tested first so that large values go through the range check. Floats, strings
    // and other types match neither branch and leave precedence empty.
    if (p->is_number_unsigned()) {
      // Values above the int64 maximum are dropped. For example, 9223372036854775808 leaves
      // precedence empty, while 9223372036854775807 is kept.
      if (p->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        s.precedence = static_cast<std::int64_t>(p->get<std::uint64_t>());
    } else if (p->is_number_integer()) {
      s.precedence = p->get<std::int64_t>();
    }
  }
  // Only "set" and "absent" are discarded, so those steps print no directive. Any other text,
  // including the empty string, is kept.
  if (auto d = core::text_member(value, "directive"); d && *d != "set" && *d != "absent") s.directive = d;
  s.value = present_value(value, "value");
  return s;
}

// Returns an empty list when "entries" is missing, null or not an array.
std::vector<ExplainEntry> explain_entries_from_json(const core::Json& answer) {
  std::vector<ExplainEntry> entries;
  const core::Json* list = core::find_member(answer, "entries");
  if (!list || !list->is_array()) return entries;
  for (const auto& e : *list) {
    ExplainEntry entry;
    entry.path = core::text_member(e, "path").value_or("");
    entry.value = present_value(e, "value");
    // The winner is pushed first, so steps[0] is the winning contribution whenever one exists. A
    // null winner adds nothing, and the overridden steps follow in answer order.
    if (const core::Json* w = core::find_member(e, "winner"); w && !w->is_null()) entry.steps.push_back(explain_step_from_json(*w));
    if (const core::Json* o = core::find_member(e, "overridden"); o && o->is_array())
      for (const auto& s : *o) entry.steps.push_back(explain_step_from_json(s));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string format_provenance_lines(const std::vector<ExplainEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    // An entry with no value prints "(removed)" in place of its canonical value.
    out += fmt::format("{} = {}\n", e.path, e.value ? write_canonical_value(*e.value) : std::string("(removed)"));
    for (const auto& s : e.steps) {
      std::string source = s.file;
      // A step names the template only when both template_file and use are present. Otherwise only
      // file is shown.
      if (s.template_file && s.use) {
        if (!s.target_sets.empty()) {
          std::string sets;
          // Joins the sets with ", ". For example, {"edge", "core"} becomes "edge, core".
          for (std::size_t i = 0; i < s.target_sets.size(); ++i) sets += (i ? ", " : "") + s.target_sets[i];
          source = fmt::format("{} via {} (use {}, reading {})", *s.template_file, s.file, *s.use, sets);
        } else {
          source = fmt::format("{} via {} (use {})", *s.template_file, s.file, *s.use);
        }
      }
      out += fmt::format("  \u2190 {}", source);
      // A step with no precedence prints "route" in that position, with the directive after a
      // comma when one is present.
      if (s.precedence)
        out += s.directive ? fmt::format("  ({}, {})", *s.precedence, *s.directive) : fmt::format("  ({})", *s.precedence);
      else
        out += s.directive ? fmt::format("  (route, {})", *s.directive) : std::string("  (route)");
      // The step's own value follows after one space, only when present.
      if (s.value) out += fmt::format(" {}", write_canonical_value(*s.value));
      out += '\n';
    }
  }
  return out;
}

}  // namespace cv::spec
