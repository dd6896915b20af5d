// Picking items out of server answers (order kept): by kind, by result, by
// member, and the texts they hold.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-core/kinds.hpp"

namespace cv::commands {

/// Items whose "kind" is the text, byte for byte.
std::vector<const core::Json*> filter_json_by_kind(const core::Json& items, std::string_view kind);
/// Without a kind: every item; else the items whose "kind" is the kind's name.
std::vector<core::Json> agent_kinds_from_json(std::vector<core::Json> items, std::optional<core::AgentKind> kind);
/// Items whose "result" is not the text "passed".
std::vector<core::Json> collect_result_items(std::vector<core::Json> items);
bool match_action_id(const core::Json& item, std::string_view wanted);
/// "subject", "email" or "display_name" equal to the argument with ASCII
/// letters compared without case.
bool member_matches(const core::Json& item, std::string_view argument);
std::vector<const core::Json*> collect_filtered_refs(const core::Json& answer, std::string_view argument);
/// The "kind" texts of the items, sorted by bytes, each once.
std::set<std::string> sort_texts_dedup(const core::Json& items);
/// The item's "version" when its "agent_kind" is the kind's name.
std::optional<std::string> bundle_version_of_kind(const core::Json& item, core::AgentKind kind);

}  // namespace cv::commands
