/*
 * Program name and version strings; the third adds a build identifier in parentheses.
 */
#pragma once

namespace cv::corvctl {

inline constexpr const char* kProgramName = "corvctl";
inline constexpr const char* kVersion = "1.0.0-rc.7";
inline constexpr const char* kVersionWithBuild = "1.0.0-rc.7 (1ffc91c7c818)";

}  // namespace cv::corvctl
