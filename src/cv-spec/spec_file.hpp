// Spec files: which relative paths may hold one, and the one check every
// spec file the program reads, writes or sends goes through.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cv-spec/diagnostic.hpp"
#include "cv-spec/document.hpp"

namespace cv::spec {

/// The path rule of spec files: 5 to 1024 bytes of valid UTF-8, ending in
/// ".toml", not starting with "/", every "/"-separated segment non-empty and
/// not starting with ".", and no backslash and no control character
/// (U+0000 to U+001F, U+007F to U+009F, judged on code points).
bool is_valid_spec_path(std::string_view path);

/// A spec file that passed the check: its path as given, its document and
/// its canonical TOML text.
struct SpecFile {
  std::string path;
  SpecDocument document;
  std::string canonical;
};

/// The findings that explain why a file is not acceptable; never empty.
using SpecFindings = std::vector<Diagnostic>;

/// Path rule, read limits and TOML parse, document read, object lint, and
/// the canonical text; the first three stop the check with one finding each
/// ("spec.invalid_path", "spec.syntax", "spec.schema"), the lint's findings
/// come sorted by message, and a canonical text that would pass the spec
/// file limit is the one finding "spec.canonical_too_large". `path` is
/// relative to the root of the spec tree.
std::expected<SpecFile, SpecFindings> check_spec_file(std::string_view path, std::string_view text);

/// The canonical text of a file that passes check_spec_file, else the same
/// findings.
std::expected<std::string, SpecFindings> canonicalize_spec_file(std::string_view path, std::string_view text);

}  // namespace cv::spec
