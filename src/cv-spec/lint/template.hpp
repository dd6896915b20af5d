// What the template and layer-use checks share: the names a tag may have.
#pragma once

#include <string>
#include <string_view>

#include "cv-spec/lint/finding.hpp"
#include "cv-spec/template_parts.hpp"

namespace cv::spec {

/// Whether a tag or alert label name is one the alert rules set themselves:
/// "template", "template_version" or "host".
bool is_reserved_tag_name(std::string_view name);

/// Whether a name may be a forEach tag or a use tag: a label name that is
/// not reserved.
bool is_valid_tag_name(std::string_view name);

/// The findings of one pair of tag and alert-label maps at `location`:
/// telegraf layers only, the name and value rules, reserved names, and the
/// first name that is both a tag and an alert label.
void validate_layer_tags(bool telegraf, Findings& findings, const std::string& location, const TextMap& tags,
                         const TextMap& alert_labels);

}  // namespace cv::spec
