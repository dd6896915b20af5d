// Rollout policy and placement checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void lint_rollout_policy(Findings&, const SpecBodyOf<core::SpecKind::RolloutPolicy>&) {}

void lint_placement(Findings&, const SpecBodyOf<core::SpecKind::Placement>&) {}

}  // namespace cv::spec
