/*
 * Runs the object lint for one document. The checks common to every kind go first, then the row of
 * kind_lints at the body's variant index, so common findings always come before kind findings.
 * Every row writes through one Findings sink over a local vector, which is returned in the order
 * the checks made it. The rows must follow the SpecBody alternatives' order, because the same
 * index picks both the row and the alternative that body_of reads.
 */
#include "cv-spec/lint/lint.hpp"

#include <array>

namespace cv::spec {

namespace {

using core::SpecKind;

// Uses the kind's numeric value as the variant index; std::get throws std::bad_variant_access if
// the body holds another alternative, so each row must sit at its own kind's index.
template <SpecKind K>
const SpecBodyOf<K>& body_of(const SpecDocument& document) {
  return std::get<static_cast<std::size_t>(K)>(document.body);
}

using KindLint = void (*)(Findings&, const SpecDocument&);

// The shared row for kinds with no checks of their own.
void no_kind_checks(Findings&, const SpecDocument&) {}

// One row per kind, in SpecKind order.
constexpr std::array<KindLint, core::all_spec_kinds.size()> kind_lints = {
    [](Findings& f, const SpecDocument& d) { lint_layer(f, body_of<SpecKind::Layer>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_route(f, body_of<SpecKind::Route>(d)); },
    no_kind_checks,  // Secret
    [](Findings& f, const SpecDocument& d) { lint_journey(f, body_of<SpecKind::Journey>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_usage(f, body_of<SpecKind::Usage>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_workload(f, d.metadata.name, body_of<SpecKind::Workload>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_rollout_policy(f, body_of<SpecKind::RolloutPolicy>(d)); },
    no_kind_checks,  // ApprovalPolicy
    [](Findings& f, const SpecDocument& d) { lint_settings(f, body_of<SpecKind::Settings>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_placement(f, body_of<SpecKind::Placement>(d)); },
    [](Findings& f, const SpecDocument& d) { validate_template(f, body_of<SpecKind::Template>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_target_source(f, body_of<SpecKind::Targets>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_pipeline(f, body_of<SpecKind::Pipeline>(d)); },
    [](Findings& f, const SpecDocument& d) { lint_attachment(f, body_of<SpecKind::Attachment>(d)); },
};

}  // namespace

// Both the common and the kind checks always run and only append, so one document can yield
// findings from both.
std::vector<Diagnostic> lint_spec_object(std::string_view path, const SpecDocument& document) {
  std::vector<Diagnostic> items;
  Findings findings(path, items);
  lint_common(findings, document);
  // The body holds the kind's record; its position is the kind.
  kind_lints[document.body.index()](findings, document);
  return items;
}

}  // namespace cv::spec
