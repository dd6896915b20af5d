// Agent versions as people write them: "v1.2", "9", "1.2-rc.1".
#pragma once

#include <optional>
#include <string_view>

#include "cv-core/semver.hpp"

namespace cv::spec {

/// White space trimmed and leading lower-case "v"s dropped, then a strict
/// version, or a one- or two-part core completed with ".0" (the pre-release
/// or build suffix kept); anything else gives nothing.
std::optional<cv::core::SemVersion> parse_version_text(std::string_view text);

}  // namespace cv::spec
