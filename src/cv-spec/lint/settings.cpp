// Settings checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void lint_settings(Findings&, const Settings&) {}

}  // namespace cv::spec
