// Semantic versions (SemVer 2.0.0, strict) and version requirements: a
// comma-separated list of comparators such as ">=1.2, <2", "~1.4", "^0.3.1",
// "1.2.*" or "*". Versions are ordered by SemVer precedence; requirements
// are parsed only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"

namespace cv::core {

struct SemVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without the "-"; empty when absent
  std::string build;  // without the "+"; empty when absent
  bool operator==(const SemVersion&) const = default;
};

/// "1.2.3", "1.0.0-rc.1+build.5": three numbers without leading zeros,
/// then optional pre-release and build identifiers.
Result<SemVersion> parse_semver(std::string_view text);

/// SemVer precedence: negative, zero or positive (build metadata ignored).
int semver_precedence(const SemVersion& a, const SemVersion& b);

/// A total order of version texts: two semantic versions by precedence, a
/// semantic version above any other text, and ties and other texts
/// byte-wise.
bool version_text_less(std::string_view a, std::string_view b);

enum class VersionOp : std::uint8_t { Exact, Greater, GreaterEq, Less, LessEq, Tilde, Caret, Wildcard };

/// One comparator; minor and patch are absent when left out or wildcards.
struct VersionComparator {
  VersionOp op = VersionOp::Caret;
  std::optional<std::uint64_t> major;  // absent for "*"
  std::optional<std::uint64_t> minor;
  std::optional<std::uint64_t> patch;
  std::string pre;
  bool operator==(const VersionComparator&) const = default;
};

struct VersionRequirement {
  std::vector<VersionComparator> comparators;
  bool operator==(const VersionRequirement&) const = default;
};

/// A bare version ("1.2") means "^1.2"; a bare version with wildcards
/// ("1.*", "*") is a wildcard comparator.
Result<VersionRequirement> parse_version_requirement(std::string_view text);

}  // namespace cv::core
