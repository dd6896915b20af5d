// Cells that combine several fields: the agents table, the stages of a
// rollout with their guardrails, label changes of a push, change-set labels,
// and the field block of one agent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/output/table.hpp"

namespace cv::commands {

/// HOST, KIND, VERSION, HEALTH, SYNC, DESIRED, APPLIED, FLAGS.
Row agent_row(const Json& agent);
std::vector<Row> collect_agent_rows(const Json& agents);
/// The agents table text (header line alone for anything but an array).
std::string print_host_agent_rows(const Json& agents);
/// The field block of one agent record (up to 19 lines).
std::string print_host_detail(const Json& agent);

/// #, STAGE, STATE, APPLIED, BAKE, GUARDRAILS.
Row rollout_stage_row(const Json& stage);
std::vector<Row> rollout_stage_rows(const Json& stages);
/// "{name} {value:.2}/{threshold} {ok|BREACHED|?}".
std::string guardrail_text(const Json& guardrail);

/// "{key}: {before} → {after}", a side that is no string shown as "–".
std::string label_change_text(std::string_view key, const Json& change);
std::vector<std::string> label_change_texts(const Json& labels);

/// "CS-" and the compact JSON text of each element.
std::vector<std::string> change_set_labels(const Json& elements);

}  // namespace cv::commands
