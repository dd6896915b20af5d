// Pipeline and attachment checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void lint_pipeline(Findings&, const SpecBodyOf<core::SpecKind::Pipeline>&) {}

void lint_attachment(Findings&, const SpecBodyOf<core::SpecKind::Attachment>&) {}

}  // namespace cv::spec
