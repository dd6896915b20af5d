/*
 * Checks the selector forms against each other. Text is parsed, printed as compact JSON and
 * compared with the expected text, and that JSON is read back through the table reader to an equal
 * selector. Separate tables pin the exact error message for each malformed text or table, the
 * label-key rule, and how table values are normalised.
 */
#include "cv-core/selector.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace selector_test {

// Compact description of a selector for table-driven comparisons.
std::string describe(const Selector& s) { return json_compact(selector_to_json(s)); }

TEST(Selector, TextForm) {
  struct Case {
    std::string text;
    const char* json;
  };
  // Blank text yields the empty selector. A repeated equality key keeps its first value in
  // matchLabels and moves later ones to an In expression, as "a=1,a=2" shows, and "tier=" becomes
  // In [""] instead of a label. Text after the first '=' is kept whole as the value, as in
  // "tier=web=x" and "a=x in (y)". Inner parentheses in a set stay in the value, as "(a)", and
  // "007" after '>' stays as written.
  const Case cases[] = {
      {"", "{}"},
      {"  \t ", "{}"},
      {"env in (prod, staging)", R"({"matchExpressions":[{"key":"env","operator":"In","values":["prod","staging"]}]})"},
      {"env notin (dev)", R"({"matchExpressions":[{"key":"env","operator":"NotIn","values":["dev"]}]})"},
      {"env in ((a),b)", R"j({"matchExpressions":[{"key":"env","operator":"In","values":["(a)","b"]}]})j"},
      {"tier=web", R"({"matchLabels":{"tier":"web"}})"},
      {"tier == web", R"({"matchLabels":{"tier":"web"}})"},
      {"tier!=web", R"({"matchExpressions":[{"key":"tier","operator":"NotIn","values":["web"]}]})"},
      {"tier=web=x", R"({"matchLabels":{"tier":"web=x"}})"},
      {"tier=", R"({"matchExpressions":[{"key":"tier","operator":"In","values":[""]}]})"},
      {"a=1,a=2", R"({"matchExpressions":[{"key":"a","operator":"In","values":["2"]}],"matchLabels":{"a":"1"}})"},
      {"a>5", R"({"matchExpressions":[{"key":"a","operator":"Gt","values":["5"]}]})"},
      {"a<-5", R"({"matchExpressions":[{"key":"a","operator":"Lt","values":["-5"]}]})"},
      {"a>007", R"({"matchExpressions":[{"key":"a","operator":"Gt","values":["007"]}]})"},
      {"name~=web-*", R"({"matchExpressions":[{"key":"name","operator":"Glob","values":["web-*"]}]})"},
      {"name!~=db-?", R"({"matchExpressions":[{"key":"name","operator":"NotGlob","values":["db-?"]}]})"},
      {"!canary", R"({"matchExpressions":[{"key":"canary","operator":"DoesNotExist"}]})"},
      {"! canary", R"({"matchExpressions":[{"key":"canary","operator":"DoesNotExist"}]})"},
      {"canary", R"({"matchExpressions":[{"key":"canary","operator":"Exists"}]})"},
      {"a=x in (y)", R"j({"matchLabels":{"a":"x in (y)"}})j"},
      {"zone/rack.2=a, team_a", R"({"matchExpressions":[{"key":"team_a","operator":"Exists"}],"matchLabels":{"zone/rack.2":"a"}})"},
  };
  for (const auto& c : cases) {
    auto s = parse_selector_text(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error().message();
    EXPECT_EQ(describe(*s), c.json) << c.text;
    // The JSON form reads back to an equal selector.
    auto back = read_selector_table(selector_to_json(*s));
    ASSERT_TRUE(back) << c.text << ": " << back.error().message();
    EXPECT_EQ(*back, *s) << c.text;
  }
}

TEST(Selector, TextFormErrors) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Parentheses are checked before keys, so "A,b)" reports the unbalanced parenthesis rather than
  // the upper-case key. ">=" is not an operator: "a>=5" is read with the key "a>", which then
  // fails the key rule. Gt and Lt accept only digits with an optional minus, so "+5", "five" and a
  // lone "-" fail, and "!" alone names the empty key.
  const Case cases[] = {
      {"a,", "empty term"},
      {",a", "empty term"},
      {"a,,b", "empty term"},
      {"a,(b", "unbalanced ("},
      {"a)", "unbalanced )"},
      {"A,b)", "unbalanced )"},
      {"env in prod", R"j(expected (values) in "prod")j"},
      {"env in ()", "empty value in set"},
      {"env in (a,,b)", "empty value in set"},
      {"env in (a,)", "empty value in set"},
      {"tier!=", R"(term "tier!=" needs a value)"},
      {"a>=5", R"(invalid label key "a>")"},
      {"a>five", "operator Gt needs exactly one integer value"},
      {"a>+5", "operator Gt needs exactly one integer value"},
      {"a<-", "operator Lt needs exactly one integer value"},
      {"name!~=[z-a]", R"(glob "[z-a]": reversed range z-a)"},
      {"Canary", R"(invalid label key "Canary")"},
      {"!", R"(invalid label key "")"},
      {"Tier=web", R"(invalid label key "Tier")"},
  };
  for (const auto& c : cases) {
    auto s = parse_selector_text(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().message(), c.message) << c.text;
  }
}

