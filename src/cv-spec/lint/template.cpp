// Template checks.
// Not built yet: the object lint calls these for every document of the
// kind and they add no finding so far.
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

void validate_template(Findings&, const Template&) {}

}  // namespace cv::spec
