/*
 * Gives the text names of levels and severities and collects finding messages; a value outside the
 * enumerators falls back to "syntax" or "error".
 */
#include "cv-spec/diagnostic.hpp"

namespace cv::spec {

const char* level_text(Level level) {
  switch (level) {
    case Level::syntax: return "syntax";
    case Level::spec: return "spec";
    case Level::schema: return "schema";
    case Level::sandbox: return "sandbox";
  }
  return "syntax";
}

const char* severity_text(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
  }
  return "error";
}

// Copies each message, keeping the findings' order.
std::vector<std::string> diagnostic_messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  out.reserve(diagnostics.size());
  for (const auto& d : diagnostics) out.push_back(d.message);
  return out;
}

}  // namespace cv::spec
