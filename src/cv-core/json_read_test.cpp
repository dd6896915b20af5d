/*
 * Tests the strict JSON reader from several sides. Table tests pin error texts and positions, the
 * depth limit and the number kinds. Each malformed text is run through read_json, parse_json and
 * JsonReader::skip followed by finish. DocumentMaker builds random valid texts; expect_same checks
 * them against Json::parse, and they are also round-tripped through json_compact and json_pretty.
 * The last tests drive the cursor calls in the order a typed reader uses them (peek, enter,
 * next_key or next_element, colon, value, end_object or end_array, leave, finish) and check the
 * JsonReadOptions switches.
 */
#include "cv-core/json_read.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv-core/json_values.hpp"

namespace cv::core {
namespace json_read_test {

// Every case must fail read_json and parse_json with the same text, and skip then finish must fail
// with skip_error when it is given, or else with the same error.
TEST(JsonRead, ErrorTextsAndPositions) {
  // skip_error: where passing a value over (serde_json's ignore_value)
  // differs: no depth limit, numbers scanned not converted, escapes
  // unpaired, no UTF-8 check, a control character not consumed; "" when it
  // passes.
  struct Case {
    std::string text;
    const char* error;
    // Null means skipping fails exactly as reading does; an empty string means skip and finish
    // both succeed, since skip checks no surrogates, UTF-8 or number range.
    const char* skip_error = nullptr;
  };
  // Columns count bytes from 1, and an error at the end of the text takes the last line's length.
  // In "1 x" the x sits at offset 2, so column 3. In "  \n" the last line is empty, so column 0.
  // In 129 "[" the 129th bracket is refused at column 129, while skip, with no limit, runs to the
  // end and reports EOF there.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"x", "expected value at line 1 column 1"},
      {"]", "expected value at line 1 column 1"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"1,", "trailing characters at line 1 column 2"},
      {"[1]\n  x", "trailing characters at line 2 column 3"},
      // Strict where nlohmann's parser is lenient: it skips a byte-order mark
      // and takes a NUL byte as the end of the text.
      {"\xEF\xBB\xBF" "1", "expected value at line 1 column 1"},
      {std::string("1\0", 2), "trailing characters at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4", "expected value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8", "key must be a string at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7", ""},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8", ""},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9", ""},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13", ""},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3", ""},
      {"[\"\xC3\"]", "invalid unicode code point at line 1 column 4", ""},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2", "invalid number at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2", "invalid number at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3", "invalid number at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5", ""},
      {"-1e400", "number out of range at line 1 column 6", ""},
      {"[1e99999999999]", "number out of range at line 1 column 13", ""},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401", ""},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nulL", "expected ident at line 1 column 4"},
      {"[fals]", "expected ident at line 1 column 6"},
      {std::string(129, '['), "recursion limit exceeded at line 1 column 129", "EOF while parsing a list at line 1 column 129"},
      {"{\"a\":" + std::string(128, '['), "recursion limit exceeded at line 1 column 133",
       "EOF while parsing a list at line 1 column 133"},
  };
  for (const auto& c : cases) {
    auto value = read_json(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error().text(), c.error) << c.text;
    auto as_error = parse_json(c.text);
    ASSERT_FALSE(as_error);
    EXPECT_EQ(as_error.error().message(), c.error);
    // Passing over checks the syntax alike.
    JsonReader reader(c.text);
    auto skipped = reader.skip();
    // finish runs only after a successful skip, so text left after a skipped value shows up as a
    // trailing-characters error, as it does for read_json.
    if (skipped) skipped = reader.finish();
    // A success is turned into an empty string so that it can be compared with an empty
    // skip_error.
    EXPECT_EQ(skipped ? std::string() : skipped.error().text(), c.skip_error ? c.skip_error : c.error) << c.text;
  }
}

