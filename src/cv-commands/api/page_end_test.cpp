#include "cv-commands/api/page_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cv::commands {
namespace page_end_test {

TEST(CursorFromPageEnd, FindsTheLastTopLevelCursorOfAValidPage) {
  struct Case {
    const char* page;
    std::optional<std::string> cursor;
  };
  const Case cases[] = {
      {R"({"items":[1,2],"next_cursor":"p2"})", "p2"},
      {"{\"items\" : [ ] ,\n \"next_cursor\" :\t\"p2\" }\r\n", "p2"},
      {R"({"next_cursor":"p2","items":[{"next_cursor":"inner"}]})", "p2"},
      {R"({"items":[],"next_cursor":"p2","total":{"a":[1,"]"]},"z":-1.5e3,"t":true})", "p2"},
      {R"({"items":[],"next_cursor":"a\"b\\","x":"\\"})", "a\"b\\"},
      {R"({"items":[],"next_cursor":"\u00e9\ud83d\ude00"})", "\xc3\xa9\xf0\x9f\x98\x80"},
      {R"({"items":[],"next_cursor":""})", ""},
      // The later of two members wins, as when the page is read.
      {R"({"next_cursor":"a","items":[],"next_cursor":"b"})", "b"},
      {R"({"next\u005fcursor":"escaped"})", "escaped"},
      // A member whose text holds what looks like the member.
      {R"({"items":["\",\"next_cursor\":\"fake"],"next":1})", std::nullopt},
      {R"({"items":[],"next_cursor":null})", std::nullopt},
      {R"({"items":[],"next_cursor":7})", std::nullopt},
      {R"({"items":[]})", std::nullopt},
      {"{}", std::nullopt},
      {"[1,2]", std::nullopt},
      {R"("next_cursor")", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"a" "next_cursor":"x"})", std::nullopt},
      // Only the members from the end to the cursor are looked at: what comes
      // before is for the reading of the page to judge.
      {R"(,"next_cursor":"x"})", "x"},
      {R"({"next_cursor":"\x"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cursor_from_page_end(c.page), c.cursor) << c.page;
}

TEST(CursorFromPageEnd, LongPagesAreWalkedWithoutRecursion) {
  std::string deep = R"({"next_cursor":"p9","items":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(cursor_from_page_end(deep), "p9");
  std::string slashes = R"({"next_cursor":"c","x":")" + std::string(50000, '\\') + R"("})";
  EXPECT_EQ(cursor_from_page_end(slashes), "c");
}

}  // namespace page_end_test
}  // namespace cv::commands
