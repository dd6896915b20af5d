// The parser against the pipeline compiler's own grammar run by treetop
// (tests/data/lscl-grammar-cases.json, scripts/gen-lscl-cases): the same
// texts accepted, and refusals at the same farthest position with the same
// expected texts, less what treetop records inside tokens that this parser
// reads whole (see `as_we_record`). Number literals against Ruby's reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv-lscl/parse.hpp"
#include "cv-lscl/to_json.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::lscl {
namespace grammar_oracle_test {

using cv::testing::json_value;

core::Json cases() {
  return json_value(cv::testing::read_whole_file(cv::testing::source_data_dir() / "lscl-grammar-cases.json"));
}

struct Refusal {
  std::size_t offset = 0;
  std::set<std::string> expected;
  std::set<std::string> optional;  // texts this parser may add at that offset
};

// Treetop's refusal as this parser words it:
// - treetop also records failures inside tokens: the characters of a
//   comment, string or regexp ([^\r\n], "\r", "\n", '\"', "\\'", '\/', any
//   character) and the point and digits after a number's first digit
//   ("." and [0-9]); these tokens are read whole here and record only
//   their ends;
// - a comment ended by a lone CR fails at the CR with [\n], where treetop
//   fails after it with "\n";
// - the opening slash of a regexp is expected as "/", like every other
//   literal; treetop words it '/', as it does the closing one;
// - the end of the text is expected wherever the sections stopped; treetop
//   names it only when nothing failed at that position before.
Refusal as_we_record(std::string_view text, std::size_t offset, const std::set<std::string>& treetop) {
  if (treetop == std::set<std::string>{R"("\n")"} && offset > 0 && text[offset - 1] == '\r')
    return {offset - 1, {R"([\n])"}, {}};
  static const std::set<std::string> inside_tokens = {R"([^\r\n])", R"("\r")", R"("\n")", R"('\"')",   R"("\\'")",
                                                      R"('\/')",    "any character", R"(".")", "<END OF INPUT>"};
  Refusal ours{offset, {}, {"end of input"}};
  const bool after_digits = offset > 0 && (std::isdigit(static_cast<unsigned char>(text[offset - 1])) || text[offset - 1] == '.');
  for (const auto& e : treetop) {
    if (inside_tokens.contains(e)) continue;
    if (e == "[0-9]" && after_digits) ours.optional.insert(e);
    else if (e == "'/'" && !treetop.contains(R"('\/')")) ours.expected.insert(R"("/")");
    else ours.expected.insert(e);
  }
  return ours;
}

// The texts of "Expected one of ..." (none holds ", ").
std::set<std::string> texts_of(std::string_view message) {
  std::set<std::string> out;
  message.remove_prefix(std::string_view("Expected one of ").size());
  for (std::size_t at = 0;;) {
    const auto next = message.find(", ", at);
    out.insert(std::string(message.substr(at, next - at)));
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return out;
}

void expect_verdict(std::string_view name, std::string_view text, const core::Json& verdict) {
  auto ours = parse_lscl(text, false);
  if (verdict["accept"].get<bool>()) {
    // The check pass may still refuse what the grammar takes (a quoted
    // plugin name, a trailing point, an octal 8...), never the grammar.
    if (!ours) {
      EXPECT_FALSE(ours.error().message.starts_with("Expected one of")) << name << ": " << ours.error().text();
    }
    return;
  }
  std::set<std::string> treetop;
  for (const auto& e : verdict["expected"]) treetop.insert(e.get<std::string>());
  const Refusal want = as_we_record(text, verdict["offset"].get<std::size_t>(), treetop);
  ASSERT_FALSE(ours) << name << ": accepted";
  ASSERT_TRUE(ours.error().message.starts_with("Expected one of ")) << name << ": " << ours.error().text();
  EXPECT_EQ(ours.error().offset, want.offset) << name << ": " << ours.error().text();
  std::set<std::string> got = texts_of(ours.error().message);
  for (const auto& e : want.optional) got.erase(e);
  EXPECT_EQ(got, want.expected) << name << "\n  ours: " << ours.error().message;
}

TEST(LsclGrammarOracle, SnippetsAcceptedAndRefusedAsTheGrammarDoes) {
  const core::Json all = cases();
  ASSERT_GT(all["snippets"].size(), 150u);
  for (const auto& c : all["snippets"]) {
    const std::string text = c["text"].get<std::string>();
    expect_verdict(text, text, c);
  }
}

TEST(LsclGrammarOracle, LogstashPipelineFilesParseAndPassTheCheck) {
  const core::Json all = cases();
  const auto upstream = cv::testing::upstream_data();
  ASSERT_GE(all["files"].size(), 25u);
  for (const auto& c : all["files"]) {
    const std::string name = c["file"].get<std::string>();
    const std::string text = cv::testing::read_whole_file(upstream / name);
    ASSERT_FALSE(text.empty()) << name;
    ASSERT_TRUE(c["accept"].get<bool>()) << name;
    auto ours = parse_lscl(text, false);
    EXPECT_TRUE(ours) << name << ": " << ours.error().text();
  }
}

TEST(LsclGrammarOracle, NumbersReadAsRubyReadsThem) {
  const core::Json all = cases();
  for (const auto& c : all["numbers"]) {
    const std::string text = c["text"].get<std::string>();
    auto ours = parse_lscl("input { aa { n => " + text + " } }", false);
    if (c.contains("error")) {
      ASSERT_FALSE(ours) << text;
      EXPECT_EQ(ours.error().message, "invalid number " + text);
      continue;
    }
    ASSERT_TRUE(ours) << text << ": " << ours.error().text();
    const auto& plugin = std::get<LsclPlugin>(ours->sections.at(0).statements.at(0));
    EXPECT_EQ(lscl_value_to_json(plugin.attributes.at(0).value, {}), json_value(c["value"].get<std::string>())) << text;
  }
}

}  // namespace grammar_oracle_test
}  // namespace cv::lscl
