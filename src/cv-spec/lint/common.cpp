/*
 * Checks the metadata every spec document shares and adds one finding for each broken rule,
 * without stopping at the first. The rules are: the name must be valid for the kind, the owner
 * must be a team slug, the file must sit under the kind's directory, and each label key and value
 * must be well formed.
 */
#include <fmt/format.h>

#include "cv-core/kinds.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

void lint_common(Findings& findings, const SpecDocument& document) {
  const Metadata& metadata = document.metadata;
  const std::string_view kind = core::spec_kind_text(document.kind);
  if (!core::is_valid_name(document.kind, metadata.name))
    findings.add("spec.invalid_name", fmt::format("invalid {} name {}", kind, core::quote_text(metadata.name)),
                 "metadata.name");
  if (!is_team_slug(metadata.owner))
    findings.add("spec.invalid_owner", fmt::format("owner {} is not a team slug", core::quote_text(metadata.owner)),
                 "metadata.owner");
  const std::string_view directory = core::spec_kind_directory(document.kind);
  // A plain prefix test on the file path exactly as the check was given it.
  if (!findings.file().starts_with(directory))
    findings.add("spec.wrong_directory", fmt::format("a {} must live under {}", kind, directory));
  // One finding per bad label; all are located at metadata.labels rather than at the key.
  for (const auto& [key, value] : metadata.labels)
    if (!core::check_label_key(key) || !is_valid_label_value(value))
      findings.add("spec.invalid_label", fmt::format("invalid label {}", core::quote_text(key)), "metadata.labels");
}

}  // namespace cv::spec
