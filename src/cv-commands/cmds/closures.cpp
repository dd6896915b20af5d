/*
 * Shared helpers turn optional command inputs into the text, JSON or flags a command body needs.
 * An absent input either stays absent or becomes a fixed fallback value. The helpers do not depend
 * on each other, except that optional_utf8_text copies its bytes through optional_bytes_to_owned,
 * which the header declares ahead of its definition here.
 */
#include "cv-commands/cmds/closures.hpp"

#include <fmt/format.h>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

std::string telegraf_env_text(const std::optional<std::string>& env, const core::Json& answer) {
  if (env) return *env;
  // A member that is missing or not a string becomes an empty value, but both lines are still
  // emitted; for example, {"token":5} gives an empty token line and an empty instance-id line.
  return fmt::format("TELEGRAF_CONTROLLER_TOKEN={}\nCORVANE_INSTANCE_ID={}\n", core::text_member(answer, "token").value_or(""),
                     core::text_member(answer, "instance_id").value_or(""));
}

std::string owner_or_unowned(const std::optional<std::string>& owner) { return owner ? *owner : "unowned"; }

std::optional<std::string> optional_text_to_upper(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return core::utf8_to_upper(*text);
}

std::optional<core::Json> optional_selector_to_json(const std::optional<core::Selector>& selector) {
  if (!selector) return std::nullopt;
  return core::selector_to_json(*selector);
}

bool all_results_passed(const std::optional<core::Json>& results) {
  if (!results) return false;
  if (!results->is_array()) return false;
  // An empty array has no element that can fail, so it counts as passed.
  for (const auto& item : *results) {
    if (!item.is_object()) return false;
    auto it = item.find("result");
    // Any element that is not an object, or whose result is missing, non-string or any other word,
    // fails the whole array at once.
    if (it == item.end() || !it->is_string() || it->get<std::string>() != "passed") return false;
  }
  return true;
}

std::optional<std::string> optional_utf8_text(const std::optional<std::string_view>& bytes) {
  std::optional<std::string> text = optional_bytes_to_owned(bytes);
  // Lossy decoding changes the text only when it holds invalid UTF-8, so any difference rejects
  // the whole value instead of returning a repaired copy.
  if (text && core::utf8_lossy(*text) != *text) return std::nullopt;
  return text;
}

bool is_csv_extension(const std::optional<std::string>& extension) {
  return extension && core::equals_ignoring_ascii_case(*extension, "csv");
}

std::optional<std::string> optional_bytes_to_owned(const std::optional<std::string_view>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(*bytes);
}

}  // namespace cv::commands