TEST(Selector, LabelKeys) {
  // Covers both length bounds, the rule on the first and last character, and characters outside
  // the allowed set, such as a space.
  for (std::string ok : std::vector<std::string>{"zone/rack.2", "team_a", "a", std::string(128, 'k')}) EXPECT_TRUE(check_label_key(ok)) << ok;
  for (std::string bad : std::vector<std::string>{"-a", "a-", "a/", "Ab", "", std::string(129, 'k'), std::string("a b")}) {
    auto r = check_label_key(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "invalid label key \"" + bad + "\"");
  }
}

TEST(Selector, TableFormErrors) {
  struct Case {
    Json value;
    const char* message;
  };
  // When several fields are wrong, the first in the object's key order is reported. "aaa" sorts
  // before "matchLabels" and is named as unknown, while with "zzz" the bad matchLabels comes
  // first. The value count is checked before the key, so the "BAD" key with no values reports the
  // count, and a key that is not a string reads as a missing key.
  const Case cases[] = {
      {Json("tier=web"), "selector must be a table"},
      {Json{{"aaa", 1}, {"matchLabels", 2}}, R"(unknown selector field "aaa")"},
      {Json{{"zzz", 1}, {"matchLabels", 2}}, "matchLabels must be a table"},
      {Json{{"matchLabels", {{"tier", 1}}}}, "matchLabels.tier must be a string"},
      {Json{{"matchLabels", {{"Tier", "web"}}}}, R"(invalid label key "Tier")"},
      {Json{{"matchExpressions", Json::object()}}, "matchExpressions must be an array"},
      {Json{{"matchExpressions", {1}}}, "expression must be a table"},
      {Json{{"matchExpressions", {Json::object()}}}, "expression needs key"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"op", "In"}}}}}, R"(unknown expression field "op")"},
      {Json{{"matchExpressions", {{{"key", 1}, {"operator", "In"}}}}}, "expression needs key"},
      {Json{{"matchExpressions", {{{"key", "a"}}}}}, "expression needs operator"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "in"}, {"values", {"x"}}}}}}, R"(unknown operator "in")"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "In"}, {"values", "x"}}}}}, "values must be an array"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "In"}, {"values", {1.5}}}}}}, "values must be strings"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "In"}, {"values", {true}}}}}}, "values must be strings"},
      {Json{{"matchExpressions", {{{"key", "BAD"}, {"operator", "In"}, {"values", Json::array()}}}}},
       "operator In needs at least one value"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "Exists"}, {"values", {"x"}}}}}},
       "operator Exists takes no values"},
      {Json{{"matchExpressions", {{{"key", "a"}, {"operator", "Gt"}, {"values", {1, 2}}}}}},
       "operator Gt needs exactly one integer value"},
  };
  for (const auto& c : cases) {
    auto s = read_selector_table(c.value);
    ASSERT_FALSE(s) << c.value.dump();
    EXPECT_EQ(s.error().message(), c.message) << c.value.dump();
  }
}

TEST(Selector, TableFormValues) {
  // Integer values come back as strings and an empty values array is dropped, so Exists prints
  // with no values field; an empty object reads as the empty selector.
  auto s = read_selector_table(Json{{"matchExpressions",
                                     {{{"key", "a"}, {"operator", "Gt"}, {"values", {5}}},
                                      {{"key", "b"}, {"operator", "Exists"}, {"values", Json::array()}},
                                      {{"key", "c"}, {"operator", "DoesNotExist"}}}}});
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(describe(*s),
            R"({"matchExpressions":[{"key":"a","operator":"Gt","values":["5"]},{"key":"b","operator":"Exists"},)"
            R"({"key":"c","operator":"DoesNotExist"}]})");
  EXPECT_TRUE(read_selector_table(Json::object())->empty());
}

}  // namespace selector_test
}  // namespace cv::core
