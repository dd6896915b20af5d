/*
 * Checks the conversion of parsed values into JSON with table-driven cases: unescaping, number and
 * scalar reading, plugins inside arrays, hash key order and collisions, and the merging of
 * repeated attributes. Expected results are written as JSON text and parsed with json_value before
 * comparing, so each row reads as the output it asks for.
 */
#include <gtest/gtest.h>

#include "cv-lscl/to_json.hpp"
#include "support/json.hpp"

namespace cv::lscl {
namespace to_json_test {

using cv::testing::json_value;

// Builders for parsed values. str defaults to a double quote, and attr sets position 0, which the
// conversion never reads.
LsclValue num(std::string t) { return LsclNumber{std::move(t)}; }
LsclValue word(std::string t) { return LsclBareword{std::move(t)}; }
LsclValue str(std::string t, char q = '"') { return LsclString{std::move(t), q}; }
LsclHashEntry entry(LsclHashKey k, LsclValue v) { return LsclHashEntry{std::move(k), std::move(v)}; }
LsclAttribute attr(std::string name, LsclValue v) { return LsclAttribute{std::move(name), std::move(v), 0}; }

// plain keeps backslashes as written and escaped resolves them; both read bare true and false as
// booleans.
constexpr ConvertFlags plain{.escapes = false, .bareword_booleans = true};
constexpr ConvertFlags escaped{.escapes = true, .bareword_booleans = true};

TEST(LsclUnescape, Table) {
  struct Row {
    std::string raw;
    std::string on;
  };
  // Rows cover several edge cases. An unknown escape and a trailing backslash are kept (\q\), and
  // a backslash before a two-byte UTF-8 character keeps the character whole. \\t yields a
  // backslash then t, because the pair is consumed before t is seen. The \0 result is built with
  // an explicit length so the NUL is not cut off.
  for (const Row& r : std::vector<Row>{
           {R"(a\tb)", "a\tb"},
           {R"(\"\'\\\n\r)", "\"'\\\n\r"},
           {R"(x\0y)", std::string("x\0y", 3)},
           {R"(\q\)", R"(\q\)"},
           {"\\\xc3\xa9", "\\\xc3\xa9"},
           {R"(\\t)", R"(\t)"},
           {"", ""},
       }) {
    EXPECT_EQ(unescape_lscl_string(r.raw, true), r.on) << r.raw;
    // With escapes off, every row must come back byte for byte unchanged, the empty one included.
    EXPECT_EQ(unescape_lscl_string(r.raw, false), r.raw) << r.raw;
  }
}

TEST(LsclValueToJson, Scalars) {
  struct Row {
    LsclValue value;
    std::string json;
  };
  // Expected texts parse to their own JSON kind: 7 is an integer, while 1.0 and
  // 9.223372036854776e18 are floats. A number wrongly kept as text therefore differs from a quoted
  // expectation. The zero followed by 400 sevens overflows a double as well, so it stays text.
  for (const Row& r : std::vector<Row>{
           {num("5044"), "5044"},
           {num("007"), "7"},
           {num("-0"), "0"},
           // A leading zero reads in base 8, as the pipeline loader reads it.
           {num("010"), "8"},
           {num("-010"), "-8"},
           {num("00"), "0"},
           {num("-0007"), "-7"},
           {num("0777777777777777777777"), "9223372036854775807"},
           {num("-01000000000000000000000"), "-9223372036854775808"},
           {num("01000000000000000000000"), "9.223372036854776e18"},
           {num("0" + std::string(400, '7')), R"("0)" + std::string(400, '7') + "\""},
           {num("08"), R"("08")"},  // never from the parser, which refuses it
           {num("010.5"), "10.5"},
           {num("1.50"), "1.5"},
           {num("99999999999999999999"), "1e20"},
           {num("-9223372036854775808"), "-9223372036854775808"},
           {num("1."), "1.0"},
           {num("1e999"), R"("1e999")"},
           {num("--1"), R"("--1")"},
           {word("true"), "true"},
           {word("false"), "false"},
           {word("server"), R"("server")"},
           {str(R"(a\tb)"), R"("a\\tb")"},
       })
    EXPECT_EQ(lscl_value_to_json(r.value, plain), json_value(r.json)) << r.json;
  // Only bareword_booleans is set; escapes keeps its default of false, and true stays a string.
  EXPECT_EQ(lscl_value_to_json(word("true"), ConvertFlags{.bareword_booleans = false}), json_value(R"("true")"));
  // The same quoted text as the plain row becomes a real tab once escapes are on.
  EXPECT_EQ(lscl_value_to_json(str(R"(a\tb)"), escaped), core::Json("a\tb"));
}

TEST(LsclValueToJson, PluginArrayAndNestedHash) {
  LsclPlugin codec{"json_lines", {attr("charset", str("UTF-8")), attr("id", str("c1"))}, 3};
  // A plugin inside an array becomes a one-member object of its name and options, and its position
  // 3 appears nowhere.
  LsclValue array = LsclArray{num("1"), word("x"), LsclValue(codec)};
  EXPECT_EQ(lscl_value_to_json(array, plain),
            json_value(R"([1, "x", {"json_lines": {"charset": "UTF-8", "id": "c1"}}])"));
}

TEST(LsclHashToJson, KeysOrderedByBytesLastWins) {
  struct Row {
    LsclHash hash;
    ConvertFlags flags;
    std::string json;
  };
  // In these rows, a bareword a and a quoted 'a' share a key, and the later 3 wins. The number key
  // 007 keeps its text. The number 1 and the string "1" collide in either order, the later
  // winning. a\'b unescapes to a'b and collides with the double-quoted a'b. A nested hash is
  // ordered too.
  for (const Row& r : std::vector<Row>{
           {{}, plain, "{}"},
           {{entry(LsclBareword{"b"}, num("1")), entry(LsclBareword{"a"}, num("2")), entry(LsclString{"a", '\''}, num("3"))},
            plain,
            R"({"a": 3, "b": 1})"},
           {{entry(LsclNumber{"007"}, num("1"))}, plain, R"({"007": 1})"},
           {{entry(LsclNumber{"1"}, num("1")), entry(LsclString{"1", '"'}, num("2"))}, plain, R"({"1": 2})"},
           {{entry(LsclString{"1", '\''}, num("1")), entry(LsclNumber{"1"}, num("2"))}, plain, R"({"1": 2})"},
           {{entry(LsclString{R"(a\tb)", '"'}, num("1"))}, escaped, "{\"a\\tb\": 1}"},
           {{entry(LsclString{R"(a\tb)", '"'}, num("1"))}, plain, R"({"a\\tb": 1})"},
           {{entry(LsclString{R"(a\'b)", '\''}, num("1")), entry(LsclString{"a'b", '"'}, num("2"))},
            escaped,
            R"({"a'b": 2})"},
           {{entry(LsclBareword{"outer"}, LsclHash{entry(LsclBareword{"z"}, num("1")), entry(LsclBareword{"y"}, num("2"))})},
            plain,
            R"({"outer": {"y": 2, "z": 1}})"},
       })
    EXPECT_EQ(lscl_hash_to_json(r.hash, r.flags), json_value(r.json)) << r.json;

  // Byte order: "B" < "a", "10" < "9", "a" < "a1".
  core::Json ordered = lscl_hash_to_json(
      {entry(LsclBareword{"a1"}, num("1")), entry(LsclBareword{"9"}, num("1")), entry(LsclBareword{"a"}, num("1")),
       entry(LsclBareword{"10"}, num("1")), entry(LsclBareword{"B"}, num("1"))},
      plain);
  // Collecting keys in iteration order checks the order itself, not only which members are
  // present.
  std::vector<std::string> keys;
  for (auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"10", "9", "B", "a", "a1"}));
}

