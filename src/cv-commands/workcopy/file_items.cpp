/*
 * Turns path-keyed maps into JSON object items, one per entry. Because std::map iterates in key
 * order, every result is in path order.
 */
#include "cv-commands/workcopy/file_items.hpp"

namespace cv::commands {

using core::Json;

std::vector<Json> file_content_items(const std::map<std::string, std::optional<std::string>>& files) {
  std::vector<Json> out;
  for (const auto& [path, text] : files)
    out.push_back(Json{{"path", path}, {"content", text ? Json(*text) : Json(nullptr)}});
  return out;
}

std::vector<Json> file_change_items(const std::map<std::string, std::string>& changes) {
  std::vector<Json> out;
  for (const auto& [path, change] : changes) out.push_back(Json{{"path", path}, {"change", change}});
  return out;
}

std::vector<Json> file_diff_items(
    const std::map<std::string, std::pair<std::string, std::optional<std::string>>>& changes,
    const std::map<std::string, std::string>& base, const FileDiffMaker& unified_diff) {
  std::vector<Json> out;
  for (const auto& [path, change] : changes) {
    auto old_text = base.find(path);
    // A path missing from the base gives an empty old text, so an added file is diffed against
    // nothing.
    std::string_view before = old_text == base.end() ? std::string_view() : std::string_view(old_text->second);
    // A deleted file has no working text and is diffed against an empty new text.
    std::string_view after = change.second ? std::string_view(*change.second) : std::string_view();
    // change.first is the kind name passed straight through; only the diff maker decides the
    // unified text.
    out.push_back(Json{{"path", path}, {"change", change.first}, {"unified", unified_diff(path, before, after)}});
  }
  return out;
}

}  // namespace cv::commands
