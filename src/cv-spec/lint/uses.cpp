// Layer use and tag checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void validate_uses(Findings&, const Layer&) {}

}  // namespace cv::spec
