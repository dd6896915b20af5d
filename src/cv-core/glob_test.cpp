/*
 * Table tests of compile_glob. Each valid pattern must keep its text unchanged and give exactly
 * the listed tokens, and each invalid one must fail with the listed message.
 */
#include "cv-core/glob.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace glob_test {

// Builds an expected Class token. Its c field stays 0, as compile_glob leaves it, because the
// defaulted equality compares every field.
GlobToken cls(std::vector<GlobRange> ranges, bool negated = false) {
  GlobToken t;
  t.kind = GlobTokenKind::Class;
  t.ranges = std::move(ranges);
  t.negated = negated;
  return t;
}

TEST(Glob, CompilesToTokens) {
  using T = GlobToken;
  struct Case {
    std::string pattern;
    std::vector<GlobToken> tokens;
  };
  // These cases pin the class rules: '^' is an ordinary member and only '!' negates, a leading ']'
  // is literal, '-' at either end or escaped is literal, a range of two-byte UTF-8 characters
  // compares decoded code points, and ']' and '-' outside a class are plain literals.
  const Case cases[] = {
      {"", {}},
      {"a**b", {T::literal('a'), T::any_run(), T::literal('b')}},
      {"**", {T::any_run()}},
      {"*?*", {T::any_run(), T::any_char(), T::any_run()}},
      {"\\*", {T::literal('*')}},
      {"\\\\", {T::literal('\\')}},
      {"[!abc]", {cls({{'a', 'a'}, {'b', 'b'}, {'c', 'c'}}, true)}},
      {"[^abc]", {cls({{'^', '^'}, {'a', 'a'}, {'b', 'b'}, {'c', 'c'}})}},
      {"[]]", {cls({{']', ']'}})}},
      {"[!]a]", {cls({{']', ']'}, {'a', 'a'}}, true)}},
      {"[a-]", {cls({{'a', 'a'}, {'-', '-'}})}},
      {"[-a]", {cls({{'-', '-'}, {'a', 'a'}})}},
      {"[a\\-z]", {cls({{'a', 'a'}, {'-', '-'}, {'z', 'z'}})}},
      {"[a-a]", {cls({{'a', 'a'}})}},
      {"host[0-9]", {T::literal('h'), T::literal('o'), T::literal('s'), T::literal('t'), cls({{'0', '9'}})}},
      {"[\xC3\xA9-\xC3\xBC]", {cls({{0xE9, 0xFC}})}},
      {"]-", {T::literal(']'), T::literal('-')}},
  };
  for (const auto& c : cases) {
    auto g = compile_glob(c.pattern);
    ASSERT_TRUE(g) << c.pattern << ": " << g.error().message();
    EXPECT_EQ(g->pattern, c.pattern);
    EXPECT_EQ(g->tokens, c.tokens) << c.pattern;
  }
  // Selector-style patterns that must compile; only success is checked.
  for (const char* ok : {"web-*", "*-prod", "db-??", "host[0-9][0-9]"}) EXPECT_TRUE(compile_glob(ok)) << ok;
}

TEST(Glob, Errors) {
  struct Case {
    std::string pattern;
    const char* message;
  };
  // "[]" and "[!]" fail as unterminated because their first ']' is taken as a member. In "[a-\]]"
  // the escaped ']' becomes the high end of the range, and since it sorts below 'a' the range is
  // reported as reversed.
  const Case cases[] = {
      {"host[0-9", "unterminated ["},
      {"[", "unterminated ["},
      {"[]", "unterminated ["},
      {"[!]", "unterminated ["},
      {"a\\", "trailing backslash"},
      {"[a\\", "trailing backslash"},
      {"[a-\\", "trailing backslash"},
      {"[z-a]", "reversed range z-a"},
      {"[a-\\]]", "reversed range a-]"},
      {"[\xC3\xBC-\xC3\xA9]", "reversed range \xC3\xBC-\xC3\xA9"},
  };
  for (const auto& c : cases) {
    auto g = compile_glob(c.pattern);
    ASSERT_FALSE(g) << c.pattern;
    // Only message() is compared, so any context added to the error does not count.
    EXPECT_EQ(g.error().message(), c.message) << c.pattern;
  }
}

}  // namespace glob_test
}  // namespace cv::core
