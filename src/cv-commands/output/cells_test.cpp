/*
 * Pins the exact texts of the cell helpers in tables of input and expected output. The cases cover
 * each JSON type, member and pointer lookup including escapes and bad indices, timestamp
 * shortening with offsets and fallbacks, and integer reading.
 */
#include "cv-commands/output/cells.hpp"

#include <gtest/gtest.h>

#include "cv-core/json_values.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace output_cells_test {

using testing::json_value;

TEST(CellText, ByJsonType) {
  // The float cases show whole numbers keeping ".0", while very large or small magnitudes switch
  // to exponent form.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "-"},
      {"true", "yes"},
      {"false", "no"},
      {"3", "3"},
      {"-3", "-3"},
      {"3.0", "3.0"},
      {"2.5e-7", "2.5e-7"},
      {"1e300", "1e300"},
      {"1e2", "100.0"},
      {"0.0", "0.0"},
      {"0.00001", "0.00001"},
      {"1e16", "1e16"},
      {"18446744073709551615", "18446744073709551615"},
      {"\"web\"", "web"},
      {"\"\"", "-"},
      {"[]", "-"},
      {"{}", "-"},
      {"[1,2]", "1,2"},
      {"[[1,2],[]]", "1,2,-"},
      {"{\"a\":[1,2],\"b\":null}", "a=1,2,b=-"},
      {"{\"display_name\":null,\"id\":7}", "display_name=-,id=7"},
      {"{\"display_name\":\"\",\"id\":7}", ""},
      {"{\"display_name\":\"Ops\",\"id\":7}", "Ops"},
      {"{\"display_name\":5,\"id\":7}", "display_name=5,id=7"},
      {"{\"slug\":\"ops\",\"id\":1}", "id=1,slug=ops"},
      {"{\"b\":true,\"a\":1}", "a=1,b=yes"},
      {"[\"a\",\"\",{}]", "a,-,-"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(cell_text(json_value(in)), want) << in;
}

TEST(CellText, ObjectEntryTexts) {
  // The nested object and its empty array flatten to "b=x=-", and "a" comes first by key order.
  EXPECT_EQ(object_entry_texts(json_value(R"({"b":{"x":[]},"a":"q"})")), (std::vector<std::string>{"a=q", "b=x=-"}));
  EXPECT_TRUE(object_entry_texts(json_value("[1]")).empty());
}

TEST(CellAt, MembersAndPointers) {
  // Keys containing '/' and '~', an empty key, a null member and arrays exercise every pointer
  // rule.
  const auto item = json_value(R"({"name":"web","n":null,"e":"","version":null,"v":{"count":4},
    "items":[{"name":"first"}],"a/b":"slash","m~n":"tilde","":"empty key","arr":[10,20]})");
  // "/items/01" has a leading zero, "/items/-" is no digit string, "/m~2n" and "/m~" are bad
  // escapes, and the last index exceeds 19 digits. Each gives "-".
  const std::pair<const char*, const char*> cases[] = {
      {"name", "web"},
      {"missing", "-"},
      {"n", "-"},
      {"e", "-"},
      {"/version/count", "-"},
      {"/v/count", "4"},
      {"/items/0/name", "first"},
      {"/items/1/name", "-"},
      {"/items/01/name", "-"},
      {"/items/-", "-"},
      {"/a~1b", "slash"},
      {"/m~0n", "tilde"},
      {"/m~2n", "-"},
      {"/m~", "-"},
      {"/", "empty key"},
      {"/arr/1", "20"},
      {"/arr/1/x", "-"},
      {"/arr/99999999999999999999999", "-"},
  };
  for (auto [key, want] : cases) EXPECT_EQ(cell_at(item, key), want) << key;
  // Rows that are not objects give "-" everywhere.
  EXPECT_EQ(cell_at(json_value(R"("text")"), "name"), "-");
  EXPECT_EQ(cell_at(json_value("[1]"), "/0"), "1");
  EXPECT_EQ(cell_at(json_value("null"), "/a"), "-");
}

TEST(CellTime, ShortensToWholeSecondsInUtc) {
  // Each case runs through both shorten_timestamp and cell_time, which must agree.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-01T12:34:56.789012+00:00", "2024-05-01T12:34:56Z"},
      {"2024-05-01T12:34:56Z", "2024-05-01T12:34:56Z"},
      {"2024-05-01T12:34:56.5Z", "2024-05-01T12:34:56Z"},
      {"2026-01-31T10:20:30.123456Z", "2026-01-31T10:20:30Z"},
      {"2024-05-01T12:34:56.789", "2024-05-01T12:34:56Z"},  // no offset: cut
      {"2024-05-01", "2024-05-01"},
      {"2024-05-01T12:34:56", "2024-05-01T12:34:56"},  // 19 bytes: unchanged
      {"-", "-"},
      // Offsets are applied, not dropped.
      {"2024-05-01T12:34:56+02:00", "2024-05-01T10:34:56Z"},
      {"2024-05-01T01:00:00.25-03:30", "2024-05-01T04:30:00Z"},
      {"2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00Z"},
      {"2023-12-31T23:00:00-01:00", "2024-01-01T00:00:00Z"},
      {"2024-05-01T12:34:56+23:59", "2024-04-30T12:35:56Z"},
      {"2024-05-01T23:59:60Z", "2024-05-02T00:00:00Z"},  // a leap second
      {"0000-01-01T00:30:00+01:00", "0000-01-01T00:30:00Z"},  // before year 0: cut
      // Not RFC 3339 (an offset without its colon): cut, the offset dropped.
      {"2024-05-01T12:34:56+0200", "2024-05-01T12:34:56Z"},
      // Not a date-time: keep the old cut, but never inside a character.
      {"abcdefghijTklmnopq\xC3\xA9xyz", "abcdefghijTklmnopq\xC3\xA9xyz"},
      {"abcdefghijTklmnopqr\xC3\xA9xyz", "abcdefghijTklmnopqrZ"},
      {"abcdefghijTklmnopqrsZZZ", "abcdefghijTklmnopqrZ"},
      {"2024-05-01T12:34:5\xC3\xA9", "2024-05-01T12:34:5\xC3\xA9"},
  };
  for (auto [in, want] : cases) {
    EXPECT_EQ(shorten_timestamp(in), want) << in;
    EXPECT_EQ(cell_time(core::Json{{"t_at", in}}, "t_at"), want) << in;
  }
  // A missing key shows "-" and stays unchanged.
  EXPECT_EQ(cell_time(json_value("{}"), "t_at"), "-");
}

TEST(Cells, Int64AndTexts) {
  EXPECT_EQ(as_int64(json_value("7")), 7);
  EXPECT_EQ(as_int64(json_value("-7")), -7);
  // This is one above the signed 64-bit maximum, so it gives nothing.
  EXPECT_EQ(as_int64(json_value("9223372036854775808")), std::nullopt);
  EXPECT_EQ(as_int64(json_value("2.0")), std::nullopt);
  EXPECT_EQ(as_int64(json_value("\"5\"")), std::nullopt);
  EXPECT_EQ(compact_at(json_value(R"({"n":"5"})"), "n"), "\"5\"");
  EXPECT_EQ(compact_at(json_value("{}"), "n"), "null");
  EXPECT_EQ(text_at(json_value(R"({"s":1})"), "s"), "");
  // collect_json_texts keeps only the string elements of an array, and an object gives none.
  EXPECT_EQ(core::collect_json_texts(json_value(R"(["a",1,null,"b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(core::collect_json_texts(json_value(R"({"a":"b"})")).empty());
}

}  // namespace output_cells_test
}  // namespace cv::commands
