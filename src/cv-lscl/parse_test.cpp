#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv-lscl/parse.hpp"

namespace cv::lscl {
namespace parse_test {

// A compact form of a tree: plugins as name(attributes), attributes as
// name=value, barewords as they are, numbers as #text, strings with their
// own quotes, branches as if<condition>{...} elif<...>{...} else{...}; with
// `positions`, plugins and attributes carry @offset.
struct Dump {
  bool positions = false;

  std::string value(const LsclValue& v) const {
    return std::visit(
        [&](const auto& x) -> std::string {
          using V = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<V, LsclPlugin>) return plugin(x);
          else if constexpr (std::is_same_v<V, LsclBareword>) return x.text;
          else if constexpr (std::is_same_v<V, LsclString>) return x.quote + x.text + x.quote;
          else if constexpr (std::is_same_v<V, LsclNumber>) return "#" + x.text;
          else if constexpr (std::is_same_v<V, LsclArray>) {
            std::vector<std::string> items;
            for (const auto& e : x) items.push_back(value(e));
            return "[" + fmt::format("{}", fmt::join(items, ", ")) + "]";
          } else {
            std::vector<std::string> items;
            for (const auto& e : x) items.push_back(key(e.key) + "=>" + value(e.value));
            return "{" + fmt::format("{}", fmt::join(items, ", ")) + "}";
          }
        },
        static_cast<const LsclValue::variant&>(v));
  }
  static std::string key(const LsclHashKey& k) {
    if (const auto* s = std::get_if<LsclString>(&k)) return s->quote + s->text + s->quote;
    if (const auto* n = std::get_if<LsclNumber>(&k)) return "#" + n->text;
    return std::get<LsclBareword>(k).text;
  }
  std::string at(std::size_t p) const { return positions ? fmt::format("@{}", p) : ""; }
  std::string plugin(const LsclPlugin& p) const {
    std::vector<std::string> items;
    for (const auto& a : p.attributes) items.push_back(a.name + at(a.position) + "=" + value(a.value));
    return p.name + at(p.position) + "(" + fmt::format("{}", fmt::join(items, " ")) + ")";
  }
  std::string statements(const std::vector<LsclStatement>& list) const {
    std::vector<std::string> items;
    for (const auto& s : list) {
      if (const auto* p = std::get_if<LsclPlugin>(&s)) {
        items.push_back(plugin(*p));
        continue;
      }
      const auto& b = std::get<LsclBranch>(s);
      std::string out;
      for (std::size_t i = 0; i < b.clauses.size(); ++i) {
        const auto& c = b.clauses[i];
        out += fmt::format("{}{}<{}>{{{}}}", i == 0 ? "if" : " elif", at(c.condition_position), c.condition_text,
                           statements(c.body));
      }
      if (b.else_body) out += " else{" + statements(*b.else_body) + "}";
      items.push_back(out);
    }
    return fmt::format("{}", fmt::join(items, "; "));
  }
  std::string config(const LsclConfig& c) const {
    std::vector<std::string> items;
    for (const auto& s : c.sections)
      items.push_back(std::string(lscl_section_word(s.kind)) + "{" + statements(s.statements) + "}");
    return fmt::format("{}", fmt::join(items, " "));
  }
};

std::string parsed(std::string_view text, bool positions = false) {
  auto result = parse_lscl(text, false);
  if (!result) return "error: " + result.error().text();
  return Dump{positions}.config(*result);
}

TEST(LsclParse, TreeOfEveryKindOfStatementAndValue) {
  const std::string text = R"(# a pipeline
input {
  beats { port => 5044 codec => json_lines { charset => "UTF-8" } }
}
filter {
  if [type] == "a" { mutate { add_tag => ["x", 'y', -1.50] } }
  else if [type] == "b" { grok { match => { "message" => "%{WORD:w}" nn => 1 'q\'' => bare } } }
  else { drop {} }
  if [x] { a {} } else { b {} }
}
output { stdout { "codec" => rubydebug } }
filter {}
)";
  EXPECT_EQ(parsed(text),
            "input{beats(port=#5044 codec=json_lines(charset=\"UTF-8\"))} "
            "filter{if<[type] == \"a\">{mutate(add_tag=[\"x\", 'y', #-1.50])}"
            " elif<[type] == \"b\">{grok(match={\"message\"=>\"%{WORD:w}\", nn=>#1, 'q\\''=>bare})}"
            " else{drop()}; if<[x]>{a()} else{b()}} "
            "output{stdout(codec=rubydebug)} filter{}");
  // Names and attributes carry the offset of their first character (the
  // opening quote of a quoted name); clauses that of their condition.
  EXPECT_EQ(parsed("input { a { b => 1 'c' => 2 } }\nfilter { if\n[x] { d {} } }", true),
            "input{a@8(b@12=#1 c@19=#2)} filter{if@44<[x]>{d@50()}}");
}

