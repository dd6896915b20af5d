/*
 * Accepts or rejects one spec file in a fixed order: path rule, parse into a value tree, document
 * read, lint, then canonical rendering. The first three stages stop with a single finding. The
 * lint may return several findings, sorted before return. A file that passes is returned with its
 * canonical TOML text, built from the same parse so that source comments are carried over.
 */
#include "cv-spec/spec_file.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/canonical.hpp"
#include "cv-spec/canonical_comments.hpp"
#include "cv-spec/lint/finding.hpp"
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

// A canonical text is itself a spec file.
static_assert(max_canonical_text_bytes == max_spec_file_bytes);

// Worked case: ".toml" passes the length and suffix tests, but its only segment starts with '.',
// so it is refused. "a/b.toml" passes.
bool is_valid_spec_path(std::string_view path) {
  if (path.size() < 5 || path.size() > 1024 || !path.ends_with(".toml") || path.front() == '/') return false;
  // Empty segments catch "a//b.toml" and a trailing "/". A leading '.' rules out "." and ".."
  // segments and hidden names.
  for (std::string_view segment : core::collect_split(path, '/'))
    if (segment.empty() || segment.front() == '.') return false;
  if (path.find('\\') != std::string_view::npos) return false;
  // Checked last, on the whole path, so a tab anywhere fails here.
  return core::is_valid_utf8(path) && !core::has_control_code_point(path);
}

// Checks the path before touching the text, so even unparsable text yields only
// "spec.invalid_path" when the path is bad.
std::expected<SpecFile, SpecFindings> check_spec_file(std::string_view path, std::string_view text) {
  // Wraps a single finding located at the path, for the stages that stop the check.
  auto one = [&](std::string code, std::string message) {
    return std::unexpected(SpecFindings{lint_finding(path, std::move(code), std::move(message))});
  };
  // When the path fails, no parse is attempted.
  if (!is_valid_spec_path(path)) return one("spec.invalid_path", "invalid spec path " + core::quote_text(path));
  // One parse serves the value tree and the comments of the canonical text.
  auto parsed = parse_spec_text(text);
  // A failed parse and a failed conversion to a value tree both end as one SpecTextError. The
  // tests show the file size limit is also reported this way, as "spec.syntax" with no line.
  std::expected<SpecValue, SpecTextError> value =
      parsed ? spec_value_of(*parsed) : std::unexpected(std::move(parsed).error());
  if (!value) {
    auto failed = one("spec.syntax", std::move(value.error().message));
    // Copies the parser's line onto the single finding. The other stages leave line empty.
    failed.error().front().line = value.error().line;
    return failed;
  }
  // A schema error stops the check before the lint, so path-dependent lint findings such as the
  // wrong directory are not produced.
  auto document = read_spec_document(*value);
  if (!document) return one("spec.schema", document.error().full());
  SpecFindings findings = lint_spec_object(path, *document);
  if (!findings.empty()) {
    // Findings are sorted only when there are any. The tests show a stable order by message bytes,
    // so equal messages keep the lint's order.
    sort_findings(findings);
    return std::unexpected(std::move(findings));
  }
  // Renders from the read document rather than the source text, reattaching the comments collected
  // from the same parse.
  std::optional<std::string> canonical =
      write_canonical_toml(spec_to_json(*document), document->kind, collect_source_comments(*parsed));
  // An empty result means the canonical form would exceed the same byte limit that applies to
  // input files.
  if (!canonical)
    return one("spec.canonical_too_large",
               fmt::format("the canonical form of this file would be longer than {} bytes, the limit of a spec file",
                           max_canonical_text_bytes));
  return SpecFile{std::string(path), std::move(*document), std::move(*canonical)};
}

// Returns exactly the findings check_spec_file gives, so the two functions agree on every input.
std::expected<std::string, SpecFindings> canonicalize_spec_file(std::string_view path, std::string_view text) {
  auto file = check_spec_file(path, text);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::move(file->canonical);
}

}  // namespace cv::spec
