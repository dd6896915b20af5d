// Test helper of the object-check tests: a spec file's findings through
// check_spec_file, as (code, message, location) rows.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cv::spec::lint_rows_test {

struct Finding {
  std::string code;
  std::string message;
  std::string path;  // "" when the finding has no location
  bool operator==(const Finding&) const = default;
};

void PrintTo(const Finding& finding, std::ostream* os);

/// A spec table's text and the findings its document should give.
struct Case {
  std::string spec;
  std::vector<Finding> want;
};

/// The text of a document of the kind and name, owned by "ops", whose
/// [spec] table holds the lines of `spec`.
std::string spec_document(std::string_view kind, std::string_view name, std::string_view spec);

/// The findings of the file in the order check_spec_file returns them, none
/// when it passes. Fails the current test when a finding is not a syntax
/// error about exactly `path`, or carries a line or an empty location.
std::vector<Finding> findings_of(std::string_view path, std::string_view text);

}  // namespace cv::spec::lint_rows_test