TEST(LsclParse, EmptyTextsAndComments) {
  for (std::string_view text : {"", "  \n\t\r\n", "# only a comment\n", "# no line break at the end", "\n# a\n  # b\r\n"})
    EXPECT_EQ(parsed(text), "") << text;
  EXPECT_EQ(parsed("input { # inside\n a { # here\n b => 1 # after a space\n c => 2 } } # last"),
            "input{a(b=#1 c=#2)}");
}

TEST(LsclParse, WhatTheGrammarAcceptsAndHowItReadsIt) {
  struct Row {
    std::string_view text;
    std::string_view tree;
  };
  const Row rows[] = {
      // Spacing may be empty: a keyword against its brace or its condition,
      // "else" against "if".
      {"filter{if[a]{x{}}elseif[b]{y{}}else{z{}}}", "filter{if<[a]>{x()} elif<[b]>{y()} else{z()}}"},
      // A keyword is a name when no condition follows it.
      {"filter { if {} else {} }", "filter{if(); else()}"},
      // Names may start with a digit or "-".
      {"filter { 9-x_Y { 0a => 1 } }", "filter{9-x_Y(0a=#1)}"},
      // A word followed by a brace is a plugin value, otherwise a bare word.
      {"input { a { codec => plain { x => 1 } c => plain } }", "input{a(codec=plain(x=#1) c=plain)}"},
      // Numbers as written; hash keys of every kind, entries need no separator.
      {"input { a { n => [-0, 007, 2.50] h => {1=>a2 bb=>3'c'=>\"d\"} e => {} f => [] } }",
       "input{a(n=[#-0, #007, #2.50] h={#1=>a2, bb=>#3, 'c'=>\"d\"} e={} f=[])}"},
      // A backslash keeps its string's own quote inside; nothing is unescaped.
      // (so "a\\" does not end where it seems to).
      {R"(input { a { s => "x\"y" t => 'it\'s' u => "a'b" v => "a\\" b" } })",
       R"(input{a(s="x\"y" t='it\'s' u="a'b" v="a\\" b")})"},
      // Condition texts: as written between their first and last characters.
      {"filter { if ( [a] and [b] ) # why\n or\n[c] {} }", "filter{if<( [a] and [b] ) # why\n or\n[c]>{}}"},
      {"filter { if  [a] in [1,2]  {} else if \"x\" not  in [b] {} }",
       "filter{if<[a] in [1,2]>{} elif<\"x\" not  in [b]>{}}"},
      {"filter { if !([a] =~ /x\\/y/) and ![b][c] or len([d], 'e') >= 2 and [f] !~ \"g\" {} }",
       "filter{if<!([a] =~ /x\\/y/) and ![b][c] or len([d], 'e') >= 2 and [f] !~ \"g\">{}}"},
      {"filter { if [a] nand ([b] xor [c]) {} }", "filter{if<[a] nand ([b] xor [c])>{}}"},
      // A bracket list of one element is a selector; selector elements touch.
      {"filter { if [a b] {} }", "filter{if<[a b]>{}}"},
      {"filter { if [a] == [b] and [1, 2] {} }", "filter{if<[a] == [b] and [1, 2]>{}}"},
      // Sections repeat in any order.
      {"output {} input {} output {}", "output{} input{} output{}"},
  };
  for (const auto& row : rows) EXPECT_EQ(parsed(row.text), row.tree) << row.text;
}

