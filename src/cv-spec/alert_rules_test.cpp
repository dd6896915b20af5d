/*
 * Checks build_alert_rules byte for byte on a fixed alert source, then how $window and $param
 * placeholders are substituted, how grouping tags and quoting go into the rule, and the size limit
 * and the checker's messages. The PromQL parser behind check_promql and, where installed, promtool
 * must agree on which built rules parse. Placeholder collection, snake case and quoting are
 * checked separately.
 */
#include "cv-spec/alert_rules.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace alert_rules_test {

using cv::spec::AlertRuleSource;
using cv::spec::build_alert_rules;
using cv::spec::check_alert_rule;
using cv::spec::check_promql;

// The applied series that closes every rule built from source() below: template "t", version "v",
// grouped by host and the use tag "check", over the 5m window.
constexpr std::string_view applied_5m =
    "max by (host, check) (max_over_time(corvane_use_applied{template=\"t\",template_version=\"v\"}[5m]))";

// Only the expression or absent series varies; the views are not owned, so callers pass literals
// or strings that outlive the build call.
AlertRuleSource source(std::optional<std::string_view> expr, std::optional<std::string_view> absent = std::nullopt) {
  return AlertRuleSource{.template_name = "t", .template_version = "v", .use_tag = "check", .expr = expr,
                         .absent = absent, .window = "5m"};
}

TEST(AlertRules, WorkedExampleByteForByte) {
  // Expression form: the trimmed condition in parentheses, each $param.maxLoad replaced by the
  // series of max_load (snake case of the name), then joined to the applied series with "* on
  // (host, check) group_left ()".
  EXPECT_EQ(build_alert_rules(source("system_load1 > $param.maxLoad")),
            "(system_load1 > on (host, check) group_left () max by (host, check) "
            "(max_over_time(corvane_use_max_load{template=\"t\",template_version=\"v\"}[5m])))\n"
            "* on (host, check) group_left ()\n"
            "max by (host, check) (max_over_time(corvane_use_applied{template=\"t\",template_version=\"v\"}[5m]))");
  // Absent form: the applied series "unless" the absent series over the window, so the rule
  // matches hosts where the template applies but the series is missing.
  EXPECT_EQ(build_alert_rules(source(std::nullopt, "system_uptime")),
            "max by (host, check) (max_over_time(corvane_use_applied{template=\"t\",template_version=\"v\"}[5m]))\n"
            "unless on (host, check) max_over_time(system_uptime[5m])");
}

TEST(AlertRules, SubstitutionsGroupingAndQuoting) {
  // What one $param.maxLoad becomes: the join clause followed by the max_load series, grouped like
  // the applied series.
  const std::string param =
      "on (host, check) group_left () max by (host, check) "
      "(max_over_time(corvane_use_max_load{template=\"t\",template_version=\"v\"}[5m]))";
  // The expression form built around an already substituted condition.
  const auto wrapped = [&](const std::string& text) {
    return "(" + text + ")\n* on (host, check) group_left ()\n" + std::string(applied_5m);
  };
  // Repeated placeholders are each replaced by the same series; $window goes first.
  EXPECT_EQ(build_alert_rules(source("$param.maxLoad < rate(x[$window]) + $param.maxLoad")),
            wrapped(param + " < rate(x[5m]) + " + param));
  // White space at both ends is trimmed, inside it stays.
  EXPECT_EQ(build_alert_rules(source(" \n\u00a0up  ==\n0\u2003\n")), wrapped("up  ==\n0"));
  // An empty name gives the bare series prefix.
  EXPECT_EQ(build_alert_rules(source("x > $param.-1")),
            wrapped("x > on (host, check) group_left () max by (host, check) "
                    "(max_over_time(corvane_use_{template=\"t\",template_version=\"v\"}[5m]))-1"));
  // The forEach tag joins the grouping even when it repeats the use tag.
  AlertRuleSource twice = source(std::nullopt, "up");
  // The forEach tag is added after the use tag without removing the repeat; the parser still
  // accepts the doubled label list.
  twice.use_tag = "x";
  twice.for_each_tag = "x";
  const auto rule = build_alert_rules(twice);
  ASSERT_TRUE(rule.has_value());
  EXPECT_NE(rule->find("max by (host, x, x) ("), std::string::npos) << *rule;
  EXPECT_NE(rule->find("\nunless on (host, x, x) "), std::string::npos) << *rule;
  EXPECT_EQ(check_promql(*rule), std::nullopt);
  // Template identity is quoted for PromQL: backslash doubled, quote escaped.
  AlertRuleSource named = source(std::nullopt, "up");
  // A name holding a quote and a backslash: a"b\c must come out as a\"b\\c inside the label
  // matcher.
  named.template_name = "a\"b\\c";
  const auto quoted = build_alert_rules(named);
  ASSERT_TRUE(quoted.has_value());
  EXPECT_NE(quoted->find("{template=\"a\\\"b\\\\c\",template_version=\"v\"}"), std::string::npos) << *quoted;
  EXPECT_EQ(check_promql(*quoted), std::nullopt);
}

