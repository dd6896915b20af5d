// The object lint: the checks a document that reads must still pass. The
// checks common to every kind run first, then the checks of the document's
// kind; every check runs and every problem becomes one finding.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "cv-spec/diagnostic.hpp"
#include "cv-spec/document.hpp"
#include "cv-spec/lint/finding.hpp"

namespace cv::spec {

/// The body record a document of the kind holds.
template <core::SpecKind K>
using SpecBodyOf = std::variant_alternative_t<static_cast<std::size_t>(K), SpecBody>;

/// Every finding about the document stored at `path`, in the order the
/// checks made them (the caller sorts them).
std::vector<Diagnostic> lint_spec_object(std::string_view path, const SpecDocument& document);

/// Name, owner, directory and labels: the checks every kind gets.
void lint_common(Findings& findings, const SpecDocument& document);

// The checks of each kind. Each appends to the findings; Secret and
// ApprovalPolicy have none of their own.
void lint_layer(Findings& findings, const Layer& layer);
void lint_route(Findings& findings, const Route& route);
void lint_journey(Findings& findings, const SpecBodyOf<core::SpecKind::Journey>& journey);
void lint_usage(Findings& findings, const SpecBodyOf<core::SpecKind::Usage>& usage);
void lint_workload(Findings& findings, std::string_view name, const SpecBodyOf<core::SpecKind::Workload>& workload);
void lint_rollout_policy(Findings& findings, const SpecBodyOf<core::SpecKind::RolloutPolicy>& policy);
void lint_settings(Findings& findings, const Settings& settings);
void lint_placement(Findings& findings, const SpecBodyOf<core::SpecKind::Placement>& placement);
void validate_template(Findings& findings, const Template& body);
void lint_target_source(Findings& findings, const SpecBodyOf<core::SpecKind::Targets>& targets);
void lint_pipeline(Findings& findings, const SpecBodyOf<core::SpecKind::Pipeline>& pipeline);
void lint_attachment(Findings& findings, const SpecBodyOf<core::SpecKind::Attachment>& attachment);

/// The template uses and tags of a layer (part of the Layer checks).
void validate_uses(Findings& findings, const Layer& layer);

}  // namespace cv::spec
