#include "cv-core/yaml_read.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-core/json_values.hpp"
#include "support/json.hpp"

namespace cv::core {
namespace yaml_read_test {

using cv::testing::json_value;

constexpr YamlOptions kCore{YamlScalars::Core, YamlRepeatedKeys::Refuse};
constexpr YamlOptions kPuppet{YamlScalars::Puppet, YamlRepeatedKeys::KeepLater};
constexpr YamlOptions kBeats{YamlScalars::Beats, YamlRepeatedKeys::KeepLater};

std::string error_of(std::string_view text, const YamlOptions& options = kCore) {
  auto doc = read_yaml(text, options);
  if (doc) return "(read)";
  return doc.error().full();
}

Json value_of(std::string_view text, const YamlOptions& options = kCore) {
  auto doc = read_yaml(text, options);
  if (!doc) {
    ADD_FAILURE() << doc.error().full() << "\n" << text;
    return Json(Json::value_t::discarded);
  }
  if (!doc->value) {
    ADD_FAILURE() << "no document\n" << text;
    return Json(Json::value_t::discarded);
  }
  return *doc->value;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(YamlRead, NoDocumentIsToldFromAnEmptyOne) {
  struct Case {
    std::string text;
    bool document;
  };
  const Case cases[] = {
      {"", false},        {"# only a comment\n", false}, {"\n  \n", false}, {"...\n", false},
      {"\xEF\xBB\xBF", false}, {"---\n", true},          {"--- ~\n", true}, {"---\n...\n", true},
      {"~\n", true},
  };
  for (const auto& c : cases) {
    auto doc = read_yaml(c.text);
    ASSERT_TRUE(doc) << c.text << ": " << doc.error().full();
    EXPECT_EQ(doc->value.has_value(), c.document) << c.text;
    if (doc->value) {
      EXPECT_TRUE(doc->value->is_null()) << c.text;
    }
  }
}

TEST(YamlRead, NumbersAreKeptAsTheJsonReaderKeepsThem) {
  // Type matters: uint64 for what is not negative, int64 for negatives,
  // double past both.
  const auto max_u64 = std::numeric_limits<std::uint64_t>::max();
  const auto min_i64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* text;
    Json value;
    YamlOptions options = kCore;
  };
  const Case cases[] = {
      {"0", Json(std::uint64_t{0})},
      {"-0", Json(std::int64_t{0})},
      {"18446744073709551615", Json(max_u64)},
      {"18446744073709551616", Json(18446744073709551616.0)},
      {"-9223372036854775808", Json(min_i64)},
      {"-9223372036854775809", Json(-9223372036854775809.0)},
      {"0x1FFFFFFFFFFFFFFFF", Json(36893488147419103231.0)},
      {"0o3777777777777777777777", Json(36893488147419103231.0)},
      // 2^64 + 1 rounds to 2^64, not up.
      {"0x10000000000000001", Json(18446744073709551616.0)},
      {"1e400", Json(std::numeric_limits<double>::infinity())},
      {"-1e400", Json(-std::numeric_limits<double>::infinity())},
      {"1e-400", Json(0.0)},
      {"0.1", Json(0.1)},
      {"0755", Json(std::uint64_t{493}), kPuppet},
      {"-0b101", Json(std::int64_t{-5}), kPuppet},
      {"99999999999999999999", Json(1e20), kPuppet},
      {"1:30", Json(std::uint64_t{5400}), kPuppet},  // Psych weighs the first part by 3600 whatever the count
      {"-1:30", Json(std::int64_t{-1800}), kPuppet},
      {"1:30.5", Json(5430.0), kPuppet},
      // yaml.v2: Go's integer syntax, and its float pattern past it.
      {"0600", Json(std::uint64_t{384}), kBeats},
      {"-0x1F", Json(std::int64_t{-31}), kBeats},
      {"18446744073709551615", Json(max_u64), kBeats},
      {"+18446744073709551615", Json(18446744073709551615.0), kBeats},
      {"-9223372036854775809", Json(-9223372036854775809.0), kBeats},
      {"08", Json(8.0), kBeats},
      {"1e-400", Json(0.0), kBeats},
  };
  for (const auto& c : cases) {
    const Json got = value_of(std::string("k: ") + c.text + "\n", c.options)["k"];
    EXPECT_EQ(got.type(), c.value.type()) << c.text << " gave " << got;
    EXPECT_EQ(got, c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(value_of("k: .NaN\n")["k"].get<double>()));
  EXPECT_TRUE(std::isnan(value_of("k: .nan\n", kPuppet)["k"].get<double>()));
}

// Asked to, the reader keeps an integer beyond both 64-bit ranges apart
// from floats (the importers refuse it), with its nearest double; written
// as a float, or tagged one, it is a double as before.
TEST(YamlRead, WideIntegersKeptApartWhenAsked) {
  YamlOptions core_marked = kCore, puppet_marked = kPuppet, beats_marked = kBeats;
  core_marked.mark_wide_integers = puppet_marked.mark_wide_integers = beats_marked.mark_wide_integers = true;
  struct Case {
    const char* text;
    YamlOptions options;
    double nearest;  // 0: no wide integer
  };
  const Case cases[] = {
      {"18446744073709551616", core_marked, 18446744073709551616.0},
      {"-9223372036854775809", core_marked, -9223372036854775809.0},
      {"0x1FFFFFFFFFFFFFFFF", core_marked, 36893488147419103231.0},
      {"99999999999999999999", puppet_marked, 1e20},
      {"-99_999_999_999_999_999_999", puppet_marked, -1e20},
      {"-0x8000000000000001", puppet_marked, -9223372036854775809.0},
      {"99999999999999999999:00", puppet_marked, 3.6e23},  // the first part weighs 3600
      {"18446744073709551615", core_marked, 0},
      {"-9223372036854775808", core_marked, 0},
      {"1e20", core_marked, 0},
      {"!!float 18446744073709551616", core_marked, 0},
      {"!!float 99999999999999999999", puppet_marked, 0},
      // The Beats' loader reads it as a float: no wide integer to keep.
      {"99999999999999999999", beats_marked, 0},
  };
  for (const auto& c : cases) {
    const Json got = value_of(std::string("k: ") + c.text + "\n", c.options)["k"];
    EXPECT_EQ(is_wide_integer(got), c.nearest != 0) << c.text << " gave " << got;
    if (c.nearest != 0) EXPECT_EQ(wide_integer_double(got), c.nearest) << c.text;
    else EXPECT_TRUE(got.is_number()) << c.text;
  }
}

TEST(YamlRead, ScalarRulesOfEachMode) {
  // The rows that tell the modes apart; the oracle tests hold the rest
  // against ruamel, Psych and yaml.v2.
  struct Case {
    const char* text;
    const char* core;
    const char* puppet;
    const char* beats;
  };
  const Case cases[] = {
      {"yes", R"("yes")", "true", "true"},
      {"OFF", R"("OFF")", "false", "false"},
      {"On", R"("On")", "true", "true"},
      {"y", R"("y")", R"("y")", "true"},
      {"n", R"("n")", R"("n")", "false"},
      {"nULL", R"("nULL")", "null", R"("nULL")"},
      {"TRUE", "true", "true", "true"},
      {"tRuE", R"("tRuE")", "true", R"("tRuE")"},
      {"0755", "755", "493", "493"},
      {"0o755", "493", R"("0o755")", "493"},
      {"09", "9", R"("09")", "9.0"},
      {"0b101", R"("0b101")", "5", "5"},
      {"1e3", "1000.0", R"("1e3")", "1000.0"},
      {"1.5e3", "1500.0", R"("1.5e3")", "1500.0"},
      {"1.5e+3", "1500.0", "1500.0", "1500.0"},
      {"1e400", "null", R"("1e400")", R"("1e400")"},  // core: infinite, written as null
      {"1_000", R"("1_000")", "1000", "1000"},
      {"1,000", R"("1,000")", "1000", R"("1,000")"},
      {"1:30", R"("1:30")", "5400", R"("1:30")"},
      {"2001-12-14", R"("2001-12-14")", R"("2001-12-14")", R"("2001-12-14")"},
      {"'yes'", R"("yes")", R"("yes")", R"("yes")"},
      {"! yes", R"("yes")", "true", R"("yes")"},
      {"!!str 12", R"("12")", R"("12")", R"("12")"},
      {"!!float 3", "3.0", "3.0", "3.0"},
      {"!!int '12'", "12", "12", "12"},
      {":8125", R"(":8125")", R"(":8125")", R"(":8125")"},
      {"\"1\"", R"("1")", R"("1")", R"("1")"},
      {"|\n  12\n", R"("12\n")", R"("12\n")", R"("12\n")"},
      // libfyaml's own text of this one leaks (the sanitizer build
      // notices), and its token iterator miscounts adjacent escapes.
      {"'a''b''c''d''e''f''g'", R"("a'b'c'd'e'f'g")", R"("a'b'c'd'e'f'g")", R"("a'b'c'd'e'f'g")"},
      // Psych's patterns anchor at each line of a folded plain scalar.
      {"on\n\n  o", R"("on\no")", "true", R"("on\no")"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("k: ") + c.text + "\n";
    EXPECT_EQ(json_compact(value_of(text, kCore)["k"]), c.core) << c.text;
    EXPECT_EQ(json_compact(value_of(text, kPuppet)["k"]), c.puppet) << c.text;
    EXPECT_EQ(json_compact(value_of(text, kBeats)["k"]), c.beats) << c.text;
  }
  // Psych reads an unknown tag on a collection as a plain one, and refuses
  // the Ruby classes; yaml.v2 reads any tag on a collection, and leaves the
  // text of a scalar with a tag it does not know.
  EXPECT_EQ(error_of("a: !custom {x: 1}\n"), "unsupported tag at line 1 column 12");
  EXPECT_EQ(value_of("a: !custom {x: 1}\n", kPuppet), json_value(R"({"a":{"x":1}})"));
  EXPECT_EQ(error_of("a: !ruby/object:Foo {x: 1}\n", kPuppet), "unsupported tag at line 1 column 21");
  EXPECT_EQ(value_of("a: !!seq {x: 1}\nb: !custom 3\nc: !!map yes\n", kBeats),
            json_value(R"({"a":{"x":1},"b":"3","c":"yes"})"));
  EXPECT_EQ(error_of("a: !!binary aGk=\n", kBeats), "unsupported tag at line 1 column 13");
  EXPECT_EQ(error_of("a: !!float 18446744073709551615\n", kBeats),
            "the scalar does not match its tag at line 1 column 12");
}

TEST(YamlRead, KeysAreTheirText) {
  EXPECT_EQ(value_of("1: a\ntrue: b\n~: c\n0x10: d\n'q': e\n"),
            json_value(R"({"1":"a","true":"b","~":"c","0x10":"d","q":"e"})"));
  EXPECT_EQ(value_of("a: &k 0x10\n*k : b\n"), json_value(R"({"a":16,"0x10":"b"})"));
  EXPECT_EQ(value_of("? a\n: 1\n? b\n"), json_value(R"({"a":1,"b":null})"));
}

TEST(YamlRead, RepeatedKeysAreRefusedOrReportedWithTheirPath) {
  struct Case {
    const char* text;
    const char* refused;                  // under Refuse
    std::vector<std::string> paths;       // under KeepLater
    const char* kept;                     // the value under KeepLater
  };
  const Case cases[] = {
      {"a: 1\nb: 2\na: 3\n", "duplicate key a at line 3 column 1", {"a"}, R"({"a":3,"b":2})"},
      {"filebeat.inputs:\n- id: x\n  type: log\n  id: y\n", "duplicate key filebeat.inputs[0].id at line 4 column 3",
       {"filebeat.inputs[0].id"}, R"({"filebeat.inputs":[{"id":"y","type":"log"}]})"},
      {"a: {b: 1, b: 2}\nc: [[], [{d: 1, d: 2, d: 3}]]\n", "duplicate key a.b at line 1 column 11",
       {"a.b", "c[1][0].d", "c[1][0].d"}, R"({"a":{"b":2},"c":[[],[{"d":3}]]})"},
      // A key's text decides: 1 and '1' are one key.
      {"1: a\n'1': b\n", "duplicate key 1 at line 2 column 1", {"1"}, R"({"1":"b"})"},
      // Control characters in the key are escaped in the message only.
      {"\"a\\tb\": 1\n\"a\\tb\": 2\n", "duplicate key a\\tb at line 2 column 1", {"a\tb"}, R"({"a\tb":2})"},
      // Merged keys are no repeats, in either direction.
      {"x: &x {a: 1}\ny:\n  a: 2\n  <<: *x\n  a: 3\n", nullptr, {}, R"({"x":{"a":1},"y":{"a":3}})"},
      // A repeat inside an anchored node is reported once, where written.
      {"x: &x {a: 1, a: 2}\ny: *x\nz: *x\n", "duplicate key x.a at line 1 column 14", {"x.a"},
       R"({"x":{"a":2},"y":{"a":2},"z":{"a":2}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.text), c.refused ? c.refused : "(read)") << c.text;
    auto doc = read_yaml(c.text, {YamlScalars::Core, YamlRepeatedKeys::KeepLater});
    ASSERT_TRUE(doc) << c.text << ": " << doc.error().full();
    std::vector<std::string> paths;
    for (const auto& r : doc->repeated_keys) paths.push_back(r.path);
    EXPECT_EQ(paths, c.paths) << c.text;
    EXPECT_EQ(*doc->value, json_value(c.kept)) << c.text;
  }
  auto doc = read_yaml("a:\n  b: 1\n  b: 2\n", kPuppet);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->repeated_keys.size(), 1u);
  EXPECT_EQ(doc->repeated_keys[0].line, 3u);
  EXPECT_EQ(doc->repeated_keys[0].column, 3u);
}

TEST(YamlRead, MergeKeysApplyWhereTheyStand) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"b: &b {x: 1, y: 2}\nm:\n  <<: *b\n  y: 3\n", R"({"b":{"x":1,"y":2},"m":{"x":1,"y":3}})"},
      {"b: &b {x: 1, y: 2}\nm:\n  y: 3\n  <<: *b\n", R"({"b":{"x":1,"y":2},"m":{"x":1,"y":2}})"},
      {"a: &a {x: 1}\nb: &b {x: 2, z: 2}\nm: {<<: [*a, *b]}\n", R"({"a":{"x":1},"b":{"x":2,"z":2},"m":{"x":1,"z":2}})"},
      {"m:\n  <<: {x: 1}\n  <<: {x: 2}\n", nullptr},  // two merge keys are a repeated key
      {"m: {'<<': {x: 1}}\n", R"({"m":{"<<":{"x":1}}})"},
  };
  for (const auto& c : cases) {
    if (c.value) {
      EXPECT_EQ(value_of(c.text), json_value(c.value)) << c.text;
    } else {
      EXPECT_NE(error_of(c.text), "(read)") << c.text;
    }
  }
  // Psych keeps a "<<" it cannot merge, quoted or not, as a key.
  EXPECT_EQ(error_of("m:\n  <<: 1\n"),
            "a merge key whose value is not a mapping or a list of mappings at line 2 column 3");
  EXPECT_EQ(value_of("m:\n  <<: 1\n", kPuppet), json_value(R"({"m":{"<<":1}})"));
  EXPECT_EQ(value_of("m: {'<<': {x: 1}}\n", kPuppet), json_value(R"({"m":{"x":1}})"));
  // yaml.v2 merges on a plain "<<" and on one tagged "!" or !!merge, not on
  // a quoted one.
  EXPECT_EQ(value_of("m:\n  ! <<: {x: 1}\n  !!merge <<: {y: 2}\n  '<<': {z: 3}\n", kBeats),
            json_value(R"({"m":{"x":1,"y":2,"<<":{"z":3}}})"));
  EXPECT_NE(error_of("m:\n  <<: 1\n", kBeats), "(read)");
}

TEST(YamlRead, NodesBelowTheirKeyMustBeIndentedPastIt) {
  // libfyaml reads "m:\nb" as {"m": "b"}: a forgotten colon would pass
  // unnoticed.
  const std::string message = "a value not indented past its key at ";
  const std::string refused[][2] = {
      {"m:\nb\n", message + "line 2 column 1"},
      {"m:\n\"b\"\n", message + "line 2 column 1"},
      {"m:\n[b]\n", message + "line 2 column 1"},
      {"a: &x 1\nm:\n*x\n", message + "line 3 column 1"},
      {"x:\n  m:\n  b\n", message + "line 3 column 3"},
      {"- a:\n  b\n", message + "line 2 column 3"},
      {"m: # note\nb\n", message + "line 2 column 1"},
      {"m: !!str\nb\n", message + "line 2 column 1"},
      {"m:\n  &a\nb\n", message + "line 3 column 1"},
      // An explicit key's node below the "?" is indented too.
      {"? \nv\n", "a key without its \":\" at line 2 column 1"},
      {"a: 1\n?\nb: 2\n? \n'c'\n", "a key without its \":\" at line 5 column 1"},
      // libfyaml's own checks where it has them.
      {"m:\n!!str b\n", "invalid tag at line 2 column 1"},
      {"m:\n&a b\n", "invalid anchor indent for mapping at line 2 column 2"},
  };
  for (const auto& [text, error] : refused) EXPECT_EQ(error_of(text), error) << text;
  const char* read[][2] = {
      {"m:\n- b\n", R"({"m":["b"]})"},
      {"m:\n  b\n", R"({"m":"b"})"},
      {"m:\nn: 1\n", R"({"m":null,"n":1})"},
      {"? a\n: b\n", R"({"a":"b"})"},
      {"?\n  a\n: b\n", R"({"a":"b"})"},
      {"a\t: 1\n'b' : 2\n&x c: *x\n", R"({"a":1,"b":2,"c":"c"})"},
      {"- a:\n   b\n", R"([{"a":"b"}])"},
      {"{m:\nb}\n", R"({"m":"b"})"},
      {"m: |\n  x\n", R"({"m":"x\n"})"},
  };
  for (const auto& [text, value] : read) EXPECT_EQ(value_of(text), json_value(value)) << text;
}

TEST(YamlRead, ErrorsNamePlacesAndNeverValues) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      // libfyaml's own faults, positions 1-based, columns in characters.
      {"key: \"unclosed\n", "double-quoted scalar without closing quote at line 1 column 7"},
      {"- a\ninvalid: x\n", "invalid scalar at the end of block sequence at line 2 column 1"},
      {"a:\n  b: 1\n c: 2\n", "invalid indentation in mapping at line 3 column 2"},
      {"[1, 2\n", "flow sequence without a closing bracket at line 2 column 1"},
      {"ééé: \"\\q\"\n", "invalid escape in a double-quoted scalar at line 1 column 7"},
      {"a: @x\n", "plain scalar cannot start with an indicator at line 1 column 4"},
      // Ours.
      {"a: 1\n---\nb: 2\n", "more than one document at line 2 column 1"},
      {"[a, b]: 1\n", "a mapping key that is not a scalar at line 1 column 1"},
      {"{a: 1}: 2\n", "a mapping key that is not a scalar at line 1 column 1"},
      {"a: &k [1]\n*k : 2\n", "a mapping key that is not a scalar at line 2 column 1"},
      {"a: *nope\n", "undefined alias at line 1 column 4"},
      {"a: *x\nb: &x 1\n", "undefined alias at line 1 column 4"},
      {"&a [*a]\n", "alias to a node that holds it at line 1 column 5"},
      {"&a [*a]: 1\n", "a mapping key that is not a scalar at line 1 column 4"},
      {"a: &a {b: [*a]}\n", "alias to a node that holds it at line 1 column 12"},
      {"a: !!int x\n", "the scalar does not match its tag at line 1 column 10"},
      {"a: !custom x\n", "unsupported tag at line 1 column 12"},
      {"a: !!set {x: 1}\n", "unsupported tag at line 1 column 10"},
      {"a: !!binary aGk=\n", "unsupported tag at line 1 column 13"},
      {"a: b\x01\n", "non-printable character at line 1 column 5"},
      {std::string("a: 1 # \0 x\nb: 2\n", 16), "non-printable character at line 1 column 8"},
      {"a: \x7F\n", "non-printable character at line 1 column 4"},
      {"a: \xC2\x86\n", "non-printable character at line 1 column 4"},
      {"a: b\xC2\x85" "c\n", "a NEL character in a plain scalar at line 1 column 4"},
      {"a: \xFF\n", "invalid UTF-8 at line 1 column 4"},
      {"a: \xED\xA0\x80\n", "invalid UTF-8 at line 1 column 4"},
      {std::string("a\0:\0 \0""1\0", 8), "UTF-16 text without a byte-order mark is not read"},
      {std::string("\xFF\xFE\0\0a\0\0\0", 8), "UTF-32 text is not read"},
      {std::string("\xFF\xFE" "a\0:\0 \0\xE9\0\n\0", 12), "UTF-16 text is not read"},
      {std::string("\xFE\xFF\0a\0:\0 \xD8\x3D\xDE\x00\0\n", 14), "UTF-16 text is not read"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
  // A credential on a faulty line, whatever the fault, stays out.
  const std::string secret = "hunter2";
  const std::string faulty[] = {
      "password: \"hunter2\\q\"\n", "password: @hunter2\n",     "password: !hunter2 x\n",
      "password: 'hunter2\n",       "%TAG !hunter2! tag:x,1:\n--- !hunter2!y z\n",
      "password: [hunter2\n",       "password: \"hunter2\"x\n",  "password: *hunter2\n",
      "password: !!int hunter2\n",  "? hunter2\n: [x\n",          "%YAML 9.hunter2\n---\na\n",
  };
  for (const auto& text : faulty) {
    const std::string error = error_of(text);
    EXPECT_NE(error, "(read)") << text;
    EXPECT_EQ(error.find(secret), std::string::npos) << error;
  }
}

TEST(YamlRead, TextChecksBeforeParsing) {
  // A UTF-8 byte-order mark is passed over.
  EXPECT_EQ(value_of("\xEF\xBB\xBFk: v\r\nl: w\r\n"), json_value(R"({"k":"v","l":"w"})"));
  EXPECT_EQ(value_of("k: \"a\xC2\x85" "b\"\n"), json_value(R"({"k":"a\u0085b"})"));
  // 16 MiB and no more.
  std::string big = "k: |\n" + repeat(" x\n", 5 << 20) + "#";
  big += std::string(kYamlMaxTextBytes - big.size(), 'x');
  ASSERT_EQ(big.size(), kYamlMaxTextBytes);
  EXPECT_EQ(value_of(big)["k"].get_ref<const std::string&>().size(), std::size_t{10} << 20);
  EXPECT_EQ(error_of(big + " "), "text larger than 16777216 bytes");
}

TEST(YamlRead, NestingIsBoundedOnTheExpandedTree) {
  const std::string deep128 = repeat("[", 128) + repeat("]", 128);
  EXPECT_EQ(error_of(deep128), "(read)");
  EXPECT_EQ(error_of(repeat("[", 129) + repeat("]", 129)), "nesting deeper than 128 levels at line 1 column 129");
  std::string block;
  for (int i = 0; i < 129; ++i) block += std::string(2 * i, ' ') + "k:\n";
  EXPECT_EQ(error_of(block), "nesting deeper than 128 levels at line 129 column 257");
  // 127 levels under an anchor fit at the top; one level more through an
  // alias does not.
  const std::string anchored = "a: &a " + repeat("[", 127) + repeat("]", 127) + "\n";
  EXPECT_EQ(error_of(anchored + "b: *a\n"), "(read)");
  EXPECT_EQ(error_of(anchored + "b: [*a]\n"), "nesting deeper than 128 levels at line 2 column 5");
  // A chain where each link nests the one before: 50,000 deep once expanded.
  std::string chain = "k0: &a0 [x]\n";
  for (int i = 1; i < 50000; ++i) chain += fmt::format("k{}: &a{} [*a{}]\n", i, i, i - 1);
  EXPECT_EQ(error_of(chain), "nesting deeper than 128 levels at line 128 column 14");
}

TEST(YamlRead, AliasesAreExpandedUnderABudget) {
  // Nine levels of nine aliases name 9^9 scalars in a few hundred bytes.
  std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string links;
    for (int j = 0; j < 9; ++j) links += (j ? ", *a" : "*a") + std::to_string(i - 1);
    laughs += fmt::format("a{}: &a{} [{}]\n", i, i, links);
  }
  EXPECT_LT(laughs.size(), 600u);
  EXPECT_EQ(error_of(laughs), "anchors and aliases copy more than 1048576 nodes at line 6 column 53");
  // Long strings count by their bytes.
  const std::string text = "a: &a " + std::string(1 << 20, 'x') + "\nb: [" + repeat("*a, ", 20) + "]\n";
  EXPECT_EQ(error_of(text), "anchors and aliases copy more than 16777216 bytes of text at line 2 column 61");
  // Ordinary use stays far below.
  EXPECT_EQ(value_of("d: &d {a: 1}\nx: [*d, *d]\n"), json_value(R"({"d":{"a":1},"x":[{"a":1},{"a":1}]})"));
}

TEST(YamlRead, IndicatorsAreCountedBeforeTheParserReadsAhead) {
  // libfyaml tokenises a flow collection that could be a key to its end
  // before the first event, deep or flat, on one line or many.
  const std::string message = "more than 524288 of the indicators []{},:?-!&*|>'\" at line ";
  EXPECT_EQ(error_of(std::string(std::size_t{4} << 20, '[')), message + "1 column 524289");
  EXPECT_EQ(error_of("[" + repeat("1,", 600000) + "]"), message + "1 column 1048577");
  EXPECT_EQ(error_of("k: |\n" + repeat("  a: b\n", 600000)), message + "524288 column 4");
  // Below the count, long lists and long scalars read.
  EXPECT_EQ(value_of("a: [" + repeat("1,", 200000) + "]\n")["a"].size(), 200000u);
  EXPECT_EQ(value_of("[\n" + repeat("1,\n", 200000) + "]\n").size(), 200000u);
  EXPECT_EQ(value_of("- " + repeat("x", 8 << 20) + "\n")[0].get_ref<const std::string&>().size(), 8u << 20);
}

}  // namespace yaml_read_test
}  // namespace cv::core
