/*
 * Tests check_expression against an upstream case table and a corpus of real alert expressions,
 * both read as JSON, and against hand-written inputs, exact messages and deeply nested input.
 * Disagreements with the data are listed, each with a reason, in conformance_skips.json beside the
 * test. Each list is checked both ways: a listed input must still be in the data and still be
 * refused, or the test fails. Alerts are also checked after build_alert_rules wraps them in a
 * rule.
 */
#include "cv-spec/promql/parser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cv-core/base64.hpp"
#include "cv-spec/alert_rules.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace parser_test {

using cv::spec::promql::check_expression;

// Reads the whole file as bytes; a file that fails to open gives empty text.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The reviewed list of table inputs our verdict differs on, by input, with
// the reason; read from the file beside this test.
std::map<std::string, std::string> skips(std::string_view list) {
  std::map<std::string, std::string> out;
  const auto file = cv::testing::json_value(
      slurp(cv::testing::source_dir() / "src" / "cv-spec" / "promql" / "conformance_skips.json"));
  for (const auto& e : file.at(std::string(list))) {
    // Every listed input must carry a non-empty reason.
    EXPECT_FALSE(e.at("reason").get<std::string>().empty());
    out.emplace(e.at("input").get<std::string>(), e.at("reason").get<std::string>());
  }
  return out;
}

TEST(PromqlConformance, EveryCaseOfTheTableGetsItsVerdict) {
  const auto cases = cv::testing::json_value(slurp(cv::testing::upstream_data("promql/cases.json")));
  auto skipped = skips("cases");
  int accepted = 0, rejected = 0;
  for (const auto& c : cases) {
    // Cases given as input_base64 are decoded before checking.
    const std::string input = c.contains("input")
                                  ? c.at("input").get<std::string>()
                                  : cv::core::base64_decode(c.at("input_base64").get<std::string>()).value();
    const auto verdict = check_expression(input);
    if (verdict) {
      // A refusal must carry a message; an empty string would be an error that says nothing.
      EXPECT_FALSE(verdict->empty()) << input;
    }
    const auto skip = skipped.find(input);
    // A skipped input must be one the table accepts and the parser refuses; once the parser
    // accepts it, the stale skip is reported. Each match is erased, so the leftovers flagged below
    // are inputs missing from the table.
    if (skip != skipped.end()) {
      EXPECT_FALSE(c.at("fail").get<bool>()) << "a failing case needs no skip: " << input;
      EXPECT_TRUE(verdict.has_value()) << "skip no longer needed: " << input;
      skipped.erase(skip);
      continue;
    }
    // Cases marked "needs" use features outside the stable language.
    const bool accept = !c.at("fail").get<bool>() && !c.contains("needs");
    if (accept) {
      EXPECT_FALSE(verdict.has_value()) << input << ": " << verdict.value_or("");
      ++accepted;
    } else {
      EXPECT_TRUE(verdict.has_value()) << input << " was accepted";
      ++rejected;
    }
  }
  for (const auto& [input, reason] : skipped) ADD_FAILURE() << "skip list names an input not in the table: " << input;
  // Guards against a table that loads empty or almost wholly one-sided.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(rejected, 100);
}

// Each alert must pass or fail both alone and inside the rule built from fixed template fields,
// agreeing with the invalid list.
TEST(PromqlConformance, RealAlertsParseAloneAndInsideTheirRule) {
  const auto alerts = cv::testing::json_value(slurp(cv::testing::upstream_data("promql/real-alerts.json")));
  auto invalid = skips("real_alerts_invalid");
  for (const auto& a : alerts) {
    const std::string expr = a.get<std::string>();
    const auto alone = check_expression(expr);
    cv::spec::AlertRuleSource source{.template_name = "t", .template_version = "v", .use_tag = "check",
                                     .for_each_tag = "instance", .expr = expr, .window = "5m"};
    const auto rule = cv::spec::build_alert_rules(source);
    ASSERT_TRUE(rule.has_value());
    const auto built = check_expression(*rule);
    if (const auto it = invalid.find(expr); it != invalid.end()) {
      EXPECT_TRUE(alone.has_value()) << "listed as invalid but accepted: " << expr;
      EXPECT_TRUE(built.has_value()) << expr;
      invalid.erase(it);
      continue;
    }
    EXPECT_FALSE(alone.has_value()) << expr << ": " << alone.value_or("");
    EXPECT_FALSE(built.has_value()) << *rule << ": " << built.value_or("");
  }
  for (const auto& [input, reason] : invalid) ADD_FAILURE() << "invalid list names an alert not in the corpus: " << input;
}

struct Case {
  std::string_view input;
  bool accept;
};

