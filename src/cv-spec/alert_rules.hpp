// Alert rules of templates: the one PromQL expression each alert becomes,
// the parameter placeholders in an alert expression and the PromQL check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::spec {

/// Rule texts above this many bytes are not built.
inline constexpr std::size_t max_alert_rule_bytes = 1048576;

/// What the rule of one alert is built from: the template's identity and
/// grouping tags, and the alert's expression (or absent series) and window.
struct AlertRuleSource {
  std::string_view template_name;
  std::string_view template_version;
  std::optional<std::string_view> use_tag;
  /// The forEach tag of the first instance, in key order, whose forEach has one.
  std::optional<std::string_view> for_each_tag;
  std::optional<std::string_view> expr;
  std::optional<std::string_view> absent;
  std::string_view window;
};

/// The rule expression of one alert: its condition joined with the series
/// marking the template applied, on host, the use tag and the forEach tag;
/// "$window" stands for the window and "$param.NAME" for the series of
/// that alert parameter. Built only when at most max_alert_rule_bytes long
/// (the length is computed first); nothing otherwise.
std::optional<std::string> build_alert_rules(const AlertRuleSource& source);

/// The names after each "$param." in order of appearance (possibly empty,
/// duplicates kept); views into the text.
std::vector<std::string_view> collect_param_placeholders(std::string_view text);

/// Nothing when the text is one PromQL expression; else the parser's message.
std::optional<std::string> check_promql(std::string_view text);

/// Double quotes around the text, backslashes doubled, double quotes escaped.
std::string quote_promql_string(std::string_view text);

/// ASCII capitals become "_" and the small letter ("maxLoad" gives
/// "max_load"); a capital first character only becomes small.
std::string to_snake_case(std::string_view text);

/// The template check's verdict on the rule of one alert built with the
/// template name "t" and version "v": nothing when it parses, else the
/// message "alert NAME: ..." with the parser's text, or the size limit.
std::optional<std::string> check_alert_rule(std::string_view alert_name, AlertRuleSource source);

}  // namespace cv::spec
