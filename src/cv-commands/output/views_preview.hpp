// Result views of impact and explain, and the impact report that the
// change-set view reuses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-commands/output/cells.hpp"

namespace cv::commands {

/// impact: the report, by the --by keys (possibly none).
core::Status render_impact(CommandContext& ctx, const Json& answer, const std::vector<std::string>& by);
/// The text of the impact report.
std::string render_preview_impact(const Json& answer, const std::vector<std::string>& by);
/// explain: the provenance lines of the answer's "entries".
core::Status render_explain(CommandContext& ctx, const Json& answer);

/// Per grouping key, the cell text of the group's "key" member of that name.
std::vector<std::string> group_key_cells(const Json& group, const std::vector<std::string>& keys);

}  // namespace cv::commands
