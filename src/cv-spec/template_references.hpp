// References in the option values of template instances: small tables that
// stand for a parameter's value, the current forEach element, another
// component of the template or a list of tag keys.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv-core/kinds.hpp"
#include "cv-spec/document.hpp"

namespace cv::spec {

struct ParamRef {
  std::string name;
  std::optional<std::string> format;
  bool operator==(const ParamRef&) const = default;
};
struct EachRef {
  std::optional<std::string> format;
  bool operator==(const EachRef&) const = default;
};
struct ComponentRef {
  std::string name;
  bool operator==(const ComponentRef&) const = default;
};
struct TagKeysRef {
  std::vector<std::string> keys;
  bool operator==(const TagKeysRef&) const = default;
};
using TemplateReference = std::variant<ParamRef, EachRef, ComponentRef, TagKeysRef>;

/// The reference a value stands for, or nothing for an ordinary value.
std::optional<TemplateReference> classify_template_reference(const SpecValue& value);

/// What the reference check reads of the template and of one instance.
struct TemplateReferenceContext {
  cv::core::AgentKind agent_kind = cv::core::AgentKind::Telegraf;
  /// Whether the template has a parameter of this name.
  std::function<bool(std::string_view)> has_param;
  /// Whether the template has an instance of exactly this key, without forEach.
  std::function<bool(std::string_view)> is_instance_without_for_each;
  std::string_view instance_key;
  bool instance_has_for_each = false;
  /// Problems found, one text each, in walk order.
  std::vector<std::string>* messages = nullptr;
};

/// Walks a value (arrays by index, tables by key) and checks each reference
/// found against the template; the insides of a reference are not walked.
void check_template_references(const SpecValue& value, const TemplateReferenceContext& context);

}  // namespace cv::spec
