// Tokens, the definition scan, object-identifier values and clause texts.
#include "cv-mib/parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cv::mib {
namespace parser_test {

// Tokens as "w:text", "q:text" or "s:text".
std::vector<std::string> token_texts(std::string_view text) {
  std::vector<std::string> out;
  for (const MibToken& t : tokenize_mib(text)) {
    const char* kind = t.kind() == MibTokenKind::word ? "w:" : t.kind() == MibTokenKind::quoted ? "q:" : "s:";
    out.push_back(kind + std::string(t.text()));
  }
  return out;
}

TEST(MibTokenizer, Rules) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"ifIndex OBJECT-TYPE ::= { ifEntry 1 }",
       {"w:ifIndex", "w:OBJECT-TYPE", "s:::=", "s:{", "w:ifEntry", "w:1", "s:}"}},
      {"(),;[]{}|", {"s:(", "s:)", "s:,", "s:;", "s:[", "s:]", "s:{", "s:}", "s:|"}},
      // Quoted text keeps line breaks; no escapes; unclosed runs to the end.
      {"\"a\nb\" x \"open", {"q:a\nb", "w:x", "q:open"}},
      {"\"\"", {"q:"}},
      // Hex and bit strings become one word; the letter after the quote goes.
      {"DEFVAL { 'FF'H } x '1010'B", {"w:DEFVAL", "s:{", "w:''", "s:}", "w:x", "w:''"}},
      {"a 'unclosed b c", {"w:a"}},
      // Comments end at a line feed or at the next pair of hyphens.
      {"a -- note\nb", {"w:a", "w:b"}},
      {"a -- note -- b", {"w:a", "w:b"}},
      {"-------- word", {"w:word"}},
      {"a -- to the end", {"w:a"}},
      // Hyphens inside words; two end the word.
      {"read-only a--b-- x-", {"w:read-only", "w:a", "w:x-"}},
      {"a--b x", {"w:a"}},
      {"a.b ... ::x :=", {"w:a", "w:b", "s:..", "w:x"}},
      {"0..255", {"w:0", "s:..", "w:255"}},
      // A sign before a digit starts a word; a lone hyphen is skipped.
      {"(-1..100)", {"s:(", "w:-1", "s:..", "w:100", "s:)"}},
      {"lack(-1) - x -y", {"w:lack", "s:(", "w:-1", "s:)", "w:x", "w:y"}},
      // Unicode: White_Space separates, letters and numerals make words,
      // anything else is skipped.
      {"a\u00a0b\u3000c\u2028d", {"w:a", "w:b", "w:c", "w:d"}},
      {"\u00e9t\u00e9 \u0663\u2167 \u00b2x \u20ac y", {"w:\u00e9t\u00e9", "w:\u0663\u2167", "w:\u00b2x", "w:y"}},
      {"a\u20acb", {"w:a", "w:b"}},
      {"_x1 ab_c", {"w:_x1", "w:ab_c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(token_texts(c.text), c.tokens) << c.text;
}

struct Scanned {
  std::string text;
  std::vector<MibToken> tokens;
  std::vector<MibDefinition> defs;
  std::vector<std::string_view> modules;
};

// Keeps the text and tokens beside the definitions that point into them.
std::unique_ptr<Scanned> scan(std::string text, std::string_view file = "f.mib") {
  auto s = std::make_unique<Scanned>();
  s->text = std::move(text);
  s->tokens = tokenize_mib(s->text);
  scan_definitions(file, s->tokens, s->defs, s->modules);
  return s;
}

TEST(MibScan, ModulesAndDefinitions) {
  auto s = scan(R"(
    a OBJECT IDENTIFIER ::= { iso 1 }
    A-MIB DEFINITIONS ::= BEGIN
    IMPORTS b, c OBJECT-TYPE FROM B-MIB;
    fooEntry OBJECT-TYPE SYNTAX FooEntry MAX-ACCESS not-accessible INDEX { fooIndex } ::= { fooTable 1 }
    FooEntry ::= SEQUENCE { fooIndex Integer32, fooOid OBJECT IDENTIFIER }
    Upper OBJECT IDENTIFIER ::= { a 1 }
    trap TRAP-TYPE ENTERPRISE a VARIABLES { x } ::= 3
    after OBJECT IDENTIFIER ::= { a 2 }
    END
    B-MIB DEFINITIONS ::= BEGIN
    g OBJECT-GROUP OBJECTS { x } STATUS current ::= { a 3 }
    x MODULE-COMPLIANCE ::= 7
    END)");
  ASSERT_EQ(s->modules, (std::vector<std::string_view>{"A-MIB", "B-MIB"}));
  std::vector<std::string> seen;
  for (const auto& d : s->defs) seen.push_back(fmt::format("{}/{}/{}", d.module, d.name, d.macro));
  EXPECT_EQ(seen, (std::vector<std::string>{"f.mib/a/OBJECT IDENTIFIER", "A-MIB/fooEntry/OBJECT-TYPE",
                                            "A-MIB/after/OBJECT IDENTIFIER", "B-MIB/g/OBJECT-GROUP"}));
  EXPECT_TRUE(s->defs[0].clauses.empty());
  EXPECT_EQ(s->defs[1].clauses.size(), 8u);  // SYNTAX .. INDEX { fooIndex }
  EXPECT_EQ(s->defs[1].parent, "fooTable");
  EXPECT_EQ(s->defs[1].arcs, std::vector<std::uint32_t>{1});
}

TEST(MibScan, AMissingAssignmentEndsTheFile) {
  auto s = scan("a OBJECT IDENTIFIER ::= { iso 1 } b OBJECT-TYPE SYNTAX X c OBJECT IDENTIFIER");
  ASSERT_EQ(s->defs.size(), 1u);
  // An unclosed value runs to the end of the file.
  s = scan("a OBJECT IDENTIFIER ::= { iso 1 2");
  ASSERT_EQ(s->defs.size(), 1u);
  EXPECT_EQ(s->defs[0].arcs, (std::vector<std::uint32_t>{1, 2}));
  // An unclosed import list swallows the rest.
  s = scan("IMPORTS a OBJECT IDENTIFIER ::= { iso 1 }");
  EXPECT_TRUE(s->defs.empty());
}

TEST(MibScan, ObjectIdentifierValues) {
  struct Case {
    std::string value;
    std::optional<std::string> parent;
    std::vector<std::uint32_t> arcs;
    bool out_of_range = false;
  };
  const Case cases[] = {
      {"iso org(3) dod(6) 1", "iso", {3, 6, 1}},
      {"iso(1) org(3) 6", "iso", {3, 6}},
      {"ifEntry 2", "ifEntry", {2}},
      {"1 3 6 1", std::nullopt, {1, 3, 6, 1}},
      {"", std::nullopt, {}},
      {"foo(5) 1", std::nullopt, {5, 1}},
      {", a 1", std::nullopt, {1}},  // a name that is not first is ignored
      {"a b 1", "a", {1}},
      {"a foo(bar) 1", "a", {1}},  // not a number: nothing recorded
      {"enterprises 007", "enterprises", {7}},
      {"enterprises 2147483648 4294967295", "enterprises", {2147483648u, 4294967295u}},
      {"enterprises 4294967296", "enterprises", {}, true},
      {"enterprises 99999999999", "enterprises", {}, true},
      {"enterprises " + std::string(1000, '9'), "enterprises", {}, true},
      {"enterprises " + std::string(1000, '0') + "5", "enterprises", {5}},
      {"enterprises foo(99999999999) 2", "enterprises", {2}, true},
      {"enterprises foo(-1) 2", "enterprises", {2}, true},
      {"enterprises -3", "enterprises", {}, true},
  };
  for (const auto& c : cases) {
    auto s = scan("x OBJECT IDENTIFIER ::= { " + c.value + " }");
    ASSERT_EQ(s->defs.size(), 1u) << c.value;
    const auto& d = s->defs[0];
    EXPECT_EQ(d.parent ? std::optional<std::string>(std::string(*d.parent)) : std::nullopt, c.parent) << c.value;
    EXPECT_EQ(d.arcs, c.arcs) << c.value;
    EXPECT_EQ(d.arc_out_of_range, c.out_of_range) << c.value;
  }
}

TEST(MibClauses, FindTextAndNames) {
  auto tokens = tokenize_mib(R"(SYNTAX INTEGER { read(1), write(2) } MAX-ACCESS read-write
      STATUS current DESCRIPTION "d" INDEX { IMPLIED fooName, fooIndex } DEFVAL { 'FF'H })");
  auto syntax = find_clause(tokens, "SYNTAX");
  ASSERT_TRUE(syntax);
  EXPECT_EQ(clause_text(*syntax), "INTEGER { read(1), write(2) }");
  EXPECT_EQ(clause_text(*find_clause(tokens, "MAX-ACCESS")), "read-write");
  EXPECT_EQ(clause_names(*find_clause(tokens, "INDEX")), (std::vector<std::string>{"fooName", "fooIndex"}));
  EXPECT_FALSE(find_clause(tokens, "UNITS"));
  // The first token after the keyword is never a stop word; a keyword at
  // the end gives an empty clause.
  auto odd = tokenize_mib("UNITS STATUS x DESCRIPTION");
  EXPECT_EQ(clause_text(*find_clause(odd, "UNITS")), "STATUS x");
  EXPECT_TRUE(find_clause(odd, "DESCRIPTION")->empty());
  // Stop words inside brackets do not end a clause.
  auto nested = tokenize_mib("SYNTAX X ( STATUS ) INDEX { a }");
  EXPECT_EQ(clause_text(*find_clause(nested, "SYNTAX")), "X (STATUS)");
  // Several keywords in one pass: each its first occurrence, or none.
  auto twice = tokenize_mib("UNITS \"a\" SYNTAX Foo UNITS \"b\" INDEX { i }");
  constexpr std::string_view keywords[] = {"INDEX", "UNITS", "DEFVAL", "SYNTAX"};
  std::optional<std::span<const MibToken>> clauses[4];
  find_clauses(twice, keywords, clauses);
  EXPECT_EQ(clause_text(*clauses[0]), "{ i }");
  EXPECT_EQ(clause_text(*clauses[1]), "\"a\"");
  EXPECT_FALSE(clauses[2]);
  EXPECT_EQ(clause_text(*clauses[3]), "Foo");

  struct Case {
    std::string clause;
    std::string text;
  };
  const Case cases[] = {
      {"INTEGER { up(1), down(2) }", "INTEGER { up(1), down(2) }"},
      {"OCTET STRING (SIZE (0..255))", "OCTET STRING (SIZE (0..255))"},
      {"DisplayString (SIZE (0..255))", "DisplayString (SIZE (0..255))"},
      {"SEQUENCE OF IfEntry", "SEQUENCE OF IfEntry"},
      {"Integer32 (-1..100)", "Integer32 (-1..100)"},
      {"INTEGER { localResourceLack(-1), ok(0) }", "INTEGER { localResourceLack(-1), ok(0) }"},
      {"BITS { a(0) } \"q\" (x)", "BITS { a(0) } \"q\" (x)"},
      {"INTEGER (0..10 | 20..30)", "INTEGER (0..10 | 20..30)"},
      // The text after the last space may begin inside a quoted piece.
      {"\"q r\" (x)", "\"q r\"(x)"},
      {"a \"Q r\" (x) \"S\" (y)", "a \"Q r\"(x) \"S\" (y)"},
  };
  for (const auto& c : cases) EXPECT_EQ(clause_text(tokenize_mib(c.clause)), c.text) << c.clause;
}

// A run of "(" once searched back to the last space for each of them: a
// SYNTAX of 2 MB took minutes.
TEST(MibClauseText, LongRunsOfBracketsTakeLinearTime) {
  constexpr std::size_t n = 1 << 21;
  std::string text = "Integer32";
  for (std::size_t k = 0; k < n; ++k) text += " (";
  EXPECT_EQ(clause_text(tokenize_mib(text)), "Integer32 " + std::string(n, '('));
}

}  // namespace parser_test
}  // namespace cv::mib
