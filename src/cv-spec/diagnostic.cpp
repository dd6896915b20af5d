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

}  // namespace cv::spec