// Forms the table does not cover: matching modifiers, line feeds, regexes,
// keywords standing for names, function arity and the stable language's edges.
TEST(PromqlParser, VerdictsOnFormsBeyondTheTable) {
  // Each entry pairs an input with whether it must be accepted; refusals must also carry a
  // message.
  const Case cases[] = {
      {"foo * on (a) group_left () bar", true},
      {"foo * on (a) group_right bar", true},
      {"foo * on (a, a) bar", true},
      {"foo * ignoring (a) group_left (a) bar", true},
      {"foo * on (a) group_left (a) bar", false},
      {"foo == on () 10", true},
      {"foo\n*\non (a)\ngroup_left\nbar\n", true},
      {"foo # a comment\n+ bar", true},
      {"foo{a=~\"(\"}", false},
      {"foo{a=~\"a{2,1}\"}", false},
      {"foo{a!~\"[z-a]\"}", false},
      {"{a=~\"a|\"}", false},
      {"{a=~\"a+\"}", true},
      {"{a!~\"a\"}", false},
      {"{a!~\".*\"}", true},
      {"{a!=\"\"}", true},
      {"{__name__=~\"up|down\"}", true},
      {"{\"a\", __name__=\"b\"}", true},
      {"foo{\"bar\"}", false},
      {"sum by (by, on, bool, group_left) (offset)", true},
      {"and", true},
      {"foo and and", true},
      {"bool", false},
      {"on", false},
      {"SUM(foo) BY (a)", true},
      {"RATE(foo[5m])", false},
      {"count_values(\"x\", foo)", true},
      {"quantile(0.5, foo) by (a)", true},
      {"topk(\"3\", foo)", false},
      {"sum(foo) by (a) without (b)", false},
      {"label_join(foo, \"a\", \",\", \"b\", \"c\")", true},
      {"label_join(foo, \"a\")", false},
      {"label_join(foo, \"a\", \",\", 1)", false},
      {"round(foo, 1, 2)", false},
      {"day_of_month()", true},
      {"pi() + time()", true},
      {"histogram_quantile(0.9, rate(foo[5m]))", true},
      {"holt_winters(foo[5m], 0.5, 0.5)", false},
      {"limitk(1, foo)", false},
      {"info(foo)", false},
      {"foo[5m:] offset 0", true},
      {"foo offset 0s offset 1s", false},
      {"foo @ 1 @ 2", false},
      {"foo[5m] @ start() offset 1m", true},
      {"1e400", false},
      {"1e-400", true},
      {"0x8000000000000000", false},
      {"5m + 1", true},
      {"1_000 + 0x_ff", true},
      {"1__0", false},
      {"foo{a=\"\\xff\"}", true},
      {"\"\\ud800\"", false},
      {"\"\\400\"", false},
      {"\"a\nb\"", false},
      {"`a\nb`", true},
      {"\"\xEF\xBF\xBD\"", false},
      {"\"\xC3\"", false},
      {"foo\x01", false},
      {std::string_view("foo\0", 4), false},
      {"a ^ -b ^ c", true},
      {"- - - foo", true},
      {"-(foo[5m])", false},
      {"foo[1m] + 1", false},
      {"rate(foo[5m] offset 1m)", true},
      {"x{\"a.b\"=\"c\"}", true},
      {"sum by (\"\") (x)", false},
      {"sum by (a:b) (x)", true},
      {"sum by (nan) (x)", false},
      {"foo[5m:0s]", false},
      {"foo[5m::1m]", false},
      {"foo[1m]]", false},
      {"foo @ 9223372036854775807", false},
      {"foo offset 9223372036", true},
      {"foo[292y]", true},
      {"foo[293y]", false},
      {"f(1)", false},
      {"sum()", false},
      {"vector()", false},
      {"abs(-foo)", true},
      {"()", false},
      {"foo +", false},
  };
  for (const auto& c : cases) {
    const auto verdict = check_expression(c.input);
    if (c.accept) {
      EXPECT_FALSE(verdict.has_value()) << c.input << ": " << verdict.value_or("");
    } else {
      // ASSERT ends the test at a wrongly accepted input, since the next line dereferences the
      // verdict.
      ASSERT_TRUE(verdict.has_value()) << c.input << " was accepted";
      EXPECT_FALSE(verdict->empty()) << c.input;
    }
  }
}

// Exact texts: each names the problem and, where one is involved, the token, never a position.
TEST(PromqlParser, MessagesNameTheProblemAndTokenWithoutPositions) {
  EXPECT_EQ(check_expression("foo{a=~\"(\"}"), "invalid regular expression \"(\": missing )");
  EXPECT_EQ(check_expression("sum some_metric"), "unexpected identifier \"some_metric\"");
  EXPECT_EQ(check_expression("floor(1)"), "expected type instant vector in call to function \"floor\", got scalar");
  EXPECT_EQ(check_expression("rate(x[5m]"), "unclosed left parenthesis");
  EXPECT_EQ(check_expression("x[5x]"), "bad number or duration syntax: \"5x\"");
  EXPECT_EQ(check_expression("  # only\n"), "no expression found in input");
}

// Nesting is held on the heap: a quarter mebibyte of "(" or of unary signs
// gives a verdict, not a stack overflow.
TEST(PromqlParser, DeepNestingEndsInAVerdict) {
  // 262144 characters of one byte each is a quarter mebibyte.
  const std::size_t n = 262144;
  EXPECT_EQ(check_expression(std::string(n, '(')), "unclosed left parenthesis");
  EXPECT_EQ(check_expression(std::string(n, '-')), "unexpected end of input");
  // Every sign waits on ops_ until the end, which then reduces all of them in one loop.
  EXPECT_EQ(check_expression(std::string(n, '-') + "1"), std::nullopt);
  EXPECT_EQ(check_expression(std::string(n / 2, '(') + "1" + std::string(n / 2, ')')), std::nullopt);
  std::string calls;
  // Alternates a call frame and a sign n / 8 times, so both stacks grow together.
  for (std::size_t i = 0; i < n / 8; ++i) calls += "abs(-";
  calls += "x";
  calls += std::string(n / 8, ')');
  EXPECT_EQ(check_expression(calls), std::nullopt);
  std::string powers = "1";
  // In "1^-1^-1...", each ^ finds only a sign of lower precedence on top, so all the powers and
  // signs wait until the end reduces them.
  for (std::size_t i = 0; i < n / 4; ++i) powers += "^-1";
  EXPECT_EQ(check_expression(powers), std::nullopt);
}

}  // namespace parser_test
