/*
 * Turns test documents into rows that can be compared. spec_document builds the text, findings_of
 * runs check_spec_file on it and flattens each diagnostic to code, message and location, and
 * PrintTo lets gtest show those rows when a test fails.
 */
#include "cv-spec/lint/lint_rows_test.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "cv-spec/spec_file.hpp"

namespace cv::spec::lint_rows_test {

// Lets gtest print a row as {code | message | path} in failure messages instead of raw bytes.
void PrintTo(const Finding& finding, std::ostream* os) {
  *os << "{" << finding.code << " | " << finding.message << " | " << finding.path << "}";
}

std::string spec_document(std::string_view kind, std::string_view name, std::string_view spec) {
  std::string text = "apiVersion = \"v1\"\nkind = \"";
  // The owner is fixed as "ops" and [spec] is opened last, so the caller's lines land inside the
  // spec table.
  text.append(kind).append("\"\n[metadata]\nname = \"").append(name).append("\"\nowner = \"ops\"\n[spec]\n");
  return text.append(spec);
}

std::vector<Finding> findings_of(std::string_view path, std::string_view text) {
  auto checked = check_spec_file(path, text);
  // A passing file gives an empty row list, which equals a case's empty want.
  if (checked) return {};
  std::vector<Finding> rows;
  for (const auto& d : checked.error()) {
    // Each row must come from an object finding: a syntax-level error tied to this file and to no
    // source line.
    EXPECT_EQ(d.level, Level::syntax) << d.message;
    EXPECT_EQ(d.severity, Severity::error) << d.message;
    EXPECT_EQ(d.file, std::optional<std::string>(path)) << d.message;
    EXPECT_FALSE(d.line) << d.message;
    // A missing location becomes "" in the row, but a location that is present and empty fails
    // here, so the two cannot be confused.
    EXPECT_NE(d.path, std::optional<std::string>("")) << d.message;
    rows.push_back({d.code, d.message, d.path.value_or("")});
  }
  return rows;
}

}  // namespace cv::spec::lint_rows_test
