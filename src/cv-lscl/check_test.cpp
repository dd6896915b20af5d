#include <gtest/gtest.h>

#include "cv-lscl/parse.hpp"

namespace cv::lscl {
namespace check_test {

struct Row {
  std::string text;
  std::string error;  // the display, or empty when the text passes
  bool escapes = false;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    auto result = parse_lscl(row.text, row.escapes);
    EXPECT_EQ(result ? std::string() : result.error().text(), row.error) << row.text;
  }
}

TEST(LsclCheck, PluginIdsAreUniqueAcrossTheText) {
  expect_rows({
      {"input { aa { id => \"m1\" } } filter { bb { id => \"m1\" } }",
       "Config has duplicate Ids: m1 at line 1, column 38"},
      // A bare word, a number and a quoted text of the same letters collide.
      {"input { aa { id => ab } } output { bb { id => 'ab' } }", "Config has duplicate Ids: ab at line 1, column 36"},
      {"input { aa { id => 12 } } output { bb { id => \"12\" } }", "Config has duplicate Ids: 12 at line 1, column 36"},
      // Quoted ids compare after unescaping only with escapes on; control
      // characters are shown escaped.
      {"input { aa { id => \"a\\tb\" } bb { id => \"a\tb\" } }", ""},
      {"input { aa { id => \"a\\tb\" } bb { id => \"a\tb\" } }", "Config has duplicate Ids: a\\tb at line 1, column 29",
       true},
      // Two ids, an id of another kind, or a nested plugin's id take no part.
      {"input { aa { id => \"q1\" id => \"q2\" } bb { id => \"q1\" } }", ""},
      {"input { aa { id => [\"q1\"] } bb { id => [\"q1\"] } cc { id => {} } dd { id => {} } }", ""},
      {"input { aa { codec => cc { id => \"q1\" } } bb { id => \"q1\" } }", ""},
      // Inside branches too, and in text order.
      {"filter { if [a] { aa { id => xx } } else { bb { id => xx } } }",
       "Config has duplicate Ids: xx at line 1, column 44"},
  });
}

TEST(LsclCheck, QuotedPluginNames) {
  expect_rows({
      {"filter { \"mutate\" {} }", "Couldn't find any plugin named \"mutate\" at line 1, column 10"},
      {"filter { aa { bb => 'cc' { } } }", "Couldn't find any plugin named 'cc' at line 1, column 21"},
      {"filter { aa { \"bb\" => 'x' } }", ""},  // a quoted attribute name is fine
  });
}

TEST(LsclCheck, CodecsOfInputsAndOutputsMustAgree) {
  expect_rows({
      {"input { aa { codec => json codec => json } }", ""},
      {"input { aa { codec => 'json' codec => 'json' } }", ""},
      {"input { aa { codec => json codec => \"json\" } }",
       "Multiple codec blocks found for the input plugin aa at line 1, column 28"},
      // Two blocks never agree, being written at two places.
      {"output { aa { codec => js {} codec => js {} } }",
       "Multiple codec blocks found for the output plugin aa at line 1, column 30"},
      // The second codec is named even when a later one differs.
      {"input { aa { codec => json codec => json codec => plain } }",
       "Multiple codec blocks found for the input plugin aa at line 1, column 28"},
      {"filter { aa { codec => json codec => plain } }", ""},
      {"input { aa { bb => cc { codec => json codec => plain } } }", ""},
  });
}

TEST(LsclCheck, HashKeysAndNumbers) {
  expect_rows({
      {"filter { aa { h => { \"kk\" => 1 kk => 2 'kk' => 3 } } }", ""},
      {"filter { aa { h => { \"k\" => 1 \"k\" => 2 } } }",
       "Duplicate keys found in your configuration: [\"k\"] at line 1, column 15"},
      // Deep inside, the attribute holding the value is named.
      {"filter { aa {\n  x => 1\n  h => [ 1, { bb => { cc => 1 cc => 2 } } ] } }",
       "Duplicate keys found in your configuration: [cc] at line 3, column 3"},
      {"filter { aa { h => { \"a\x01\" => 1 \"a\x01\" => 2 } } }",
       "Duplicate keys found in your configuration: [\\\"a\\u{1}\\\"] at line 1, column 15"},
      {"filter { aa { h => { aa => { bb => 1 } bb => 1 } } }", ""},  // each hash has its own keys
      {"filter { aa { n => [0, 00, 07, -0.5, 1.0, 00.5, -0, 0.] } }", "invalid number 0. at line 1, column 15"},
      {"filter { aa { n => [0, 00, 07, -0.5, 1.0, 00.5, -0, 01234567] } }", ""},
      {"filter { aa { n => 08 } }", "invalid number 08 at line 1, column 15"},
      {"filter { aa { n => -019 } }", "invalid number -019 at line 1, column 15"},
      {"filter { aa { n => 5. } }", "invalid number 5. at line 1, column 15"},
      {"filter { aa { h => { 09 => 1 } } }", "invalid number 09 at line 1, column 15"},
      // In a condition the number itself is named.
      {"filter { if [a] == 1 and [b] in [2, 3] or 009 > [c] {} }", "invalid number 009 at line 1, column 43"},
  });
}

TEST(LsclCheck, Conditions) {
  expect_rows({
      {"filter { if [a] and [b] or [c] {} }", ""},
      {"filter { if [a] nand [b] {} }", ""},
      {"filter { if ([a] and [b]) xor [c] {} }", ""},
      {"filter { if [a] and [b] xor [c] {} }",
       "Unexpected operator xor: xor and nand cannot be combined with another boolean operator without parentheses at "
       "line 1, column 13"},
      {"filter { if [a] xor [b] xor [c] {} }",
       "Unexpected operator xor: xor and nand cannot be combined with another boolean operator without parentheses at "
       "line 1, column 13"},
      {"filter { if [x] { } else if !([a] or [b] nand [c]) {} }",
       "Unexpected operator nand: xor and nand cannot be combined with another boolean operator without parentheses at "
       "line 1, column 31"},
      {"filter { if [1, 2] =~ /x/ {} }", "Expected a selector, not an array at line 1, column 13"},
      {"filter { if [a] and fn([a]) !~ \"x\" {} }", "Expected a selector, not a method call at line 1, column 13"},
      {"filter { if /x/ =~ /y/ {} }", "Expected a selector, not a regexp at line 1, column 13"},
      {"filter { if \"s\" =~ /y/ and 1 =~ /y/ and [a] !~ 'y' {} }", ""},
      {"filter { if 08 =~ /y/ {} }", "invalid number 08 at line 1, column 13"},
  });
}

TEST(LsclCheck, TheFirstFaultInTextOrderWins) {
  expect_rows({
      // A syntax error comes before any check.
      {"input { \"q\" {} } junk", "Expected one of \"#\", \"filter\", \"input\", \"output\", [ \\t\\r\\n], end of input "
                                  "at line 1, column 18"},
      // Within a plugin: its name, its codecs, its values, then its id.
      {"input { aa { id => x1 } aa { id => x1 codec => json codec => plain } }",
       "Multiple codec blocks found for the input plugin aa at line 1, column 53"},
      {"input { aa { id => x1 } aa { id => x1 n => 08 } }", "invalid number 08 at line 1, column 39"},
      // Within a branch: each condition, then its body, then the else body.
      {"filter { if [a] { aa { n => 08 } } else if [a] xor [b] or [c] {} }", "invalid number 08 at line 1, column 24"},
      {"filter { if [a] { aa { } } else if [a] xor [b] or [c] { bb { n => 08 } } }",
       "Unexpected operator xor: xor and nand cannot be combined with another boolean operator without parentheses at "
       "line 1, column 36"},
      // Sections in order.
      {"output { aa { n => 08 } } input { bb { n => 09 } }", "invalid number 08 at line 1, column 15"},
  });
}

}  // namespace check_test
}  // namespace cv::lscl
