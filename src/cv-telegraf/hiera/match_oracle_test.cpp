// The path matcher against RE2 on generated patterns and paths: the same
// verdict, and the same captures in the same order.
#include <gtest/gtest.h>

#include <random>

#include "cv-telegraf/hiera/data_files.hpp"
#include "cv-telegraf/hiera/match_oracle.hpp"

namespace cv::telegraf {
namespace hiera_match_oracle_test {

// Texts over the characters that matter: "/", ".", "*", the braces,
// a letter pair and a two-byte character.
std::string random_text(std::mt19937& rng, std::size_t max_length, bool pattern) {
  static const std::vector<std::string> path_parts{"a", "b", "/", ".", "\xC3\xBC", "-"};
  static const std::vector<std::string> pattern_parts{"a", "b", "/", ".", "\xC3\xBC", "-", "*", "**", "%{v}", "%{w}",
                                                      "%{", "}", "?"};
  const auto& parts = pattern ? pattern_parts : path_parts;
  std::string text;
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, max_length)(rng);
  for (std::size_t i = 0; i < length; ++i) text += parts[std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(rng)];
  return text;
}

void expect_same(const std::string& pattern, const std::string& path, int& matches) {
  const auto pieces = parse_path_pattern(pattern);
  std::vector<Capture> captures;
  const bool ours = match_path_pattern(pieces, path, captures);
  const auto theirs = oracle::regex_match(pieces, path);
  ASSERT_EQ(ours, theirs.has_value()) << "pattern " << pattern << " path " << path;
  if (!ours) return;
  ++matches;
  std::vector<std::string> texts;
  for (const auto& c : captures) texts.push_back(c.text);
  EXPECT_EQ(texts, *theirs) << "pattern " << pattern << " path " << path;
}

TEST(HieraMatchOracle, AgreesWithRe2) {
  std::mt19937 rng(31);
  int matches = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string pattern = random_text(rng, 7, true);
    std::string path = random_text(rng, 9, false);
    expect_same(pattern, path, matches);
    // Paths the pattern can reach: its text with variables and stars
    // replaced by runs.
    std::string reachable;
    for (const auto& piece : parse_path_pattern(pattern)) {
      if (piece.kind == PatternPiece::Kind::Variable) {
        reachable += random_text(rng, 3, false) + "a";
      } else {
        for (char c : piece.text) reachable += c == '*' ? random_text(rng, 2, false) : std::string(1, c);
      }
    }
    expect_same(pattern, reachable, matches);
  }
  EXPECT_GT(matches, 600);  // the generator reaches matches, not only refusals
}

}  // namespace hiera_match_oracle_test
}  // namespace cv::telegraf
