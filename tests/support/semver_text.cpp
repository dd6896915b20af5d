/*
 * Writes major.minor.patch, then a "-" prerelease part and a "+" build part, each only when it is
 * non-empty.
 */
#include "support/semver_text.hpp"

#include <fmt/format.h>

namespace cv::testing {

std::string semver_text(const core::SemVersion& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

}  // namespace cv::testing
