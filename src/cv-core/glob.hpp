// Glob patterns of selectors and spec values. Patterns are only checked and
// kept; the control plane does the matching.
#pragma once

#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

#include "cv-core/error.hpp"

namespace cv::core {

struct GlobRange {
  char32_t low = 0;
  char32_t high = 0;
  bool operator==(const GlobRange&) const = default;
};

enum class GlobTokenKind : std::uint8_t { Literal, AnyChar, AnyRun, Class };

/// One token: a Literal carries its character; a Class its ranges, in the
/// order written, and whether it is negated ("[!...]").
struct GlobToken {
  GlobTokenKind kind = GlobTokenKind::Literal;
  char32_t c = 0;
  std::vector<GlobRange> ranges;
  bool negated = false;
  bool operator==(const GlobToken&) const = default;

  static GlobToken literal(char32_t c) { return {GlobTokenKind::Literal, c, {}, false}; }
  static GlobToken any_char() { return {GlobTokenKind::AnyChar, 0, {}, false}; }
  static GlobToken any_run() { return {GlobTokenKind::AnyRun, 0, {}, false}; }
};

struct CompiledGlob {
  std::string pattern;  // exactly as written
  std::vector<GlobToken> tokens;
  bool operator==(const CompiledGlob&) const = default;
};

/// Reads a pattern: "*" (runs of them fold into one), "?", "\x" (x taken
/// literally), classes "[...]" / "[!...]" with ranges. Messages:
/// "unterminated [", "trailing backslash", "reversed range {}-{}".
Result<CompiledGlob> compile_glob(std::string_view pattern);

}  // namespace cv::core
