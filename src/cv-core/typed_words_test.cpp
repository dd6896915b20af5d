/*
 * Checks the message wording against fixed cases. Each JSON value goes through both the value
 * describer and the kind describer. Name lists of one, two and four entries go through
 * expected_names_text.
 */
#include "cv-core/typed_words.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace cv::core {
namespace typed_words_test {



TEST(TypedWords, FoundValues) {
  struct Case {
    Json value;
    const char* words;
    const char* kind;
  };
  // The uint64 cases build unsigned JSON numbers; the maximum does not fit in int64 and must still
  // print in full through the unsigned branch.
  const Case cases[] = {
      {Json(nullptr), "null", "null"},
      {Json(true), "boolean `true`", "boolean"},
      {Json(-1), "integer `-1`", "integer"},
      {Json(std::uint64_t{4294967296}), "integer `4294967296`", "integer"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "integer `18446744073709551615`", "integer"},
      {Json(3.0), "floating point `3.0`", "floating point"},
      {Json(0.25), "floating point `0.25`", "floating point"},
      {Json(1e21), "floating point `1e21`", "floating point"},
      {Json("3"), R"(string "3")", "string"},
      {Json("a\"b\\c\n"), R"(string "a\"b\\c\n")", "string"},
      {Json::array(), "sequence", "sequence"},
      {Json::object(), "map", "map"},
  };
  for (const auto& c : cases) {
    // dump() names the failing case in the test output.
    EXPECT_EQ(found_value_words(c.value), c.words) << c.value.dump();
    EXPECT_EQ(found_kind_words(c.value), c.kind) << c.value.dump();
  }
  // The whole message: the found value's words and the expected text as given.
  EXPECT_EQ(invalid_type_message(Json("3"), "u32"), R"(invalid type: string "3", expected u32)");
}

TEST(TypedWords, ExpectedNameLists) {
  const std::array<std::string_view, 1> one = {"only"};
  const std::array<std::string_view, 2> two = {"a", "b"};
  const std::array<std::string_view, 4> four = {"name", "port", "protocol", "routes"};
  EXPECT_EQ(expected_names_text(one), "`only`");
  EXPECT_EQ(expected_names_text(two), "`a` or `b`");
  EXPECT_EQ(expected_names_text(four), "one of `name`, `port`, `protocol`, `routes`");
}

}  // namespace typed_words_test
}  // namespace cv::core
