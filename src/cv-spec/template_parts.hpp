// The typed parts of Layer and Template bodies: uses of templates, their
// defaults, template parameters, alert rules and instance repetition.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-spec/spec_enums.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

using TextMap = std::map<std::string, std::string>;

/// One use of a template by a layer.
struct Use {
  std::string template_name;
  std::map<std::string, SpecValue> with;
  TextMap tags;
  TextMap alert_labels;
  std::optional<std::string> notes;
  bool operator==(const Use&) const = default;
};

/// The tags and alert labels every use of a layer starts from.
struct UseDefaults {
  TextMap tags;
  TextMap alert_labels;
  bool operator==(const UseDefaults&) const = default;
};

/// One template parameter.
struct Param {
  ParamType type = ParamType::String;
  bool required = false;
  std::optional<SpecValue> default_value;
  std::vector<std::string> values;
  bool alert = false;
  std::optional<std::string> description;
  bool operator==(const Param&) const = default;
};

/// One alert rule of a template; durations stay texts.
struct Alert {
  std::optional<std::string> expr;
  std::optional<std::string> absent;
  std::string window;
  std::string for_;
  std::optional<std::string> summary;
  std::optional<std::string> description;
  TextMap labels;
  bool operator==(const Alert&) const = default;
};

/// Repetition of a template instance over a list parameter.
struct ForEach {
  std::string param;
  std::optional<std::string> tag;
  bool operator==(const ForEach&) const = default;
};

const TypedRecord<Use>& typed_record_of(std::type_identity<Use>);
const TypedRecord<UseDefaults>& typed_record_of(std::type_identity<UseDefaults>);
const TypedRecord<Param>& typed_record_of(std::type_identity<Param>);
const TypedRecord<Alert>& typed_record_of(std::type_identity<Alert>);
const TypedRecord<ForEach>& typed_record_of(std::type_identity<ForEach>);

SpecValue use_to_json(const Use& use);
SpecValue use_defaults_to_json(const UseDefaults& defaults);
SpecValue param_to_json(const Param& param);
SpecValue alert_to_json(const Alert& alert);
SpecValue for_each_to_json(const ForEach& for_each);

/// Whether a value suits the parameter: "expected a {type}", or for string
/// and duration parameters with allowed values "{quoted} is not one of a, b".
cv::core::Status check_param_value(const Param& param, const SpecValue& value);

/// The defaults' tags with the use's own laid over them.
TextMap merge_use_tags(const Use& use, const UseDefaults& defaults);
/// The defaults' alert labels with the use's own laid over them.
TextMap merge_use_alert_labels(const Use& use, const UseDefaults& defaults);

}  // namespace cv::spec
