/*
 * Builds single lint findings from a file, code, message and optional location, sorts finding
 * lists by message, and formats instance locations.
 */
#include "cv-spec/lint/finding.hpp"

#include <algorithm>

#include "cv-core/text.hpp"

namespace cv::spec {

Diagnostic lint_finding(std::string_view file, std::string code, std::string message,
                        std::optional<std::string> location) {
  // file_diagnostic supplies the base; the location then replaces its path.
  Diagnostic d = file_diagnostic(std::move(code), std::move(message), std::string(file));
  d.path = std::move(location);
  return d;
}

// A stable sort, so findings with equal messages keep the order the checks made them in.
void sort_findings(std::vector<Diagnostic>& findings) {
  // std::string compares as unsigned bytes, so a prefix sorts first.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.message < b.message; });
}

// The key is quoted because it holds dots that would otherwise read as nested fields.
std::string instance_location(std::string_view key) { return "spec.instances." + core::quote_text(key); }

}  // namespace cv::spec