TEST(JsonRead, ErrorOffsetNamesTheOffendingByte) {
  // An error before a byte that was not consumed names that byte: after the 1 and the space, the x
  // is at offset 2.
  EXPECT_EQ(read_json("1 x").error().offset, 2u);      // the x, not consumed
  // The ident check consumes the mismatching letter, so the error is placed on the x at offset 3.
  EXPECT_EQ(read_json("trux").error().offset, 3u);     // the x, consumed
  EXPECT_EQ(read_json("[1,2").error().offset, 4u);     // the end of the text
  auto e = read_json("{\n  \"a\": tx}").error();
  EXPECT_EQ(e.line, 2u);
  EXPECT_EQ(e.column, 9u);
  EXPECT_EQ(e.offset, 10u);
}

TEST(JsonRead, DepthLimit) {
  // 128 levels is the deepest accepted nesting, counted the same for arrays and objects.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(read_json(ok));
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_TRUE(read_json(objects));
  // One level more is refused even when the brackets balance.
  EXPECT_FALSE(read_json(std::string(129, '[') + std::string(129, ']')));
}

TEST(JsonRead, ValuesAndNumberKinds) {
  using V = Json::value_t;
  struct Case {
    const char* text;
    Json expected;
    V kind;
  };
  const Case cases[] = {
      {"0", Json(std::uint64_t{0}), V::number_unsigned},
      {"-0", Json(std::int64_t{0}), V::number_integer},
      {"-1", Json(std::int64_t{-1}), V::number_integer},
      {"18446744073709551615", Json(std::numeric_limits<std::uint64_t>::max()), V::number_unsigned},
      {"18446744073709551616", Json(18446744073709551616.0), V::number_float},
      {"-9223372036854775808", Json(std::numeric_limits<std::int64_t>::min()), V::number_integer},
      {"-9223372036854775809", Json(-9223372036854775809.0), V::number_float},
      {"1.0", Json(1.0), V::number_float},
      {"-0.0", Json(-0.0), V::number_float},
      {"1E2", Json(100.0), V::number_float},
      {"0.1", Json(0.1), V::number_float},
      {"2.2250738585072011e-308", Json(2.2250738585072011e-308), V::number_float},
      {"1e-400", Json(0.0), V::number_float},
      {"0e99999999999", Json(0.0), V::number_float},
      {"1e-99999999999", Json(0.0), V::number_float},
      {"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"", Json("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"),
       V::string},
      {" \t\r\n[ true , false , null ] \r\n", Json::array({true, false, nullptr}), V::array},
      {R"({"b":1,"a":2,"b":3})", Json{{"a", 2}, {"b", 3}}, V::object},
  };
  for (const auto& c : cases) {
    auto value = read_json(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error().text();
    EXPECT_EQ(*value, c.expected) << c.text;
    EXPECT_EQ(value->type(), c.kind) << c.text;
    // -0.0 == 0.0 holds for doubles, so the sign bit is compared separately to tell "-0.0" from
    // "0".
    if (c.kind == V::number_float) {
      EXPECT_EQ(std::signbit(value->get<double>()), std::signbit(c.expected.get<double>())) << c.text;
    }
  }
}

// Both values equal, and every number of the same kind.
void expect_same(const Json& ours, const Json& theirs, const std::string& text) {
  // The kind is checked at every node, not only at the root, so a nested number of another kind is
  // caught even when the values compare equal.
  ASSERT_EQ(ours.type(), theirs.type()) << text;
  ASSERT_EQ(ours, theirs) << text;
  if (ours.is_array())
    for (std::size_t i = 0; i < ours.size(); ++i) expect_same(ours[i], theirs[i], text);
  if (ours.is_object())
    for (auto it = ours.begin(); it != ours.end(); ++it) expect_same(*it, theirs.at(it.key()), text);
}

// Random documents written by hand (so that number forms, escapes and white
// space vary) agree with nlohmann's own parser.
class DocumentMaker {
 public:
  // A fixed seed makes every run build the same documents, so a failure repeats.
  explicit DocumentMaker(unsigned seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }

 private:
  // Uniform over 0 to n - 1 inclusive.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  void ws(std::string& out) {
    // Three of the seven choices are empty, so most tokens have no white space between them.
    static const char* const spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
    out += spaces[pick(7)];
  }
  void string(std::string& out) {
    // Escaped and raw forms of the same characters are mixed, including a surrogate pair and its
    // raw UTF-8. pick(16) must match the count of pieces.
    static const char* const pieces[] = {"a",      "key",    "\\n",     "\\\"",    "\\\\",   "\\/",
                                         "\\u0041", "\\u00e9", "\xC3\xA9", "\xE2\x82\xAC", "\\ud83d\\ude00",
                                         "\xF0\x9F\x98\x80", " ", "\\t", "\\u001f", "z"};
    out += '"';
    // Zero to five pieces are chosen, so empty strings occur and, as keys, can repeat within one
    // object. The test then needs both readers to keep the same member.
    for (int n = pick(6); n > 0; --n) out += pieces[pick(16)];
    out += '"';
  }
  void number(std::string& out) {
    // These include the edges of both 64-bit ranges and a 30-digit integer, so the double fallback
    // is exercised. pick(20) must match the count.
    static const char* const numbers[] = {"0",     "-0",    "7",      "-12",   "123456789012",
                                          "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                                          "-9223372036854775809", "1.5",   "-0.25", "3e2",   "1E-3",  "2.5e+10",
                                          "0.1",   "1e308", "4.9e-324", "123456789012345678901234567890",
                                          "0.30000000000000004", "-1.7976931348623157e308"};
    out += numbers[pick(20)];
  }
  void value(std::string& out, int depth) {
    ws(out);
    // Below depth 6 any of the seven kinds may be picked, so containers appear at depths 0 to 5
    // only. That keeps the nesting at 6 levels, far under the limit. Kinds 2 and 3 both give
    // numbers, which doubles their weight.
    int kind = depth > 5 ? pick(5) : pick(7);
    switch (kind) {
      case 0: out += "null"; break;
      case 1: out += pick(2) ? "true" : "false"; break;
      case 2:
      case 3: number(out); break;
      case 4: string(out); break;
      case 5: {
        out += '[';
        int n = pick(5);
        for (int i = 0; i < n; ++i) {
          // A comma goes before every element but the first, so no trailing comma is written.
          if (i) out += ',';
          value(out, depth + 1);
        }
        ws(out);
        out += ']';
        break;
      }
      default: {
        out += '{';
        int n = pick(5);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          ws(out);
          string(out);
          ws(out);
          out += ':';
          value(out, depth + 1);
        }
        ws(out);
        out += '}';
        break;
      }
    }
    // White space may follow every value, the top-level one included, and the reader must accept
    // it.
    ws(out);
  }
  std::mt19937 rng_;
};

