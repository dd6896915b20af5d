// Workload checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void lint_workload(Findings&, std::string_view, const SpecBodyOf<core::SpecKind::Workload>&) {}

}  // namespace cv::spec
