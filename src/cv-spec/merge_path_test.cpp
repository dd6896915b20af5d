/*
 * Tests the key path functions. Table cases must parse to the expected segments, be written in
 * canonical form and re-parse to the same segments. Segment lists with control characters, NUL,
 * bidi marks and quotes must survive a write followed by a read. Malformed texts must give exact
 * error messages, and take_identifier must stop at the first byte outside its set.
 */
#include "cv-spec/merge_path.hpp"

#include <gtest/gtest.h>

#include "cv-core/text.hpp"

namespace cv::spec {
namespace merge_path_test {

using Segments = std::vector<std::string>;

TEST(MergePath, Parses) {
  struct Case {
    std::string text;
    Segments segments;
    std::string written;  // merge_path_text of the segments
  };
  // Written forms are canonical rather than copies of the input: the text "\q" reads as q and is
  // written bare, and a quote inside a bare segment is written quoted.
  const Case cases[] = {
      {"a.b", {"a", "b"}, "a.b"},
      {"inputs", {"inputs"}, "inputs"},
      {"a.\"x.y\"", {"a", "x.y"}, "a.\"x.y\""},
      {"\"q\\\"t\"", {"q\"t"}, R"("q\"t")"},
      {"a.\"\"", {"a", ""}, "a.\"\""},
      {"\"\\n\"", {"\n"}, R"("\n")"},
      {"\"\\q\"", {"q"}, "q"},
      {"a\"b", {"a\"b"}, R"("a\"b")"},
      {"my-key_1.x", {"my-key_1", "x"}, "my-key_1.x"},
      {"a b.caf\xC3\xA9", {"a b", "caf\xC3\xA9"}, "\"a b\".\"caf\xC3\xA9\""},
  };
  for (const auto& c : cases) {
    auto p = parse_merge_path(c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error().message();
    EXPECT_EQ(*p, c.segments) << c.text;
    EXPECT_EQ(merge_path_text(*p), c.written) << c.text;
    // Reading the written form must give the segments again.
    EXPECT_EQ(*parse_merge_path(merge_path_text(*p)), c.segments) << c.text;
  }
}

TEST(MergePath, ReadingInvertsWriting) {
  // The NUL case passes its length so that the NUL byte stays in the segment.
  const Segments keys[] = {
      {"a\tb"}, {"line\nfeed", "cr\r"}, {std::string("nul\0x", 5)}, {"esc\x1b[0m"}, {"del\x7f"},
      {"bidi\u202e", "zw\u200b"}, {"q\"t\\"}, {"a.b", ""}, {"caf\xC3\xA9", "\xE2\x80\xA8"}, {"plain", "x-y_1"},
  };
  for (const auto& segments : keys) {
    const std::string text = merge_path_text(segments);
    auto back = parse_merge_path(text);
    ASSERT_TRUE(back) << text << ": " << back.error().message();
    EXPECT_EQ(*back, segments) << text;
  }
  EXPECT_EQ(merge_path_text({"a\tb"}), R"("a\tb")");
  EXPECT_EQ(*parse_merge_path(R"("\u{1F600}")"), Segments{"\xF0\x9F\x98\x80"});
  // The bad escapes cover missing braces, no digits, a non-hex digit, a surrogate, a value past
  // U+10FFFF and a missing closing brace.
  for (const char* bad : {R"("\u1b")", R"("\u{}")", R"("\u{zz}")", R"("\u{d800}")", R"("\u{110000}")", R"("\u{1b")"})
    EXPECT_EQ(parse_merge_path(bad).error().message(), "invalid \\u escape in " + cv::core::quote_text(bad)) << bad;
}

TEST(MergePath, Errors) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The empty text counts as one empty unquoted segment, and the dangling escape message does not
  // name the text.
  const Case cases[] = {
      {"", R"(empty segment in "")"},
      {".a", R"(empty segment in ".a")"},
      {"a.", R"(empty segment in "a.")"},
      {"a..b", R"(empty segment in "a..b")"},
      {"a.\"b", R"(unterminated quote in "a.\"b")"},
      {"\"ab\\", "dangling escape"},
      {"\"a\"b", R"(unexpected 'b' after quoted segment in "\"a\"b")"},
      {"\"a\"\"", R"(unexpected '"' after quoted segment in "\"a\"\"")"},
      {"\"a\"'", R"(unexpected '\'' after quoted segment in "\"a\"'")"},
      {"\"a\"\t", R"(unexpected '\t' after quoted segment in "\"a\"\t")"},
  };
  for (const auto& c : cases) {
    auto p = parse_merge_path(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().message(), c.message) << c.text;
  }
}

TEST(MergePath, TakeIdentifier) {
  EXPECT_EQ(take_identifier("cpu_limit.value"), "cpu_limit");
  EXPECT_EQ(take_identifier(" cpu"), "");
  EXPECT_EQ(take_identifier("a-b"), "a");
  EXPECT_EQ(take_identifier("x9]"), "x9");
  EXPECT_EQ(take_identifier("caf\xC3\xA9"), "caf");
  EXPECT_EQ(take_identifier(""), "");
}

}  // namespace merge_path_test
}  // namespace cv::spec
