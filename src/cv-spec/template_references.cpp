/*
 * Recognizes four small table shapes inside template instance options as references: to a
 * parameter, to the forEach element, to another component, or to tag keys. Each reference found is
 * checked against the template and instance. classify_template_reference is strict: an extra key
 * or a wrong value kind leaves the table ordinary, and the walk then goes into it as plain data.
 * check_template_references recurses through arrays by index and tables by sorted key, and stops
 * at each reference. check_reference appends one message per problem to context.messages, which
 * must point to a vector, and asks the context's callbacks about params and instances.
 */
#include "cv-spec/template_references.hpp"

#include <fmt/format.h>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::spec {

namespace {

// Whether every key of the table is one of the allowed ones.
bool keys_within(const SpecValue& table, std::initializer_list<std::string_view> allowed) {
  for (auto it = table.begin(); it != table.end(); ++it)
    if (std::ranges::find(allowed, std::string_view(it.key())) == allowed.end()) return false;
  return true;
}

// The only entry of a table under this key, when it is the only one.
const SpecValue* single_entry(const SpecValue& table, std::string_view key) {
  // Any second key disqualifies the table, so {component: a, x: 1} is ordinary.
  if (table.size() != 1) return nullptr;
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &*it;
}

void check_reference(const TemplateReference& reference, const TemplateReferenceContext& c) {
  const auto add = [&](std::string text) { c.messages->push_back(std::move(text)); };
  using core::AgentKind;
  // The branches follow the variant's alternatives, so the final else can only be a TagKeysRef.
  if (const auto* p = std::get_if<ParamRef>(&reference)) {
    if (!c.has_param(p->name)) add(fmt::format("{}: no parameter {}", c.instance_key, core::quote_text(p->name)));
  } else if (std::holds_alternative<EachRef>(reference)) {
    if (!c.instance_has_for_each) add(fmt::format("{}: {{ each = true }} needs forEach", c.instance_key));
  } else if (const auto* r = std::get_if<ComponentRef>(&reference)) {
    // The agent kind is checked first, so for other kinds the component name is never looked up.
    if (c.agent_kind != AgentKind::Vector && c.agent_kind != AgentKind::Logstash)
      add(fmt::format("{}: component references are for vector and logstash templates", c.instance_key));
    else if (!c.is_instance_without_for_each(r->name))
      add(fmt::format("{}: component {} is no instance of the template without forEach", c.instance_key,
                      core::quote_text(r->name)));
  } else if (c.agent_kind != AgentKind::Telegraf) {
    add(fmt::format("{}: tagKeys is for telegraf templates", c.instance_key));
  }
}

}  // namespace

std::optional<TemplateReference> classify_template_reference(const SpecValue& value) {
  if (!value.is_object()) return std::nullopt;
  std::optional<std::string> format;
  // A non-string format is dropped rather than refused: {param: x, format: 1} reads as ParamRef x
  // with no format.
  if (const auto f = value.find("format"); f != value.end() && f->is_string()) format = f->get<std::string>();
  if (const auto p = value.find("param"); p != value.end() && p->is_string() && keys_within(value, {"param", "format"}))
    return ParamRef{p->get<std::string>(), std::move(format)};
  // each must be literally true, so {each: false} stays an ordinary table.
  if (const auto e = value.find("each");
      e != value.end() && e->is_boolean() && e->get<bool>() && keys_within(value, {"each", "format"}))
    return EachRef{std::move(format)};
  if (const auto* c = single_entry(value, "component"); c != nullptr && c->is_string())
    return ComponentRef{c->get<std::string>()};
  // Only the strings are kept, so [a, 1, b] gives the keys a and b.
  if (const auto* t = single_entry(value, "tagKeys"); t != nullptr && t->is_array())
    return TagKeysRef{core::collect_json_texts(*t)};
  return std::nullopt;
}

void check_template_references(const SpecValue& value, const TemplateReferenceContext& context) {
  // Option tables nest no deeper than the spec reader allows, so the walk
  // recurses.
  if (const auto reference = classify_template_reference(value)) {
    check_reference(*reference, context);
  } else if (value.is_array()) {
    for (const auto& element : value) check_template_references(element, context);
  } else if (value.is_object()) {
    // Entries are visited in key order. A table shaped as a reference never reaches this branch,
    // so its insides are not walked.
    for (const auto& [key, entry] : core::sorted_object_entries(value)) check_template_references(*entry, context);
  }
}

}  // namespace cv::spec