TEST(LsclParse, SyntaxErrorsNameTheFarthestPositionAndWhatWasExpected) {
  struct Row {
    std::string_view text;
    std::string_view error;
  };
  const Row rows[] = {
      {"input { stdin {} }\nfoo",
       R"(Expected one of "#", "filter", "input", "output", [ \t\r\n], end of input at line 2, column 1)"},
      // A lone CR does not end a comment.
      {"#x\ry", R"(Expected one of [\n] at line 1, column 3)"},
      // Columns count characters: the brace is the 38th character, byte 41.
      {"filter { mutate { add_tag => '\xC3\xA9\xC3\xA9\xC3\xA9' 1 } }",
       R"(Expected one of "#", "=>", [ \t\r\n] at line 1, column 38)"},
      // A trailing comma: a value was expected after it.
      {"input { a { b => [1,] } }",
       R"(Expected one of "#", "'", "-", "[", "{", '"', [ \t\r\n], [0-9], [A-Za-z0-9_-], [A-Za-z_] at line 1, column 21)"},
      // A bare word has two characters at least: "c" is read as a plugin name.
      {"input { a { b => c } }", R"(Expected one of "#", "{", [ \t\r\n] at line 1, column 20)"},
      // A comment straight after a value ends the attributes (the value might
      // still have been a plugin's name).
      {"input { a { b => 1# c\n d => 2 } }", R"(Expected one of "#", "{", "}", [ \t\r\n] at line 2, column 2)"},
      // "not " ends in one space exactly.
      {"filter { if [a] not\tin [b] {} }",
       R"(Expected one of "!=", "!~", "#", "<", "<=", "==", "=~", ">", ">=", "and", "in", "nand", "not ", "or", "xor", "{", [ \t\r\n] at line 1, column 17)"},
      {"input { a { b => \"open", R"(Expected one of '"' at line 1, column 23)"},
      {"filter { if [a] =~ /open", R"(Expected one of '/' at line 1, column 25)"},
      {"input { a { b => 1 }", R"(Expected one of "#", "'", "if", "}", '"', [ \t\r\n], [A-Za-z0-9_-] at line 1, column 21)"},
  };
  for (const auto& row : rows) EXPECT_EQ(parsed(row.text), "error: " + std::string(row.error)) << row.text;
}

TEST(LsclParse, ErrorPositions) {
  // The offset is clamped to the text; a position inside a character
  // reports that character's column.
  const std::string text = "ab\n\xC3\xA9x";
  struct Row {
    std::size_t position, offset, line, column;
  };
  for (const Row& r : {Row{0, 0, 1, 1}, Row{3, 3, 2, 1}, Row{4, 4, 2, 1}, Row{5, 5, 2, 2}, Row{6, 6, 2, 3},
                       Row{99, 6, 2, 3}}) {
    const LsclParseError e = lscl_error_at(text, "m", r.position);
    EXPECT_EQ((std::vector<std::size_t>{e.offset, e.line, e.column}), (std::vector<std::size_t>{r.offset, r.line, r.column}))
        << r.position;
  }
  EXPECT_EQ(lscl_error_at(text, "m", 4).text(), "m at line 2, column 1");
}

TEST(LsclParse, NestingPastTheLimitIsRefused) {
  // Every bracket is one level, the section's brace the first.
  auto nested = [](std::size_t n, std::string_view open, std::string_view inner, std::string_view close) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += open;
    s += inner;
    for (std::size_t i = 0; i < n; ++i) s += close;
    return s;
  };
  struct Row {
    std::string_view name;
    std::size_t around;  // levels around the nested ones
    std::function<std::string(std::size_t)> text;
  };
  const Row rows[] = {
      {"lists", 2, [&](std::size_t k) { return "input { a { b => " + nested(k, "[", "1", "]") + " } }"; }},
      {"hashes", 2, [&](std::size_t k) { return "input { a { b => " + nested(k, "{ab=>", "1", "}") + " } }"; }},
      {"plugins", 2, [&](std::size_t k) { return "input { a { b => " + nested(k, "p{c=>", "1", "}") + " } }"; }},
      {"branches", 1, [&](std::size_t k) { return "filter { " + nested(k, "if[x]{", "", "}") + " }"; }},
      {"groups", 1, [&](std::size_t k) { return "filter { if " + nested(k, "!(", "[x]", ")") + " {x{}} }"; }},
      {"calls", 1, [&](std::size_t k) { return "filter { if " + nested(k, "fn(", "[x]", ")") + " {x{}} }"; }},
  };
  for (const auto& row : rows) {
    const std::size_t k = lscl_max_depth - row.around;
    auto deepest = parse_lscl(row.text(k), false);
    EXPECT_TRUE(deepest) << row.name << ": " << deepest.error().text();
    auto refused = parse_lscl(row.text(k + 1), false);
    ASSERT_FALSE(refused) << row.name;
    EXPECT_EQ(refused.error().message, "nesting deeper than 128 levels") << row.name;
  }
  // At the bracket that opens the level too many.
  auto refused = parse_lscl("input { a { b => " + nested(127, "[", "1", "]") + " } }", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().offset, 17u + 126u);
}

TEST(LsclParse, WorkGrowsLinearlyWithTheText) {
  // About 1 MiB of plugins, hashes, lists and conditions whose operands are
  // long lists and nested calls: a parser that re-read an operand for each
  // alternative of each level would not end in the test's time.
  std::string text = "filter {\n";
  std::size_t plugins = 0;
  while (text.size() < (1u << 20)) {
    text += fmt::format("  if [f{0}] in [1, 2, [3, [4, \"x\"]]] and fn(gn(hn([a], [b]), 1), 'c') >= {0} or !([x] =~ /y/) {{\n", plugins);
    text += fmt::format("    mutate {{ id => \"m{0}\" add_field => {{ \"k\" => [1, 2.5, 'v'] nn => {{ ab => b1 }} }} }}\n  }}\n",
                        plugins);
    ++plugins;
  }
  std::string deep = "  if ";
  for (int i = 0; i < 60; ++i) deep += "([x] == fn([a], [1, [2]]) and ";
  for (int i = 0; i < 60; ++i) deep += "gn(";
  deep += "[y]";
  for (int i = 0; i < 60; ++i) deep += ")";
  for (int i = 0; i < 60; ++i) deep += ")";
  text += deep + " { last {} }\n}\n";
  auto config = parse_lscl(text, false);
  ASSERT_TRUE(config) << config.error().text();
  ASSERT_EQ(config->sections.size(), 1u);
  EXPECT_EQ(config->sections[0].statements.size(), plugins + 1);
}

}  // namespace parse_test
}  // namespace cv::lscl
