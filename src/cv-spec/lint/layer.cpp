// Layer and Route checks: what the document reader accepts but the agents
// would not.
#include <fmt/format.h>

#include "cv-spec/lint/instance_key.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

using core::AgentKind;

// The output section a route's plugin belongs to; none for the kinds whose
// outputs are typed instead.
std::optional<std::string_view> output_section(AgentKind kind) {
  // Only these three agent kinds get the plugin form; every other kind falls to the typed-output
  // check in lint_route.
  switch (kind) {
    case AgentKind::Telegraf: return "outputs";
    case AgentKind::Vector: return "sinks";
    case AgentKind::Logstash: return "output";
    default: return std::nullopt;
  }
}

// { plugin = "<section>.<name>", options = ... } and nothing else.
bool is_plugin_output(const SpecValue& output, std::string_view section) {
  // Any key other than plugin and options rejects the output; options may be left out.
  for (const auto& [key, value] : output.items())
    if (key != "plugin" && key != "options") return false;
  // A missing or non-string plugin value rejects the output.
  auto plugin = output.find("plugin");
  if (plugin == output.end() || !plugin->is_string()) return false;
  const std::string& text = plugin->get_ref<const std::string&>();
  // The length check keeps the '.' index in range. With section "outputs", "outputs.influxdb" goes
  // on to the word check, while "outputsx.foo" fails at the '.'.
  return text.size() > section.size() && text.starts_with(section) && text[section.size()] == '.' &&
         is_lower_word(std::string_view(text).substr(section.size() + 1), false);
}

}  // namespace

// Every instance is checked on its own and each problem adds a finding; the uses and tag checks
// follow after the loop.
void lint_layer(Findings& findings, const Layer& layer) {
  for (const auto& [key, instance] : layer.instances) {
    // A bad key comes back as the reason text, which is moved into the finding.
    if (auto why = check_instance_key(layer.agent_kind, key))
      findings.add("spec.instance_key", std::move(*why), instance_location(key));
    if (instance.raw && key.starts_with("settings."))
      findings.add("spec.raw_settings", "settings instances cannot be raw", instance_location(key));
    // Only ElasticAgent inputs that are not being removed and have object options are checked; a
    // missing type passes, and only a non-string type is reported.
    if (layer.agent_kind == AgentKind::ElasticAgent && key.starts_with("inputs.") &&
        instance.ensure != InstanceEnsure::Absent && instance.options.is_object()) {
      auto type = instance.options.find("type");
      if (type != instance.options.end() && !type->is_string())
        findings.add("elastic.input_type", "options.type must be a string", instance_location(key));
    }
  }
  validate_uses(findings, layer);
  // Reports an empty tag key once, however the tags are otherwise set.
  if (layer.tags.contains(""))
    findings.add("spec.invalid_tag", "empty tag key", "spec.tags");
}

void lint_route(Findings& findings, const Route& route) {
  const SpecValue& output = route.output;
  // For plugin-style kinds, a non-object or badly shaped output gives one finding, and the return
  // below skips the typed check.
  if (auto section = output_section(route.agent_kind)) {
    if (!output.is_object() || !is_plugin_output(output, *section))
      findings.add("spec.invalid_route",
                   fmt::format("a {} route's output is {{ plugin = \"{}.<plugin>\", options = {{ \u2026 }} }}",
                               core::agent_kind_text(route.agent_kind), *section),
                   "spec.output");
    return;
  }
  // find is only called on an object; otherwise end() stands for "no type", so the one condition
  // below also covers non-object outputs.
  auto type = output.is_object() ? output.find("type") : output.end();
  if (!output.is_object() || type == output.end() || !type->is_string())
    findings.add("spec.invalid_route", "an elastic-agent route's output needs a type", "spec.output");
}

}  // namespace cv::spec