TEST(AlertRules, PlaceholdersInTheWindowAreNotSearchedAgain) {
  // The window text "$param.a" goes into the condition first, and that placeholder is then
  // replaced by the series of a. The window inside the inserted series and the applied series
  // stays literally "$param.a", because substituted text is not searched again.
  AlertRuleSource s = source("rate(x[$window])");
  s.window = "$param.a";
  const std::string series = "(max_over_time(corvane_use_a{template=\"t\",template_version=\"v\"}[$param.a]))";
  EXPECT_EQ(build_alert_rules(s),
            "(rate(x[on (host, check) group_left () max by (host, check) " + series +
                "]))\n* on (host, check) group_left ()\n"
                "max by (host, check) (max_over_time(corvane_use_applied{template=\"t\",template_version=\"v\"}"
                "[$param.a]))");
}

TEST(AlertRules, RuleTextsOverTheLimitAreNotBuilt) {
  const std::size_t limit = cv::spec::max_alert_rule_bytes;
  const auto base = build_alert_rules(source("a"));
  ASSERT_TRUE(base.has_value());
  // Replacing the one-byte "a" of the base rule by this text gives exactly limit bytes:
  // base.size() - 1 + (1 + limit - base.size()) = limit.
  const std::string exact(1 + limit - base->size(), 'a');
  const auto at_limit = build_alert_rules(source(exact));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), limit);
  EXPECT_EQ(build_alert_rules(source(exact + "a")), std::nullopt);
  // The absent form adds more fixed text around the series than the expression form, so the same
  // text is over the limit there too.
  EXPECT_EQ(build_alert_rules(source(std::nullopt, exact)), std::nullopt);

  // A quarter mebibyte window repeated by each placeholder would need
  // gigabytes; only the finding remains.
  AlertRuleSource huge = source("");
  // 30000 repeats hold 60000 window copies (one per $window, one inside each param series), about
  // 60000 × 262144 ≈ 15.7 GB; the length is computed before any text is built, so this returns
  // nothing quickly.
  const std::string window(262144, '5');
  std::string expr;
  for (int i = 0; i < 30000; ++i) expr += "$param.maxLoad+$window+";
  huge.expr = expr;
  huge.window = window;
  EXPECT_EQ(build_alert_rules(huge), std::nullopt);
  EXPECT_EQ(check_alert_rule("HighLoad", huge), "alert HighLoad: rule text longer than 1048576 bytes");
  // White space that trimming removes does not count.
  AlertRuleSource padded = source("");
  // Each $window becomes one space, so 1,200,000 blank bytes surround "up", more than the limit if
  // counted; trimming happens before the size check.
  padded.window = " ";
  std::string blanks;
  for (int i = 0; i < 600000; ++i) blanks += "$window";
  const std::string padded_expr = blanks + "up" + blanks;
  padded.expr = padded_expr;
  const auto trimmed = build_alert_rules(padded);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_TRUE(trimmed->starts_with("(up)\n")) << trimmed->substr(0, 40);
}

