/*
 * Tests read_base_info against accepted inputs and against malformed inputs, whose exact messages,
 * including line and column, are compared. Also tests that base_info_text leaves absent values
 * out.
 */
#include "cv-commands/workcopy/base_record.hpp"

#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace base_record_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

TEST(BaseInfoReader, AcceptedForms) {
  struct Case {
    const char* text;
    BaseInfo expected;
  };
  // Accepted forms include a null change_set read as absent, trailing whitespace, nested unknown
  // members skipped, members in any order, both array forms (also mixed inside an object) and the
  // smallest int64.
  const Case cases[] = {
      {R"({"revision": 12})", {12, std::nullopt}},
      {"{\"revision\":-3,\"change_set\":null}\n\r\t ", {-3, std::nullopt}},
      {R"({"extra":{"a":[1,{"b":null}]},"revision":4,"change_set":{"id":"cs1","number":9,"state":null,"x":1}})",
       {4, ChangeSetRef{"cs1", 9, std::nullopt}}},
      {R"({"change_set":{"number":2,"id":"a\"b","state":"open"},"revision":1})", {1, ChangeSetRef{"a\"b", 2, "open"}}},
      {R"([7,["id",3,"merged"]])", {7, ChangeSetRef{"id", 3, "merged"}}},
      {R"([7,null])", {7, std::nullopt}},
      {R"({"revision":1,"change_set":["id",3,null]})", {1, ChangeSetRef{"id", 3, std::nullopt}}},
      {R"({"revision":-9223372036854775808})", {std::numeric_limits<std::int64_t>::min(), std::nullopt}},
  };
  for (const auto& c : cases) {
    auto base = read_base_info(c.text);
    ASSERT_TRUE(base) << c.text << ": " << base.error().text();
    EXPECT_EQ(*base, c.expected) << c.text;
  }
}

TEST(BaseInfoReader, ErrorsNameTheFieldAndPlace) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Each error text is compared whole, and the column is where the reader stopped: for "{}" it is
  // 2, the closing brace. Duplicate members, strings, floats, out-of-range integers and wrong
  // array lengths are all rejected. "[1,null,3]" is reported as trailing characters rather than as
  // a wrong length.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `revision` at line 1 column 2"},
      {R"({"change_set":null})", "missing field `revision` at line 1 column 19"},
      {R"({"revision":1,"revision":2})", "duplicate field `revision` at line 1 column 24"},
      {R"({"revision":1,"change_set":null,"change_set":null})", "duplicate field `change_set` at line 1 column 44"},
      {R"({"revision":"5"})", "invalid type: string \"5\", expected i64 at line 1 column 15"},
      {R"({"revision":1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 15"},
      {R"({"revision":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 32"},
      {R"({"revision":[]})", "invalid type: sequence, expected i64 at line 1 column 12"},
      {"{\n  \"revision\": true\n}", "invalid type: boolean `true`, expected i64 at line 2 column 18"},
      {R"({"revision":1} x)", "trailing characters at line 1 column 16"},
      {R"({"revision":1,})", "trailing comma at line 1 column 15"},
      {"5", "invalid type: integer `5`, expected struct BaseInfo at line 1 column 1"},
      {"[1]", "invalid length 1, expected struct BaseInfo with 2 elements at line 1 column 3"},
      {"[]", "invalid length 0, expected struct BaseInfo with 2 elements at line 1 column 2"},
      {"[1,null,3]", "trailing characters at line 1 column 9"},
      {R"([1,["a",2]])", "invalid length 2, expected struct ChangeSetRef with 3 elements at line 1 column 10"},
      {R"({"revision":1,"change_set":{"id":"x"}})", "missing field `number` at line 1 column 37"},
      {R"({"revision":1,"change_set":{"number":1}})", "missing field `id` at line 1 column 39"},
      {R"({"revision":1,"change_set":5})", "invalid type: integer `5`, expected struct ChangeSetRef at line 1 column 28"},
      {R"({"revision":1,"change_set":{"id":7,"number":1}})", "invalid type: integer `7`, expected a string at line 1 column 34"},
      {R"({"revision":1,"change_set":{"id":"x","number":1,"state":false}})",
       "invalid type: boolean `false`, expected a string at line 1 column 61"},
      {R"({"revision":tru})", "expected ident at line 1 column 16"},
      // An unknown member is passed over as serde_json ignores one: its
      // nesting is not limited, only its syntax checked.
      {"{\"revision\":1,\"x\":" + std::string(128, '['), "EOF while parsing a list at line 1 column 146"},
  };
  // ASSERT_FALSE stops at the first case that parses, so a later case is not checked until it is
  // fixed.
  for (const auto& c : cases) {
    auto base = read_base_info(c.text);
    ASSERT_FALSE(base) << c.text;
    EXPECT_EQ(base.error().text(), c.error) << c.text;
  }
}

// A missing change_set leaves only "revision", a missing state ends the object after "number", and
// the quote in an id comes out escaped.
TEST(BaseInfoWriter, LayoutLeavesOutAbsentValues) {
  EXPECT_EQ(base_info_text({5, std::nullopt}), "{\n  \"revision\": 5\n}\n");
  EXPECT_EQ(base_info_text({-2, ChangeSetRef{"c\"1", 3, std::nullopt}}),
            "{\n  \"revision\": -2,\n  \"change_set\": {\n    \"id\": \"c\\\"1\",\n    \"number\": 3\n  }\n}\n");
  EXPECT_EQ(base_info_text({1, ChangeSetRef{"c", 3, "open"}}),
            "{\n  \"revision\": 1,\n  \"change_set\": {\n    \"id\": \"c\",\n    \"number\": 3,\n    \"state\": \"open\"\n  }\n}\n");
}

}  // namespace base_record_test
}  // namespace cv::commands