TEST(JsonRead, AgreesWithNlohmannOnValidDocuments) {
  DocumentMaker maker(20261214);
  for (int i = 0; i < 3000; ++i) {
    std::string text = maker.document();
    Json theirs = Json::parse(text);
    auto ours = read_json(text);
    ASSERT_TRUE(ours) << text << ": " << ours.error().text();
    expect_same(*ours, theirs, text);
    // The same valid text must also pass skip and finish.
    JsonReader reader(text);
    EXPECT_TRUE(reader.skip() && reader.finish()) << text;
  }
}

TEST(JsonRead, RoundTripsCompactAndPrettyText) {
  DocumentMaker maker(7);
  for (int i = 0; i < 500; ++i) {
    Json value = Json::parse(maker.document());
    // Both output forms are read back, and each must equal the original value and match
    // Json::parse kind for kind.
    for (const std::string& text : {json_compact(value), json_pretty(value)}) {
      auto back = read_json(text);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, value) << text;
      expect_same(*back, Json::parse(text), text);
    }
  }
}

// A typed reader walks an object member by member and places its own errors.
TEST(JsonRead, CursorWalksMembers) {
  // The text has leading and trailing spaces; peek skips the leading ones, and finish accepts the
  // trailing ones.
  JsonReader reader(R"( {"a": [1, 2], "b": "x"} )");
  ASSERT_EQ(reader.peek(), '{');
  ASSERT_TRUE(reader.enter());
  // first starts true so that no comma is expected before the first key. next_key clears it.
  bool first = true;
  std::string key;
  std::vector<std::string> keys;
  for (;;) {
    auto more = reader.next_key(first, key);
    ASSERT_TRUE(more);
    // At "}" next_key returns false without consuming it, so end_object then consumes it.
    if (!*more) break;
    keys.push_back(key);
    ASSERT_TRUE(reader.colon());
    Json v;
    // value reads the nested array whole, so the walk stays at one level.
    ASSERT_TRUE(reader.value(v));
  }
  ASSERT_TRUE(reader.end_object());
  // leave gives back the depth taken by enter. Without it, the count stays one level short for the
  // rest of the reader's life.
  reader.leave();
  // error() names the last byte consumed, the closing brace at offset 23, so column 24.
  EXPECT_EQ(reader.error("after").text(), "after at line 1 column 24");
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));

  JsonReader array("[1,2,3]");
  ASSERT_TRUE(array.enter());
  bool first_element = true;
  Json v;
  // Only two of the three elements are read. end_array then meets the comma at offset 5, which it
  // reports as trailing characters at column 6.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(*array.next_element(first_element));
    ASSERT_TRUE(array.value(v));
  }
  EXPECT_EQ(array.end_array().error().text(), "trailing characters at line 1 column 6");
  JsonReader comma("[1,]");
  ASSERT_TRUE(comma.enter());
  bool f = true;
  ASSERT_TRUE(*comma.next_element(f));
  ASSERT_TRUE(comma.value(v));
  // After a comma end_array finds "]" and reports a trailing comma at the bracket, column 4.
  EXPECT_EQ(comma.end_array().error().text(), "trailing comma at line 1 column 4");
}

