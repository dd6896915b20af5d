// Layer use and tag checks: use names, template names, the tags and alert
// labels of each use and the values given to parameters.

#include <fmt/format.h>

#include "cv-core/kinds.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/targets_binding.hpp"
#include "cv-spec/lint/template.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

// 1 to 63 bytes of [a-z0-9_-], first and last a lower-case letter or digit.
bool is_valid_use_name(std::string_view name) {
  // Size is tested first and the empty name fails is_lower_word, so front() and back() are only
  // read on a non-empty name. "web-" fails on the last character and "_a" on the first.
  return name.size() <= 63 && is_lower_word(name, true) && core::is_ascii_lower_or_digit(name.front()) &&
         core::is_ascii_lower_or_digit(name.back());
}

// Values of a use's with table are checked in three steps. A value that is a label reference has
// its key checked. A value that reads as a targets binding has each label key in its where clauses
// checked. A value that fails to read as a binding gets one targets.ref finding and no further
// checks.
void check_with(Findings& findings, const std::string& path, const std::string& param, const SpecValue& value) {
  // Every label-key finding carries the parameter name and the use path, through this shared
  // lambda.
  const auto check_key = [&](const std::string& key) {
    if (!core::check_label_key(key))
      findings.add("spec.invalid_label", fmt::format("with.{}: invalid label key {}", param, core::quote_text(key)),
                   path);
  };
  if (const auto* key = label_reference(value)) check_key(*key);
  auto binding = read_targets_binding(value);
  // A read error ends the check for this parameter, so a malformed binding never has its where
  // clauses checked.
  if (!binding) {
    findings.add("targets.ref", fmt::format("with.{}: {}", param, binding.error()), path);
    return;
  }
  // A successful read that holds nothing means the value is not a targets binding, so there are no
  // clauses to check.
  if (!*binding) return;
  // Only clauses taken from a label name a key. A plain value such as c = "C" is not checked here,
  // and findings follow the order of the binding's where list.
  for (const auto& clause : (*binding)->where)
    if (clause.from_label) check_key(clause.text);
}

}  // namespace

// The checks run in four passes: agent kind, name and value validity, reserved names, then names
// shared by tags and alert labels. Each pass covers tags before alert labels, so findings group by
// pass first. A non-telegraf layer gets one kind finding, but its tags are still checked.
void validate_layer_tags(bool telegraf, Findings& findings, const std::string& path, const TextMap& tags,
                         const TextMap& alert_labels) {
  if (!telegraf && (!tags.empty() || !alert_labels.empty()))
    findings.add("template.tags_telegraf", "tags and alertLabels of uses are for telegraf layers", path);
  // There is one finding per bad entry, and it names the entry even when only its value is bad, as
  // with a value over 256 code points.
  for (const auto* map : {&tags, &alert_labels})
    for (const auto& [name, value] : *map)
      if (!is_label_name(name) || !is_valid_label_value(value))
        findings.add("spec.invalid_tag", fmt::format("invalid tag or label {}", core::quote_text(name)), path);
  // This is a separate pass from the validity check, so a name can get both a validity finding and
  // a reserved-name finding.
  for (const auto* map : {&tags, &alert_labels})
    for (const auto& [name, value] : *map)
      if (is_reserved_tag_name(name))
        findings.add("template.tag", fmt::format("tag {} is reserved", core::quote_text(name)), path);
  for (const auto& [name, value] : tags)
    if (alert_labels.contains(name)) {
      findings.add("template.tag", fmt::format("{} is both a tag and an alert label", core::quote_text(name)), path);
      // Only the first shared name in the tags map's iteration order is reported, once per call.
      break;
    }
}

// Defaults are checked once under spec.useDefaults. Each use is then checked with its tags merged
// with the defaults, so a bad default name is reported again under every use.
void validate_uses(Findings& findings, const Layer& layer) {
  // telegraf is worked out once per layer and applies to the defaults and every use.
  const bool telegraf = layer.agent_kind == core::AgentKind::Telegraf;
  validate_layer_tags(telegraf, findings, "spec.useDefaults", layer.use_defaults.tags, layer.use_defaults.alert_labels);
  for (const auto& [name, use] : layer.uses) {
    const std::string path = "spec.uses." + name;
    if (!is_valid_use_name(name))
      findings.add(
          "template.use_name",
          fmt::format("use name {} must match [a-z0-9][a-z0-9_-]*, at most 63 characters", core::quote_text(name)),
          path);
    // Template names follow the same rule as names of objects of kind Template, so "My_Template"
    // and "" both fail.
    if (!core::is_valid_name(core::SpecKind::Template, use.template_name))
      findings.add("spec.invalid_name", fmt::format("invalid template name {}", core::quote_text(use.template_name)),
                   path);
    validate_layer_tags(telegraf, findings, path, merge_use_tags(use, layer.use_defaults),
                        merge_use_alert_labels(use, layer.use_defaults));
    // Each parameter is checked on its own, so one bad binding does not hide findings for the
    // others.
    for (const auto& [param, value] : use.with) check_with(findings, path, param, value);
  }
}

}  // namespace cv::spec
