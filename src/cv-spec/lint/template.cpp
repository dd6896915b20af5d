// Template checks: parameters, instances, forEach tags, the use tag and the
// alert rules, in that order.
#include "cv-spec/lint/template.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "cv-core/duration.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/alert_rules.hpp"
#include "cv-spec/lint/instance_key.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"
#include "cv-spec/template_references.hpp"

namespace cv::spec {

namespace {

using core::AgentKind;

// Runs the lint checks of one template body and adds each problem as a finding instead of stopping
// at the first. validate_template builds a TemplateCheck over the findings sink and the body, then
// runs its groups in a fixed order: parameters, instances, the use tag, then alerts. Only the
// alert group and rejected instance keys cut checks short. check_instances gathers the distinct
// (parameter, tag) pairs of tagged forEach entries and requires at most one. check_alerts hands
// the first tagged forEach's tag to every alert's rule check. The reserved names here are the
// labels the alert rules set themselves.
constexpr std::array<std::string_view, 3> reserved_tag_names = {"template", "template_version", "host"};

bool is_word_char(char c) { return core::is_ascii_alnum(c) || c == '_'; }

// [A-Za-z][A-Za-z0-9_]* of 1 to 63 bytes.
bool is_valid_param_name(std::string_view name) {
  // The front check rejects "_x" and "9", all_of rejects "a-b", and the size check lets 63 bytes
  // pass but rejects 64.
  return !name.empty() && name.size() <= 63 && core::is_ascii_alpha(name.front()) && std::ranges::all_of(name, is_word_char);
}

// [A-Z][A-Za-z0-9_]* of 1 to 128 bytes.
bool is_valid_alert_name(std::string_view name) {
  // Same word rule as parameter names, but the first byte must be an uppercase ASCII letter:
  // "HighLoad" passes, "neither" fails.
  return !name.empty() && name.size() <= 128 && core::is_ascii_upper(name.front()) &&
         std::ranges::all_of(name, is_word_char);
}

// Vector and Logstash share the three-piece instance naming rule checked in check_instance.
bool is_vector_like(AgentKind kind) { return kind == AgentKind::Vector || kind == AgentKind::Logstash; }

struct TemplateCheck {
  Findings& findings;
  const Template& body;
  // Computed once at construction; it reads body, so body must stay declared before this member or
  // the initializer would read an unbound reference.
  bool telegraf = body.agent_kind == AgentKind::Telegraf;

  void add(std::string code, std::string message, std::string location) {
    findings.add(std::move(code), std::move(message), std::move(location));
  }

  void check_params() {
    // The series names of the alert rules: one per alert parameter beside the marker.
    std::set<std::string> marker_fields = {"applied"};
    // Every problem of one parameter is reported; only the alert-specific checks below are skipped
    // for non-alert parameters.
    for (const auto& [name, param] : body.params) {
      const std::string path = "spec.params." + name;
      if (!is_valid_param_name(name))
        add("template.param_name",
            fmt::format("parameter name {} must match [A-Za-z][A-Za-z0-9_]*", core::quote_text(name)), path);
      if (param.default_value) {
        // The default must satisfy the parameter's own value rules (type, allowed values); the
        // verdict's error message is embedded after the parameter name.
        if (const auto verdict = check_param_value(param, *param.default_value); !verdict)
          add("template.param_default", fmt::format("default of {}: {}", name, verdict.error().message()), path);
        // Checked after the value, so a required parameter with a badly typed default gets both
        // findings, value first.
        if (param.required)
          add("template.param_default", fmt::format("parameter {} is required and has a default", name), path);
      }
      // Any non-string type with values is flagged, even a duration whose default would match the
      // listed value.
      if (!param.values.empty() && param.type != ParamType::String)
        add("template.param_values", fmt::format("values are for string parameters ({})", name), path);
      // Parameters without alert = true end here, so they never claim a marker field.
      if (!param.alert) continue;
      if (param.type != ParamType::Integer && param.type != ParamType::Number)
        add("template.alert_param", fmt::format("alert parameter {} must be an integer or number", name), path);
      // This is added once per alert parameter, so several alert parameters in a non-telegraf
      // template give several findings.
      if (!telegraf) add("template.alerts_telegraf", "alert parameters are for telegraf templates", path);
      // insert fails when the snake-case form is already taken, either by the seeded "applied" or
      // by an earlier parameter: maxLoad claims max_load, so a later max_load repeats it, and
      // Applied collides with the seed.
      if (!marker_fields.insert(to_snake_case(name)).second)
        add("template.alert_param", fmt::format("alert parameter {} repeats or reserves a marker field", name), path);
    }
  }

