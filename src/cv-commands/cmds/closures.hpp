// Small helpers that several command bodies share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv-core/json_text.hpp"
#include "cv-core/selector.hpp"

namespace cv::commands {

/// The environment text of a Telegraf enrollment: `env` when the answer
/// carried one as a string, else the token and instance-id lines built from
/// the answer's "token" and "instance_id" (empty when not strings).
std::string telegraf_env_text(const std::optional<std::string>& env, const core::Json& answer);
/// The owner, or "unowned".
std::string owner_or_unowned(const std::optional<std::string>& owner);
/// Upper case with the full Unicode mapping; absent stays absent.
std::optional<std::string> optional_text_to_upper(const std::optional<std::string>& text);
/// {matchLabels, matchExpressions}; absent stays absent.
std::optional<core::Json> optional_selector_to_json(const std::optional<core::Selector>& selector);
/// False for an absent array; true when every element's "result" is "passed".
bool all_results_passed(const std::optional<core::Json>& results);
/// The bytes as text when they are valid UTF-8.
std::optional<std::string> optional_utf8_text(const std::optional<std::string_view>& bytes);
/// Exactly "csv" in any ASCII case.
bool is_csv_extension(const std::optional<std::string>& extension);
/// The bytes copied into a text; absent stays absent.
std::optional<std::string> optional_bytes_to_owned(const std::optional<std::string_view>& bytes);

}  // namespace cv::commands
