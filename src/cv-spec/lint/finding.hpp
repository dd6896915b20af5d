// The findings of the spec-file check and the object checks: every one is
// a syntax-level error about one file, with the location of the offending
// value when a check names one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-spec/diagnostic.hpp"

namespace cv::spec {

/// The one way a local check builds a finding: level syntax, severity
/// error, `file` the spec file's path exactly as the check was given it,
/// `path` the location inside the document (absent when there is none,
/// never empty), no line.
Diagnostic lint_finding(std::string_view file, std::string code, std::string message,
                        std::optional<std::string> location = std::nullopt);

/// The list the object checks append to, with the file they judge.
class Findings {
 public:
  Findings(std::string_view file, std::vector<Diagnostic>& items) : file_(file), items_(items) {}

  void add(std::string code, std::string message, std::optional<std::string> location = std::nullopt) {
    items_.push_back(lint_finding(file_, std::move(code), std::move(message), std::move(location)));
  }
  std::string_view file() const { return file_; }
  std::vector<Diagnostic>& items() { return items_; }

 private:
  std::string_view file_;
  std::vector<Diagnostic>& items_;
};

/// Ascending by message bytes; findings with equal messages keep the order
/// in which the checks made them.
void sort_findings(std::vector<Diagnostic>& findings);

/// "spec.instances.{}" with the instance key quoted (keys hold dots).
std::string instance_location(std::string_view key);

}  // namespace cv::spec
