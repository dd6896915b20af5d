// The instances tables of Layer and Template bodies: one entry per plugin
// instance, keyed by one (usually quoted, dotted) key.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-spec/template_parts.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

enum class InstanceEnsure : std::uint8_t { Present, Absent };

/// A merge path: the key segments of one `merge` entry.
using MergePath = std::vector<std::string>;

struct LayerInstance {
  InstanceEnsure ensure = InstanceEnsure::Present;
  SpecValue options = SpecValue::object();
  std::set<MergePath> merge;
  std::optional<std::string> raw;
  std::optional<std::string> notes;
  bool operator==(const LayerInstance&) const = default;
};

/// A template's instance: never `ensure` absent, never a merge; may repeat
/// over a list parameter.
struct TemplateInstance {
  LayerInstance instance;
  std::optional<ForEach> for_each;
  bool operator==(const TemplateInstance&) const = default;
};

using LayerInstances = std::map<std::string, LayerInstance>;
using TemplateInstances = std::map<std::string, TemplateInstance>;

/// The table of a value, or "expected a table" / "unknown field {quoted}"
/// naming the first key (in byte order) that is not allowed.
cv::core::Result<const SpecValue*> check_table_keys(const SpecValue& value,
                                                    std::initializer_list<std::string_view> allowed);

/// A layer's instances (nothing: no instances).
cv::core::Result<LayerInstances> read_instances(const SpecValue* value);
/// A template's instances: `forEach`, `ensure` and `merge` are checked over
/// every instance before the layer rules read any of them.
cv::core::Result<TemplateInstances> read_template_instances(const SpecValue* value);

SpecValue instance_to_json(const LayerInstance& instance);
SpecValue instances_to_json(const LayerInstances& instances);

}  // namespace cv::spec