  // The problems of one instance whose key the key check accepted.
  void check_instance(const std::string& key, const TemplateInstance& instance, const std::string& path,
                      std::set<std::pair<std::string, std::string>>& tagged) {
    // Only called after check_instance_key accepted the key, so there is a first piece to read.
    const auto pieces = core::collect_split(key, '.');
    if (pieces.front() == "settings") add("template.settings", "templates hold no settings instances", path);
    // A two-piece key such as "sources.file" fails here; a settings key in a vector template gets
    // this finding on top of the settings one.
    if (is_vector_like(body.agent_kind) && pieces.size() != 3)
      add("template.vector_name",
          fmt::format("{}: {} template instances are named (<section>.<type>.<name>), the name joins the component id",
                      key, core::agent_kind_text(body.agent_kind)),
          path);
    // Only the exact name "marker" and names starting "marker-" are reserved; "markers" and
    // "marker2" pass.
    if (pieces.size() == 3 && (pieces[2] == "marker" || pieces[2].starts_with("marker-")))
      add("template.reserved_name", fmt::format("{}: instance names marker and marker-… are reserved", key), path);
    if (const auto& for_each = instance.for_each) {
      // An unknown parameter and a non-list parameter are exclusive findings; the type is only
      // read once the parameter exists.
      if (const auto param = body.params.find(for_each->param); param == body.params.end())
        add("template.unknown_param",
            fmt::format("{}: forEach names no parameter {}", key, core::quote_text(for_each->param)), path);
      else if (param->second.type != ParamType::List)
        add("template.for_each", fmt::format("{}: forEach parameter {} is not a list", key, for_each->param), path);
      // The tag checks run whether or not the forEach parameter was found.
      if (const auto& tag = for_each->tag) {
        if (!telegraf) add("template.tags_telegraf", "forEach tags are for telegraf templates", path);
        // When useTag is unset the comparison with the empty optional is false, so only the name
        // rule applies.
        if (!is_valid_tag_name(*tag) || *tag == body.use_tag)
          add("template.tag", fmt::format("{}: invalid or reserved forEach tag {}", key, core::quote_text(*tag)), path);
        // Recorded even when the tag was rejected above, so an invalid tag still counts as a
        // distinct pair in the agreement check.
        tagged.emplace(for_each->param, *tag);
      }
    }
    // check_template_references reports through this vector; each message becomes one
    // template.reference finding, in the walk order.
    std::vector<std::string> messages;
    // The callbacks capture body by reference and are only used during the call below, while body
    // is alive.
    const TemplateReferenceContext context{
        .agent_kind = body.agent_kind,
        .has_param = [&](std::string_view name) { return body.params.contains(std::string(name)); },
        .is_instance_without_for_each =
            [&](std::string_view name) {
              // Answers true only for an existing instance that has no forEach.
              const auto other = body.instances.find(std::string(name));
              return other != body.instances.end() && !other->second.for_each;
            },
        .instance_key = key,
        .instance_has_for_each = instance.for_each.has_value(),
        .messages = &messages,
    };
    // Only the options table of the instance is walked for references.
    check_template_references(instance.instance.options, context);
    for (auto& message : messages) add("template.reference", std::move(message), path);
  }

  void check_instances() {
    // No early return: an empty template still gets its parameter, use tag and alert findings.
    if (body.instances.empty())
      add("template.no_instances", "a template needs at least one instance", "spec.instances");
    // Identical (parameter, tag) pairs from several instances collapse to one entry.
    std::set<std::pair<std::string, std::string>> tagged;
    for (const auto& [key, instance] : body.instances) {
      std::string path = instance_location(key);
      // A rejected key gets only this finding; none of check_instance's checks run for that
      // instance.
      if (auto problem = check_instance_key(body.agent_kind, key)) {
        add("spec.instance_key", std::move(*problem), std::move(path));
        continue;
      }
      check_instance(key, instance, path, tagged);
    }
    // More than one distinct pair means disagreement: (hosts, host_name) twice plus (hosts, node)
    // leaves two pairs and one finding.
    if (tagged.size() > 1)
      add("template.for_each", "every tagged forEach of a template names the same parameter and tag", "spec.instances");
  }

