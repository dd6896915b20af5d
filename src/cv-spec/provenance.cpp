#include "cv-spec/provenance.hpp"

#include <fmt/format.h>

#include <limits>

#include "cv-spec/canonical.hpp"

namespace cv::spec {
namespace {

const core::Json* find(const core::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> optional_text(const core::Json& object, const char* key) {
  const core::Json* v = find(object, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

std::optional<core::Json> present_value(const core::Json& object, const char* key) {
  const core::Json* v = find(object, key);
  if (v && !v->is_null()) return *v;
  return std::nullopt;
}

}  // namespace

ExplainStep explain_step_from_json(const core::Json& value) {
  ExplainStep s;
  s.file = optional_text(value, "file").value_or("");
  s.template_file = optional_text(value, "template_file");
  s.use = optional_text(value, "use");
  if (const core::Json* sets = find(value, "target_sets"); sets && sets->is_array())
    for (const auto& e : *sets)
      if (e.is_string()) s.target_sets.push_back(e.get<std::string>());
  if (const core::Json* p = find(value, "precedence")) {
    if (p->is_number_unsigned()) {
      if (p->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        s.precedence = static_cast<std::int64_t>(p->get<std::uint64_t>());
    } else if (p->is_number_integer()) {
      s.precedence = p->get<std::int64_t>();
    }
  }
  if (auto d = optional_text(value, "directive"); d && *d != "set" && *d != "absent") s.directive = d;
  s.value = present_value(value, "value");
  return s;
}

std::vector<ExplainEntry> explain_entries_from_json(const core::Json& answer) {
  std::vector<ExplainEntry> entries;
  const core::Json* list = find(answer, "entries");
  if (!list || !list->is_array()) return entries;
  for (const auto& e : *list) {
    ExplainEntry entry;
    entry.path = optional_text(e, "path").value_or("");
    entry.value = present_value(e, "value");
    if (const core::Json* w = find(e, "winner"); w && !w->is_null()) entry.steps.push_back(explain_step_from_json(*w));
    if (const core::Json* o = find(e, "overridden"); o && o->is_array())
      for (const auto& s : *o) entry.steps.push_back(explain_step_from_json(s));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string format_provenance_lines(const std::vector<ExplainEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += fmt::format("{} = {}\n", e.path, e.value ? write_canonical_value(*e.value) : std::string("(removed)"));
    for (const auto& s : e.steps) {
      std::string source = s.file;
      if (s.template_file && s.use) {
        if (!s.target_sets.empty()) {
          std::string sets;
          for (std::size_t i = 0; i < s.target_sets.size(); ++i) sets += (i ? ", " : "") + s.target_sets[i];
          source = fmt::format("{} via {} (use {}, reading {})", *s.template_file, s.file, *s.use, sets);
        } else {
          source = fmt::format("{} via {} (use {})", *s.template_file, s.file, *s.use);
        }
      }
      out += fmt::format("  \u2190 {}", source);
      if (s.precedence)
        out += s.directive ? fmt::format("  ({}, {})", *s.precedence, *s.directive) : fmt::format("  ({})", *s.precedence);
      else
        out += s.directive ? fmt::format("  (route, {})", *s.directive) : std::string("  (route)");
      if (s.value) out += " " + write_canonical_value(*s.value);
      out += '\n';
    }
  }
  return out;
}

}  // namespace cv::spec
