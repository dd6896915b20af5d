#include "cv-core/json_text.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"

namespace cv::core {
namespace json_text_test {

// Object keys keep byte order, as std::less on strings gives it, whatever
// part of the key (the first eight bytes compared in line, or the rest)
// settles it.
TEST(JsonText, KeysInByteOrder) {
  const std::string keys[] = {"",
                              std::string(1, '\0'),
                              "a",
                              std::string("a\0b", 3),
                              "ab",
                              "abcdefgh",
                              "abcdefgh\x01",
                              "abcdefghi",
                              "abcdefghij",
                              "abcdefgz",
                              "b",
                              "z\x7f",
                              "\xC3\xA9",
                              "\xC3\xA9" "abcdefgh\x80",
                              "\xC3\xA9" "abcdefgh\xFF",
                              "\xFF"};
  for (const std::string& a : keys)
    for (const std::string& b : keys) EXPECT_EQ(JsonKeyLess()(a, b), std::less<std::string>()(a, b)) << a << " < " << b;
  Json object = Json::object();
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) object[*it] = 1;
  std::vector<std::string> order;
  for (const auto& [key, _] : object.items()) order.push_back(key);
  EXPECT_EQ(order, std::vector<std::string>(std::begin(keys), std::end(keys)));
}

TEST(JsonText, PrettyLayoutTable) {
  struct Case {
    Json value;
    const char* pretty;
    const char* compact;
  };
  const Case cases[] = {
      {Json::object(), "{}", "{}"},
      {Json::array(), "[]", "[]"},
      {Json{{"b", 1}, {"a", Json::array()}}, "{\n  \"a\": [],\n  \"b\": 1\n}", R"({"a":[],"b":1})"},
      {Json{{"x", Json{{"y", Json::array({1, true, nullptr})}}}},
       "{\n  \"x\": {\n    \"y\": [\n      1,\n      true,\n      null\n    ]\n  }\n}", R"({"x":{"y":[1,true,null]}})"},
      {Json{{"k\"\\\n", "v"}}, "{\n  \"k\\\"\\\\\\n\": \"v\"\n}", R"({"k\"\\\n":"v"})"},
      {Json("a\tb\x01" "c\x1f\b\f\r"), R"("a\tb\u0001c\u001f\b\f\r")", R"("a\tb\u0001c\u001f\b\f\r")"},
      {Json("h\xC3\xA9llo \xE2\x86\x92 \xF0\x9F\x98\x80"), "\"h\xC3\xA9llo \xE2\x86\x92 \xF0\x9F\x98\x80\"",
       "\"h\xC3\xA9llo \xE2\x86\x92 \xF0\x9F\x98\x80\""},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808", "-9223372036854775808"},
      {Json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807", "9223372036854775807"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615", "18446744073709551615"},
      {Json(0.1), "0.1", "0.1"},
      {Json(100.0), "100.0", "100.0"},
      {Json(1e16), "1e16", "1e16"},
      {Json(1e-7), "1e-7", "1e-7"},
      {Json(-0.0), "-0.0", "-0.0"},
      {Json(1.234e20), "1.234e20", "1.234e20"},
      {Json(std::nan("")), "null", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_pretty(c.value), c.pretty) << c.compact;
    EXPECT_EQ(json_compact(c.value), c.compact);
  }
}

TEST(JsonText, KeysSortByBytesNotLocale) {
  Json v = {{"\xC3\xA9", 1}, {"Z", 2}, {"a", 3}};
  EXPECT_EQ(json_compact(v), "{\"Z\":2,\"a\":3,\"\xC3\xA9\":1}");
}

TEST(JsonText, InvalidUtf8IsReplacedNotFatal) {
  EXPECT_EQ(json_compact(Json(std::string("a\xFF" "b\xC3"))), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
  // A surrogate encoded in UTF-8 is not valid text.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A truncated three-byte sequence is one replacement.
  EXPECT_EQ(utf8_lossy("\xE2\x86x"), "\xEF\xBF\xBDx");
}

// JSON for people: every character the one rule for outside texts escapes
// is written as a \u escape (beyond the plane, as a surrogate pair), so
// the text holds nothing a terminal acts on or hides; the value read back
// is the same. Letters, marks, wide characters and emoji stay as they are.
TEST(JsonText, ShownStringsEscapeWhatTheTerminalMustNotGetRaw) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain caf\u00e9 cafe\u0301 \u6771\u4eac\u3000\u90fd \U0001F600 \u0939\u093f",
       "\"plain caf\u00e9 cafe\u0301 \u6771\u4eac\u3000\u90fd \U0001F600 \u0939\u093f\""},
      {"csi\u009b31m del\x7f nel\u0085", "\"csi\\u009b31m del\\u007f nel\\u0085\""},
      {"\u202eexe.txt\u2066\u200e", "\"\\u202eexe.txt\\u2066\\u200e\""},
      {"l\u2028p\u2029", "\"l\\u2028p\\u2029\""},
      {"z\u200b\u200d\ufeff\u00ad\u3164\ufe0f", "\"z\\u200b\\u200d\\ufeff\\u00ad\\u3164\\ufe0f\""},
      {"tag\U000E0041 pua\ue000\U000F0000 un\u0378", "\"tag\\udb40\\udc41 pua\\ue000\\udb80\\udc00 un\\u0378\""},
      {"esc\x1b]52;c;SGk=\x07", "\"esc\\u001b]52;c;SGk=\\u0007\""},  // as JSON always writes them
  };
  for (const auto& [text, written] : cases) {
    EXPECT_EQ(json_compact(Json(text), JsonStrings::shown), written) << written;
    const auto read = read_json(written);
    ASSERT_TRUE(read) << written;
    EXPECT_EQ(*read, Json(text)) << written;
  }
  // Keys too, in both layouts; the plain form keeps them raw.
  const Json keyed{{"k\u202e", "v\u009b"}};
  EXPECT_EQ(json_pretty(keyed, JsonStrings::shown), "{\n  \"k\\u202e\": \"v\\u009b\"\n}");
  EXPECT_EQ(json_compact(keyed), "{\"k\u202e\":\"v\u009b\"}");
}

TEST(JsonText, FloatTexts) {
  struct Case {
    double value;
    const char* shortest;
    const char* positional;
  };
  const Case cases[] = {
      {0.0, "0.0", "0.0"},
      {1.0, "1.0", "1.0"},
      {2e3, "2000.0", "2000.0"},
      {0.25, "0.25", "0.25"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "1e-6", "0.000001"},
      {1.5e-7, "1.5e-7", "0.00000015"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1e21, "1e21", "1000000000000000000000.0"},
      {-3.5, "-3.5", "-3.5"},
      {123456.789, "123456.789", "123456.789"},
      {5e-324, "5e-324", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_text(c.value), c.shortest);
    if (c.positional) {
      EXPECT_EQ(float_text_positional(c.value), c.positional);
    }
  }
}

}  // namespace json_text_test
}  // namespace cv::core