  void check_use_tag() {
    // An unset useTag is fine here; check_alerts separately demands it when alerts exist.
    if (!body.use_tag) return;
    if (!telegraf) add("template.tags_telegraf", "useTag is for telegraf templates", "spec.useTag");
    // "host" and "template_version" fail as reserved, not only malformed names.
    if (!is_valid_tag_name(*body.use_tag))
      add("template.tag", fmt::format("invalid or reserved useTag {}", core::quote_text(*body.use_tag)), "spec.useTag");
  }

  // for_each_tag is the first tagged forEach found by check_alerts, or empty when no instance has
  // one.
  void check_alert(const std::string& name, const Alert& alert, const std::optional<std::string_view> for_each_tag) {
    const std::string path = "spec.alerts." + name;
    if (!is_valid_alert_name(name))
      add("template.alert_name", fmt::format("alert name {} must match [A-Z][A-Za-z0-9_]*", core::quote_text(name)),
          path);
    // Both set or both missing ends the checks of this alert with one finding, so its durations,
    // labels and rule are not looked at.
    if (alert.expr.has_value() == alert.absent.has_value()) {
      add("template.alert", fmt::format("alert {} has either expr or absent", name), path);
      return;
    }
    // Each pair binds a reference to the alert's own string; a bad value gets its own finding at
    // path.window or path.for.
    for (const auto& [field, text] : {std::pair<std::string_view, const std::string&>{"window", alert.window},
                                      std::pair<std::string_view, const std::string&>{"for", alert.for_}})
      if (!core::parse_duration(text))
        add("spec.invalid_duration", fmt::format("alert {}: invalid {} {}", name, field, core::quote_text(text)),
            fmt::format("{}.{}", path, field));
    // Only label names are checked; label values are not looked at here.
    for (const auto& [label, value] : alert.labels)
      if (!is_label_name(label))
        add("template.alert_label", fmt::format("alert {}: invalid label {}", name, core::quote_text(label)), path);
    // Placeholder checks apply to expr only; an absent series is not scanned.
    if (alert.expr)
      for (const auto placeholder : collect_param_placeholders(*alert.expr)) {
        const auto param = body.params.find(std::string(placeholder));
        // A placeholder must name an existing parameter with alert set; an empty name from a bare
        // "$param." is reported as well.
        if (param == body.params.end() || !param->second.alert)
          add("template.alert_param", fmt::format("alert {}: $param.{} is no alert parameter", name, placeholder),
              path);
      }
    // The rule is built and checked even after duration or label findings, so a bad window can
    // also surface as a PromQL finding.
    const AlertRuleSource source{.use_tag = body.use_tag,
                                 .for_each_tag = for_each_tag,
                                 .expr = alert.expr,
                                 .absent = alert.absent,
                                 .window = alert.window};
    if (auto problem = check_alert_rule(name, source)) add("template.promql", std::move(*problem), path);
  }

  void check_alerts() {
    // A template without alerts gets no alert findings, even without useTag.
    if (body.alerts.empty()) return;
    // One finding for the whole table; individual alerts of a non-telegraf template are not
    // checked.
    if (!telegraf) {
      add("template.alerts_telegraf", "alerts are for telegraf templates", "spec.alerts");
      return;
    }
    // One finding for all alerts; none of them is checked without a use tag.
    if (!body.use_tag) {
      add("template.use_tag", "a template with alerts sets useTag: its alerts tell the uses apart by it",
          "spec.useTag");
      return;
    }
    // The first tagged instance in iteration order wins; check_instances has already flagged a
    // template whose tagged pairs disagree.
    std::optional<std::string_view> for_each_tag;
    for (const auto& [key, instance] : body.instances)
      if (instance.for_each && instance.for_each->tag) {
        for_each_tag = *instance.for_each->tag;
        break;
      }
    // Each alert is checked independently with the same use tag and forEach tag.
    for (const auto& [name, alert] : body.alerts) check_alert(name, alert, for_each_tag);
  }
};

}  // namespace

bool is_reserved_tag_name(std::string_view name) {
  return std::ranges::find(reserved_tag_names, name) != reserved_tag_names.end();
}

// Both the label-name rule and the reserved list must pass: "_a" is valid, "__a" and "host" are
// not.
bool is_valid_tag_name(std::string_view name) { return is_label_name(name) && !is_reserved_tag_name(name); }

void validate_template(Findings& findings, const Template& body) {
  // The findings sink and body are bound by reference for the duration of the checks.
  TemplateCheck check{findings, body};
  // The call order fixes the order in which findings are added.
  check.check_params();
  check.check_instances();
  check.check_use_tag();
  check.check_alerts();
}

}  // namespace cv::spec
