/*
 * Table-driven tests of parse_json_or_lines_table: successful results are gathered into one JSON
 * array and compared with expected JSON text, and each failure's message is compared exactly.
 */
#include <gtest/gtest.h>

#include "cv-commands/table_file.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace table_file_test {

using cv::testing::json_value;

// On a parse failure it records the parser's message and returns an empty array, so the comparison
// still runs and fails too.
core::Json rows_json(std::string_view text) {
  auto rows = parse_json_or_lines_table(text);
  EXPECT_TRUE(rows.has_value()) << text << ": " << rows.error();
  core::Json out = core::Json::array();
  if (rows)
    for (auto& r : *rows) out.push_back(r);
  return out;
}

TEST(TableFile, ReadsBothForms) {
  struct Row {
    std::string text;
    std::string rows;
  };
  // The cases show cells kept as strings even when numeric, CR LF endings trimmed, a header
  // followed only by blank lines giving no rows, and a last line without a newline still read.
  for (const Row& row : std::vector<Row>{
           {"[]", "[]"},
           {" [ {\"a\": 1, \"b\": [true]} ] \n", R"([{"a":1,"b":[true]}])"},
           {"name , ip\nweb ,10.0.0.1\n", R"([{"ip":"10.0.0.1","name":"web"}])"},
           {"n\r\n42\r\n", R"([{"n":"42"}])"},
           {"a,a\n1,2\n", R"([{"a":"2"}])"},
           {"a,\n1,\n", R"([{"":"","a":"1"}])"},
           {"\n  \nh\n", "[]"},
           {"h\n\n \t\nx\n\ny", R"([{"h":"x"},{"h":"y"}])"},
           // A top-level object is no JSON table: its first line is a header.
           {"{\"a\": 1}", R"([])"},
       })
    EXPECT_EQ(rows_json(row.text), json_value(row.rows)) << row.text;
}

TEST(TableFile, Failures) {
  struct Row {
    std::string text;
    std::string message;
  };
  // Row numbers count non-blank lines only, so in the second mismatch case the line "3" is row 3
  // though it is the fifth line; a line holding only a full-width space also counts as blank.
  for (const Row& row : std::vector<Row>{
           {"", "an empty table"},
           {" \n\t\r\n\u3000\n", "an empty table"},
           {"[{}, 1]", "a JSON table is an array of objects"},
           {"a,b\n1,2,3\n", "row 2: 3 cells for 2 columns"},
           // Blank lines between rows are not counted.
           {"a,b\n1,2\n\n\n3\n", "row 3: 1 cells for 2 columns"},
           {"a\n1\n2,3\n4,5,6\n", "row 3: 2 cells for 1 columns"},
       }) {
    auto rows = parse_json_or_lines_table(row.text);
    ASSERT_FALSE(rows.has_value()) << row.text;
    EXPECT_EQ(rows.error(), row.message);
  }
}

}  // namespace table_file_test
}  // namespace cv::commands