TEST(JsonRead, ReaderOptionsDepthAndNegativeZero) {
  auto nest = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // depth_limit moves the limit down by one level.
  JsonReadOptions replies{.depth_limit = 127, .negative_zero_float = true};
  Json out;
  EXPECT_TRUE(JsonReader(nest(127), replies).value(out));
  auto refused = JsonReader(nest(128), replies).value(out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
  // The default options still accept 128 levels.
  EXPECT_TRUE(JsonReader(nest(128)).value(out));

  ASSERT_TRUE(JsonReader("-0", replies).value(out));
  EXPECT_TRUE(out.is_number_float());
  EXPECT_TRUE(std::signbit(out.get<double>()));
  // Without negative_zero_float, "-0" stays the integer 0. With it, the option affects only "-0":
  // "-1" stays an integer.
  ASSERT_TRUE(JsonReader("-0").value(out));
  EXPECT_TRUE(out.is_number_integer());
  ASSERT_TRUE(JsonReader("-1", replies).value(out));
  EXPECT_EQ(out.get<std::int64_t>(), -1);
}

// Integers beyond both 64-bit ranges: doubles, or wide integers when asked;
// a fraction or an exponent makes a float either way.
TEST(JsonRead, WideIntegersKeptApartWhenAsked) {
  const JsonReadOptions marked{.mark_wide_integers = true};
  struct Case {
    std::string_view text;
    // 0 is used as the marker for texts that must not give a wide integer, since no case expects
    // that nearest value.
    double nearest;  // 0: no wide integer
  };
  const Case cases[] = {
      {"18446744073709551616", 18446744073709551616.0}, {"-9223372036854775809", -9223372036854775809.0},
      {"-18446744073709551617", -18446744073709551617.0}, {"100000000000000000000000", 1e23},
      {"18446744073709551615", 0}, {"-9223372036854775808", 0}, {"18446744073709551616.0", 0},
      {"18446744073709551616e0", 0}, {"1e30", 0},
  };
  for (const auto& c : cases) {
    auto got = read_json(c.text, marked);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(is_wide_integer(*got), c.nearest != 0) << c.text;
    if (c.nearest != 0) {
      EXPECT_EQ(wide_integer_double(*got), c.nearest) << c.text;
    }
    // Without the option every case still reads as a plain number.
    auto plain = read_json(c.text);
    ASSERT_TRUE(plain) << c.text;
    EXPECT_TRUE(plain->is_number()) << c.text;
  }
  // The marking also applies to integers nested inside arrays and objects.
  auto nested = read_json(R"({"a": [1, -99999999999999999999]})", marked);
  ASSERT_TRUE(nested);
  EXPECT_TRUE(is_wide_integer((*nested)["a"][1]));
}

}  // namespace json_read_test
}  // namespace cv::core