TEST(AlertRules, CheckNamesTheAlertAndTheParserMessage) {
  EXPECT_EQ(check_alert_rule("HighLoad", source("system_load1 > $param.maxLoad")), std::nullopt);
  // A window of "5x" is no PromQL duration, so the built rule fails to parse and the message names
  // the alert.
  AlertRuleSource bad_window = source("up == 0");
  bad_window.window = "5x";
  const auto window_problem = check_alert_rule("Down", bad_window);
  ASSERT_TRUE(window_problem.has_value());
  EXPECT_TRUE(window_problem->starts_with("alert Down: ")) << *window_problem;
  // The absent form appends [5m] to a series that already has a range, which the parser rejects.
  const auto absent_problem = check_alert_rule("Gone", source(std::nullopt, "up{job=\"x\"}[$window]"));
  ASSERT_TRUE(absent_problem.has_value());
  EXPECT_TRUE(absent_problem->starts_with("alert Gone: ")) << *absent_problem;
}

TEST(AlertRules, PlaceholderNamesAndSnakeCase) {
  using V = std::vector<std::string_view>;
  // A name stops at the first character that is not an ASCII letter, digit or underscore: "é" and
  // a trailing "$param." give empty names, and "b.c" gives "b".
  EXPECT_EQ(cv::spec::collect_param_placeholders("$param.a + $param.a_1 * $param.\u00e9 $param.b.c $param."),
            (V{"a", "a_1", "", "b", ""}));
  // The first placeholder has an empty name because the next "$" ends it; the search then
  // continues at the second "$param.".
  EXPECT_EQ(cv::spec::collect_param_placeholders("$param.$param.x"), (V{"", "x"}));
  EXPECT_EQ(cv::spec::to_snake_case("maxLoad"), "max_load");
  EXPECT_EQ(cv::spec::to_snake_case("CPU"), "c_p_u");
  EXPECT_EQ(cv::spec::to_snake_case("Threshold"), "threshold");
  EXPECT_EQ(cv::spec::to_snake_case("max_load"), "max_load");
  EXPECT_EQ(cv::spec::to_snake_case("\u00c9tatOk"), "\u00c9tat_ok");
  EXPECT_EQ(cv::spec::to_snake_case(""), "");
  // Only backslash and double quote are escaped; the newline stays a raw byte inside the quotes.
  EXPECT_EQ(cv::spec::quote_promql_string("a\\\"b\n"), "\"a\\\\\\\"b\n\"");
}

// The rule checker of the server's own tool agrees where it is installed.
TEST(AlertRules, PromtoolAgreesOnBuiltRules) {
  // Runs only where promtool is found on the PATH; elsewhere the test is skipped instead of
  // failing.
  if (std::system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool not installed";
  cv::testing::TempDir dir;
  // Each rule line goes, indented six spaces, into a YAML block scalar under one alert, so
  // multi-line rules reach promtool unchanged.
  const auto promtool_accepts = [&](const std::string& rule) {
    std::string yaml = "groups:\n- name: g\n  rules:\n  - alert: A\n    expr: |\n";
    std::size_t from = 0;
    // Looping while from <= size also writes the last line when it has no trailing newline; from
    // then becomes size + 1 and the loop ends.
    while (from <= rule.size()) {
      const auto end = std::min(rule.find('\n', from), rule.size());
      yaml += "      " + rule.substr(from, end - from) + "\n";
      from = end + 1;
    }
    const auto file = dir.write("rules.yml", yaml);
    const std::string command = "promtool check rules '" + file.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  };
  // Both built forms must be accepted by promtool and by check_promql.
  for (const auto& s : {source("system_load1 > $param.maxLoad"), source(std::nullopt, "system_uptime")}) {
    const auto rule = build_alert_rules(s);
    ASSERT_TRUE(rule.has_value());
    EXPECT_TRUE(promtool_accepts(*rule)) << *rule;
    EXPECT_EQ(check_promql(*rule), std::nullopt);
  }
  AlertRuleSource bad_window = source("up == 0");
  bad_window.window = "5x";
  // Both rules from the bad-window case and the range-of-range case must be rejected by both
  // checkers.
  for (const auto& s : {bad_window, source(std::nullopt, "up[$window]")}) {
    const auto rule = build_alert_rules(s);
    ASSERT_TRUE(rule.has_value());
    EXPECT_FALSE(promtool_accepts(*rule)) << *rule;
    EXPECT_TRUE(check_promql(*rule).has_value()) << *rule;
  }
}

}  // namespace alert_rules_test
