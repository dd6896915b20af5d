/*
 * Picks items out of server answers by comparing string members with wanted texts. Every test goes
 * through member, so a missing member, a non-string member or an item that is not an object never
 * matches. The functions that return pointers point into the caller's Json, which must outlive the
 * result. The functions taking vectors filter their own copies in place with erase_if, which keeps
 * order.
 */
#include "cv-commands/output/answer_items.hpp"

#include "cv-commands/output/cells.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

using core::Json;

namespace {

// The comparison is byte for byte, so "Vector" does not equal "vector".
bool string_member_is(const Json& item, std::string_view key, std::string_view wanted) {
  const Json& v = member(item, key);
  return v.is_string() && v.get_ref<const std::string&>() == wanted;
}

}  // namespace

std::vector<const Json*> filter_json_by_kind(const Json& items, std::string_view kind) {
  std::vector<const Json*> out;
  if (!items.is_array()) return out;
  for (const auto& item : items)
    if (string_member_is(item, "kind", kind)) out.push_back(&item);
  return out;
}

std::vector<Json> agent_kinds_from_json(std::vector<Json> items, std::optional<core::AgentKind> kind) {
  // Without a kind the items come back unchanged.
  if (!kind) return items;
  const std::string_view name = core::agent_kind_text(*kind);
  std::erase_if(items, [&](const Json& item) { return !string_member_is(item, "kind", name); });
  return items;
}

std::vector<Json> collect_result_items(std::vector<Json> items) {
  // Only items whose result is exactly the text "passed" are dropped. Items lacking a string
  // result, including non-objects, are kept.
  std::erase_if(items, [](const Json& item) { return string_member_is(item, "result", "passed"); });
  return items;
}

bool match_action_id(const Json& item, std::string_view wanted) { return string_member_is(item, "action_id", wanted); }

bool member_matches(const Json& item, std::string_view argument) {
  // The keys are tried in this order and the first match wins. A non-string value is skipped and
  // the next key is checked. Only ASCII letters fold.
  for (std::string_view key : {"subject", "email", "display_name"}) {
    const Json& v = member(item, key);
    if (v.is_string() && core::equals_ignoring_ascii_case(v.get_ref<const std::string&>(), argument)) return true;
  }
  return false;
}

std::vector<const Json*> collect_filtered_refs(const Json& answer, std::string_view argument) {
  std::vector<const Json*> out;
  // A missing or non-array "items" gives an empty result.
  const Json& items = member(answer, "items");
  if (!items.is_array()) return out;
  for (const auto& item : items)
    if (member_matches(item, argument)) out.push_back(&item);
  return out;
}

// std::set orders by bytes and drops repeats, so "Vector" sorts before "telegraf" and "vector".
std::set<std::string> sort_texts_dedup(const Json& items) {
  std::set<std::string> out;
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    const Json& kind = member(item, "kind");
    if (kind.is_string()) out.insert(kind.get<std::string>());
  }
  return out;
}

std::optional<std::string> bundle_version_of_kind(const Json& item, core::AgentKind kind) {
  if (!string_member_is(item, "agent_kind", core::agent_kind_text(kind))) return std::nullopt;
  const Json& v = member(item, "version");
  // A numeric version, such as 38, gives nothing rather than a converted text.
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

}  // namespace cv::commands
