// Semantic versions (semver.org 2.0.0) and the order of version texts that
// puts them first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::core {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers
  std::string build;
};

std::optional<SemVer> parse_semver(std::string_view text);

/// SemVer precedence: negative, zero or positive (build metadata ignored).
int semver_precedence(const SemVer& a, const SemVer& b);

/// A total order of version texts: two semantic versions by precedence,
/// a semantic version above any other text, and ties and other texts
/// byte-wise.
bool version_text_less(std::string_view a, std::string_view b);

}  // namespace cv::core