TEST(LsclAttributesToOptions, RepeatedAttributesMerge) {
  struct Row {
    std::vector<LsclAttribute> attributes;
    std::string json;
  };
  // In these rows, two different strings collect into an array, and equal barewords stay once. Two
  // hashes merge key by key. A string then an array nests the array, since only an earlier array
  // is extended. Array, array, string flattens into one list. Number 1 and string "1" differ in
  // kind, so both are kept.
  for (const Row& r : std::vector<Row>{
           {{attr("add_tag", str("a")), attr("add_tag", str("b"))}, R"({"add_tag": ["a", "b"]})"},
           {{attr("codec", word("json")), attr("codec", word("json"))}, R"({"codec": "json"})"},
           {{attr("add_field", LsclHash{entry(LsclBareword{"a"}, num("1"))}),
             attr("add_field", LsclHash{entry(LsclBareword{"b"}, num("2"))})},
            R"({"add_field": {"a": 1, "b": 2}})"},
           {{attr("tags", str("a")), attr("tags", LsclArray{str("b")})}, R"({"tags": ["a", ["b"]]})"},
           {{attr("tags", LsclArray{str("a")}), attr("tags", LsclArray{str("b")}), attr("tags", str("c"))},
            R"({"tags": ["a", "b", "c"]})"},
           {{attr("n", num("1")), attr("n", str("1"))}, R"({"n": [1, "1"]})"},
       })
    EXPECT_EQ(lscl_attributes_to_options(r.attributes, plain), json_value(r.json)) << r.json;
}

TEST(LsclMergeOptionValues, NestedObjectsMergeByTheSameRules) {
  // Inside merged objects the rules apply per key: x holds 1 then 2 and becomes [1, 2], while the
  // equal strings under b stay once.
  EXPECT_EQ(merge_option_values(json_value(R"({"a": {"x": 1}, "b": "s"})"), json_value(R"({"a": {"x": 2}, "b": "s"})")),
            json_value(R"({"a": {"x": [1, 2]}, "b": "s"})"));
  // Booleans count as scalars: equal ones stay single, and different ones pair up.
  EXPECT_EQ(merge_option_values(json_value("true"), json_value("true")), json_value("true"));
  EXPECT_EQ(merge_option_values(json_value("true"), json_value("false")), json_value("[true, false]"));
}

}  // namespace to_json_test
}  // namespace cv::lscl
