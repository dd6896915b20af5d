/*
 * Gives each typed part of a layer or template body (Use, UseDefaults, Param, Alert, ForEach) a
 * field table that names its spec keys and marks each key as required, defaulted or optional.
 * Reading with read_typed_value and writing with typed_to_json follow these tables, and the five
 * *_to_json functions only forward to typed_to_json. check_param_value tests one value against a
 * parameter's declared type and, for string and duration parameters, against its allowed values.
 * The two merge functions start from a layer's UseDefaults and let the use's own entries replace
 * those with the same key.
 */
#include "cv-spec/template_parts.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv-core/duration.hpp"
#include "cv-core/text.hpp"

namespace cv::spec {

const TypedRecord<Use>& typed_record_of(std::type_identity<Use>) {
  // The table is built once, on the first call, as a function-local static and is returned by
  // reference. Entry order is the element order of the array form, so an array for Use must hold
  // the required template first. A missing required key fails with "missing field". Defaulted
  // fields and unset optional fields are left out of the JSON, so Use{"t"} writes as {"template":
  // "t"}.
  static const TypedRecord<Use> r("Use", {
                                             required<&Use::template_name>("template"),
                                             defaulted<&Use::with>("with"),
                                             defaulted<&Use::tags>("tags"),
                                             defaulted<&Use::alert_labels>("alertLabels"),
                                             optional<&Use::notes>("notes"),
                                         });
  return r;
}

const TypedRecord<UseDefaults>& typed_record_of(std::type_identity<UseDefaults>) {
  static const TypedRecord<UseDefaults> r("UseDefaults", {
                                                             defaulted<&UseDefaults::tags>("tags"),
                                                             defaulted<&UseDefaults::alert_labels>("alertLabels"),
                                                         });
  return r;
}

const TypedRecord<Param>& typed_record_of(std::type_identity<Param>) {
  // Only type is required, so ["string"] in array form reads as Param{String}. The default is kept
  // whatever its kind, and whether it fits the type is not checked here.
  static const TypedRecord<Param> r("Param", {
                                                 required<&Param::type>("type"),
                                                 defaulted<&Param::required>("required"),
                                                 optional<&Param::default_value>("default"),
                                                 defaulted<&Param::values>("values"),
                                                 defaulted<&Param::alert>("alert"),
                                                 optional<&Param::description>("description"),
                                             });
  return r;
}

const TypedRecord<Alert>& typed_record_of(std::type_identity<Alert>) {
  // Both expr and absent are optional, and neither is demanded. window and for are required: a
  // table with only expr fails on window, and one with window but no for fails on for.
  static const TypedRecord<Alert> r("Alert", {
                                                 optional<&Alert::expr>("expr"),
                                                 optional<&Alert::absent>("absent"),
                                                 required<&Alert::window>("window"),
                                                 required<&Alert::for_>("for"),
                                                 optional<&Alert::summary>("summary"),
                                                 optional<&Alert::description>("description"),
                                                 defaulted<&Alert::labels>("labels"),
                                             });
  return r;
}

const TypedRecord<ForEach>& typed_record_of(std::type_identity<ForEach>) {
  static const TypedRecord<ForEach> r("ForEach", {
                                                     required<&ForEach::param>("param"),
                                                     optional<&ForEach::tag>("tag"),
                                                 });
  return r;
}

SpecValue use_to_json(const Use& use) { return typed_to_json(use); }
SpecValue use_defaults_to_json(const UseDefaults& defaults) { return typed_to_json(defaults); }
SpecValue param_to_json(const Param& param) { return typed_to_json(param); }
SpecValue alert_to_json(const Alert& alert) { return typed_to_json(alert); }
SpecValue for_each_to_json(const ForEach& for_each) { return typed_to_json(for_each); }

namespace {

// An empty list allows any text. Otherwise the match is exact and case-sensitive. With values a, b
// and the text c, the failure quotes the text and joins the list with commas: "c" is not one of a,
// b.
cv::core::Status check_allowed(const Param& param, const std::string& text) {
  if (param.values.empty()) return {};
  for (const auto& v : param.values)
    if (v == text) return {};
  return cv::core::failf("{} is not one of {}", cv::core::quote_text(text), fmt::join(param.values, ", "));
}

// This is true for any object that holds a secretRef key, whatever that key's value or the other
// keys. A non-object is never a secret reference.
bool holds_secret_ref(const SpecValue& value) { return value.is_object() && value.contains("secretRef"); }

}  // namespace

cv::core::Status check_param_value(const Param& param, const SpecValue& value) {
  // Every type mismatch shares this one message, built from the declared type's text.
  const auto wrong = [&] { return cv::core::failf("expected a {}", param_type_text(param.type)); };
  switch (param.type) {
    case ParamType::String:
      if (!value.is_string()) return wrong();
      return check_allowed(param, value.get_ref<const std::string&>());
    case ParamType::Integer:
      if (!value.is_number_integer()) return wrong();
      return {};
    // Number accepts integers as well as floats, while Integer above accepts only integer numbers.
    case ParamType::Number:
      if (!value.is_number()) return wrong();
      return {};
    case ParamType::Boolean:
      if (!value.is_boolean()) return wrong();
      return {};
    case ParamType::Duration:
      // A duration must be a string that parse_duration accepts. Only then are allowed values
      // checked, so a listed text that does not parse still fails as the wrong type.
      if (!value.is_string() || !cv::core::parse_duration(value.get_ref<const std::string&>())) return wrong();
      return check_allowed(param, value.get_ref<const std::string&>());
    case ParamType::List:
      if (!value.is_array()) return wrong();
      return {};
    case ParamType::Table:
      // Objects holding secretRef are excluded, so a secret reference cannot pass as a plain table
      // value.
      if (!value.is_object() || holds_secret_ref(value)) return wrong();
      return {};
    case ParamType::Secret:
      // holds_secret_ref has already proved that value is an object with this key, so find's
      // result is dereferenced without an end check. Keys other than secretRef are not refused.
      if (!holds_secret_ref(value) || !value.find("secretRef")->is_string()) return wrong();
      return {};
  }
  // This is reached only when param.type holds none of the listed enumerators.
  return wrong();
}

namespace {

// base arrives by value, so the caller's defaults stay untouched. For example, defaults {env:
// prod, team: a} with own {team: b} give {env: prod, team: b}.
TextMap laid_over(TextMap base, const TextMap& own) {
  for (const auto& [k, v] : own) base.insert_or_assign(k, v);
  return base;
}

}  // namespace

TextMap merge_use_tags(const Use& use, const UseDefaults& defaults) { return laid_over(defaults.tags, use.tags); }
TextMap merge_use_alert_labels(const Use& use, const UseDefaults& defaults) {
  return laid_over(defaults.alert_labels, use.alert_labels);
}

}  // namespace cv::spec
