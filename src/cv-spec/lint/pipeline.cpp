// Pipeline and attachment checks: published input names, the instance key
// each is fed from, URLs and user names; the attachment's input and
// measurements.
#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/url.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

using core::quote_text;

namespace {

// "sources.prometheus_remote_write" with an optional third piece of any form.
bool is_remote_write_source(std::string_view source) {
  // Split on every '.', so the piece count alone decides between a two-part and a three-part key.
  const auto pieces = core::collect_split(source, '.');
  // "sources.prometheus_remote_write.main" has three pieces and passes, "sources" alone has one
  // and "...a.b" has four, so both fail. The tests expect a trailing '.' to pass, since the third
  // piece is not examined.
  return (pieces.size() == 2 || pieces.size() == 3) && pieces[0] == "sources" && pieces[1] == "prometheus_remote_write";
}

}  // namespace

void lint_pipeline(Findings& findings, const Pipeline& pipeline) {
  // With no inputs this single finding is all, because the loop below has nothing to visit.
  if (pipeline.inputs.empty())
    findings.add("pipeline.inputs", "a pipeline publishes at least one input", "spec.inputs");
  // All four checks run for every input, so one bad input can give up to four findings, each at
  // its own sub-location.
  for (const auto& [name, input] : pipeline.inputs) {
    const auto at = fmt::format("spec.inputs.{}", name);
    if (!is_lower_word(name, true)) {
      findings.add("pipeline.input_name", fmt::format("input name {} must match [a-z0-9_-]+", quote_text(name)), at);
    }
    if (!is_remote_write_source(input.source)) {
      findings.add("pipeline.source",
                   fmt::format("source {} is not a sources.prometheus_remote_write[.<name>] instance key",
                               quote_text(input.source)),
                   at + ".source");
    }
    // Only the scheme prefix is checked, and case-sensitively.
    if (!input.url.starts_with("http://") && !input.url.starts_with("https://")) {
      findings.add("pipeline.url", fmt::format("url {} is not an HTTP(S) URL", quote_text(core::shown_url(input.url))), at + ".url");
    }
    if (input.username.empty()) findings.add("pipeline.username", "username is empty", at + ".username");
  }
}

void lint_attachment(Findings& findings, const Attachment& attachment) {
  // One finding whether the pipeline, the input or both are empty.
  if (attachment.pipeline.empty() || attachment.input.empty()) {
    findings.add("attachment.input", "an attachment names a pipeline and its input", "spec.input");
  }
  const auto& measurements = attachment.measurements;
  // Any number of empty entries gives one finding; an empty list passes.
  if (std::any_of(measurements.begin(), measurements.end(), [](const std::string& m) { return m.empty(); })) {
    findings.add("attachment.measurements", "measurements are non-empty names or patterns", "spec.measurements");
  }
}

}  // namespace cv::spec
