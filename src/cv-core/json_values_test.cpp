/*
 * Unit tests pinning how the JSON helpers order object keys, keep number forms through
 * canonical_json, and build JSON from string maps and lists.
 */
#include "cv-core/json_values.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace cv::core {
namespace json_values_test {

TEST(JsonValues, SortedEntriesInByteOrder) {
  // Keys compare as unsigned bytes: "B" (0x42) comes before every lower-case key, "a" comes before
  // "aa" as its prefix, and the key starting with byte 0xC3 sorts after "z" (0x7A).
  const Json obj = {{"b", 1}, {"a", 2}, {"B", 3}, {"aa", 4}, {"\xC3\xA9", 5}, {"z", 6}};
  std::vector<std::string> keys;
  for (const auto& [k, v] : sorted_object_entries(obj)) keys.emplace_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "aa", "b", "z", "\xC3\xA9"}));
  // Each entry pairs a key with a pointer to its value, so the first entry, "B", dereferences to
  // 3.
  EXPECT_EQ(*sorted_object_entries(obj)[0].second, Json(3));
  EXPECT_TRUE(sorted_object_entries(Json::object()).empty());
}

TEST(JsonValues, CanonicalJsonKeepsContentAndNumberForms) {
  const Json value = {
      {"list", {3, 1, 2}},
      {"objs", {{{"y", 1}, {"x", 2}}, {{"b", nullptr}}}},
      {"int", 1},
      {"float", 1.0},
      {"big", std::numeric_limits<std::uint64_t>::max()},
      {"empty", Json::object()},
      {"none", Json::array()},
      {"null", nullptr},
  };
  const Json c = canonical_json(value);
  EXPECT_EQ(c, value);
  EXPECT_TRUE(c["int"].is_number_integer());
  EXPECT_TRUE(c["float"].is_number_float());
  EXPECT_TRUE(c["big"].is_number_unsigned());
  EXPECT_EQ(c["big"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  // The list keeps its order 3,1,2 because array order is content; only the keys inside nested
  // objects come out sorted, with "x" before "y".
  EXPECT_EQ(json_compact(c["list"]), "[3,1,2]");
  EXPECT_EQ(json_compact(c["objs"]), R"([{"x":2,"y":1},{"b":null}])");
  EXPECT_EQ(canonical_json(c), c);
  EXPECT_EQ(canonical_json(Json(nullptr)), Json(nullptr));
}

TEST(JsonValues, StringMapAndList) {
  EXPECT_EQ(json_compact(spec_string_map_to_json({{"b", "2"}, {"a", "1"}})), R"({"a":"1","b":"2"})");
  EXPECT_EQ(json_compact(spec_string_map_to_json({})), "{}");
  EXPECT_EQ(json_compact(strings_to_json_array({"x", "", "x"})), R"(["x","","x"])");
  EXPECT_EQ(json_compact(strings_to_json_array({})), "[]");
}

}  // namespace json_values_test
}  // namespace cv::core
