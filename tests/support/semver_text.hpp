// A parsed version written back as text, to check that parsing keeps every
// part of it.
#pragma once

#include <string>

#include "cv-core/semver.hpp"

namespace cv::testing {

/// The version's text ("1.2.0-rc.1+build.5").
std::string semver_text(const core::SemVersion& version);

}  // namespace cv::testing
