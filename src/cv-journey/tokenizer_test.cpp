#include "cv-journey/tokenizer.hpp"

#include <gtest/gtest.h>

namespace cv::journey {
namespace tokenizer_test {

// Tokens written compactly: I:name P:. S:text L, each with ":line" when the
// line is not 1 ("I:x:2").
std::string show(const std::vector<Token>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident: out += "I:" + t.text; break;
      case TokenKind::Punct: out += "P:" + t.text; break;
      case TokenKind::Str: out += "S:" + t.text; break;
      case TokenKind::Literal: out += "L"; break;
    }
    if (t.line != 1) out += ":" + std::to_string(t.line);
  }
  return out;
}

std::string tokens_or_error(std::string_view script) {
  auto tokens = tokenize_script(script);
  if (!tokens) return "error line " + std::to_string(tokens.error().line.value_or(0)) + ": " + tokens.error().message;
  return show(*tokens);
}

TEST(Tokenizer, Tokens) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"  \t\r\n// line comment\n/* block\n comment */", ""},
      {"app.click(x)", "I:app P:. I:click P:( I:x P:)"},
      {"a === b", "I:a P:= P:= P:= I:b"},
      // Division or regular expression, by the token before the slash.
      {"a/b/c", "I:a P:/ I:b P:/ I:c"},
      {"(a) / 2", "P:( I:a P:) P:/ L"},
      {"x = /[/]/g", "I:x P:= L"},
      {"return /a/.test(s)", "I:return L P:. I:test P:( I:s P:)"},
      {"typeof /x/i", "I:typeof L"},
      {"f(a)[0] / 2 / 1", "I:f P:( I:a P:) P:[ L P:] P:/ L P:/ L"},
      {"'s' / 2", "S:s P:/ L"},
      {"/re/", "L"},
      {"a?./re/", "I:a P:?. L"},
      {"x = /a\\/b/; y", "I:x P:= L P:; I:y"},
      // Strings: decoded text, escapes, continued lines.
      {R"('it\'s')", "S:it's"},
      {R"("a\"b\\c\rd\x41")", R"(S:a"b\crdx41)"},
      {"'a\\\nb' c", "S:ab I:c:2"},
      {"'open", "S:open"},
      {"'ends in a backslash\\", "S:ends in a backslash\\"},
      // Numbers: one token for what starts with a digit.
      {"0x1F 1.5 1.2.3 .5 1_000", "L L L L L"},
      {"1e-5", "L P:- L"},
      {"a?.b", "I:a P:?. I:b"},
      {"a?.5:1", "I:a P:? L P:: L"},
      {"a?.", "I:a P:?."},
      // Templates: one Literal per piece, substitutions in between.
      {"`plain`", "L"},
      {"`a${b}c`", "L I:b L"},
      {"`a${ {x: 1}.x }c`", "L P:{ I:x P:: L P:} P:. I:x L"},
      {"`a${`b${c}d`}e` f", "L L I:c L L I:f"},
      {"`one\ntwo${x}\nthree` y", "L I:x:2 L:2 I:y:3"},
      {"`\\`${x}`", "L I:x L"},
      {"{ `${ {} }` }", "P:{ L P:{ P:} L P:}"},
      {"}} x", "P:} P:} I:x"},
      // Lines: only line feeds count.
      {"/* a\nb */ x", "I:x:2"},
      {"// c\nx", "I:x:2"},
      {"a\r\nb\r\nc", "I:a I:b:2 I:c:3"},
      {"a\u2028b", "I:a I:b"},
      // Identifiers beyond ASCII; other characters are one Punct each.
      {"größe = 1", "I:größe P:= L"},
      {"$x _y x1 x٣", "I:$x I:_y I:x1 I:x٣"},
      {"\u00a9", "P:\u00a9"},
      {"a\u00a0b", "I:a I:b"},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(tokens_or_error(script), expected) << script;
}

TEST(Tokenizer, Errors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x = 'open\n'", "error line 1: unterminated string"},
      {"a\n'x\\\ny\nz'", "error line 3: unterminated string"},
      {"x\n`never closed", "error line 2: unterminated template literal"},
      {"`a${b}\nc", "error line 1: unterminated template literal"},
      {"i++ / 2\nx", "error line 1: unterminated regular expression"},
      {"\n= /a\\\nb\nc/", "error line 3: unterminated regular expression"},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(tokens_or_error(script), expected) << script;
}

}  // namespace tokenizer_test
}  // namespace cv::journey
