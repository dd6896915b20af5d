/*
 * Unit tests of the TOML reader, each feeding literal text to parse and checking the tree, the
 * error or the report it gives. The helpers ok and err record a gtest failure when parse does not
 * succeed or fail as expected, then return an empty Document or a default ParseError so the test
 * keeps running. The tests cover source order and hash-index look-ups, copies, how typed scalars
 * and date-time forms stay apart, how long strings are allocated, error offsets and messages, the
 * nesting bound, comment prefixes and suffixes, value spans, and the line and column of error
 * reports.
 */
#include "cv-core/toml.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "cv-core/text.hpp"

namespace cv::core::toml {
namespace toml_test {

Document ok(std::string_view text) {
  auto doc = parse(text);
  EXPECT_TRUE(doc.has_value()) << text << "\n-> " << (doc ? "" : doc.error().message);
  return doc ? std::move(*doc) : Document{};
}

ParseError err(std::string_view text) {
  auto doc = parse(text);
  EXPECT_FALSE(doc.has_value()) << text;
  // When parse wrongly succeeds, a default ParseError (empty message, offset 0) is returned, so
  // the caller's comparisons fail instead of reading the error of a value.
  return doc ? ParseError{} : doc.error();
}

std::vector<std::string> keys(const Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t) out.push_back(e.key);
  return out;
}

TEST(Toml, TablesKeepSourceOrder) {
  // m enters the root once, at its first dotted key, so it sits between a and the header tables;
  // inside m, b stays before a.
  auto doc = ok("z = 1\na = 2\nm.b = 3\nm.a = 4\n[k]\n[c]\n");
  EXPECT_EQ(keys(doc.root), (std::vector<std::string>{"z", "a", "m", "k", "c"}));
  EXPECT_EQ(keys(doc.root.find("m")->as_table()), (std::vector<std::string>{"b", "a"}));
  // Enough keys to use the hash index; look-ups still find every one.
  std::string big;
  // Line i writes k(499-i) = i, so the first entry is k499 and key kj holds 499-j; source order is
  // the reverse of numeric order.
  for (int i = 0; i < 500; ++i) big += "k" + std::to_string(499 - i) + " = " + std::to_string(i) + "\n";
  auto many = ok(big);
  ASSERT_EQ(many.root.size(), 500u);
  EXPECT_EQ(many.root.begin()->key, "k499");
  for (int i = 0; i < 500; ++i) {
    const Value* v = many.root.find("k" + std::to_string(i));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->as_integer(), 499 - i);
  }
  EXPECT_EQ(many.root.find("k500"), nullptr);
  // A repeated key must still be caught when look-ups go through the index rather than a linear
  // scan.
  EXPECT_NE(parse(big + "k7 = 1\n").error().message.find("duplicate key"), std::string::npos);
  // A copy has its own index and header comment, and outlives the original.
  std::optional<Document> original = ok(big + "# the table\n[t]\nx = 1\n");
  // The copy must get its own hash index and prefix; after the original is destroyed, k250 is
  // still found with 499-250 = 249, and t keeps the comment line written before [t].
  const Document copy = *original;
  original.reset();
  ASSERT_NE(copy.root.find("k250"), nullptr);
  EXPECT_EQ(copy.root.find("k250")->as_integer(), 249);
  EXPECT_EQ(copy.root.find("t")->as_table().prefix(), "# the table\n");
}

TEST(Toml, ScalarKindsStayApart) {
  // neg is the int64 minimum; 1e400 must read as infinity and 1e-400 as zero, both accepted rather
  // than rejected.
  auto doc = ok(
      "i = 5\nf = 5.0\nb = true\nhex = 0xff\nneg = -9223372036854775808\nexp = 1e308\n"
      "big = 1e400\ntiny = 1e-400\nni = -inf\nn = nan\nu = 1_000\n");
  const Table& t = doc.root;
  EXPECT_EQ(t.find("i")->type(), Type::integer);
  EXPECT_TRUE(t.find("f")->is_float());
  EXPECT_EQ(t.find("f")->as_float(), 5.0);
  EXPECT_TRUE(t.find("b")->as_boolean());
  EXPECT_EQ(t.find("hex")->as_integer(), 255);
  EXPECT_EQ(t.find("neg")->as_integer(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(t.find("exp")->as_float(), 1e308);
  EXPECT_TRUE(std::isinf(t.find("big")->as_float()));
  EXPECT_EQ(t.find("tiny")->as_float(), 0.0);
  EXPECT_TRUE(std::isinf(t.find("ni")->as_float()) && t.find("ni")->as_float() < 0);
  EXPECT_TRUE(std::isnan(t.find("n")->as_float()));
  EXPECT_EQ(t.find("u")->as_integer(), 1000);
}

TEST(Toml, DateTimeFormsAndTheirText) {
  struct Case {
    const char* toml;
    const char* text;
    bool date, time, offset;
  };
  // Each case gives the input, the text datetime_text must give back, and which of date, time and
  // offset are present: lower-case t and z and the space separator come back as T and Z, ".500" as
  // ".5", and a tenth fraction digit is dropped.
  const Case cases[] = {
      {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z", true, true, true},
      {"1979-05-27 07:32:00z", "1979-05-27T07:32:00Z", true, true, true},
      {"1979-05-27T00:32:00.999999-07:00", "1979-05-27T00:32:00.999999-07:00", true, true, true},
      {"1979-05-27T00:32:00.500+00:00", "1979-05-27T00:32:00.5+00:00", true, true, true},
      {"1979-05-27t07:32:00", "1979-05-27T07:32:00", true, true, false},
      {"1979-05-27", "1979-05-27", true, false, false},
      {"07:32:00", "07:32:00", false, true, false},
      {"00:32:00.1234567891", "00:32:00.123456789", false, true, false},
  };
  for (const auto& c : cases) {
    // The trailing comment checks that the date-time ends where the value ends.
    auto doc = ok(std::string("v = ") + c.toml + " # note\n");
    const Value* v = doc.root.find("v");
    ASSERT_TRUE(v && v->type() == Type::datetime) << c.toml;
    const DateTime& d = v->as_datetime();
    EXPECT_EQ(datetime_text(d), c.text);
    EXPECT_EQ(d.date.has_value(), c.date) << c.toml;
    EXPECT_EQ(d.time.has_value(), c.time) << c.toml;
    EXPECT_EQ(d.offset_minutes.has_value(), c.offset) << c.toml;
  }
  // A quoted date is a string.
  EXPECT_TRUE(ok("v = \"1979-05-27\"").root.find("v")->is_string());
}

// A long string's value takes one allocation of its text's size at most,
// whichever of the four forms holds it and however it comes in pieces
// (runs, escapes, other characters); the values are read as written.
TEST(Toml, LongStringsAreAllocatedOnce) {
  // run is 262144 characters; escaped_quotes is 131072 backslash-quote pairs, which read as 131072
  // quotes, half the source length.
  const std::string run(1 << 18, 'a');
  const std::string quotes(1 << 18, '"');
  std::string escaped_quotes;
  for (int i = 0; i < (1 << 17); ++i) escaped_quotes += "\\\"";
  // In the multi-line forms, the newline right after the opening delimiter is dropped and CRLF
  // reads as LF; in the basic form an escaped \n is followed by the real line break, giving two
  // newlines.
  const struct {
    std::string name, text, value;
  } cases[] = {
      {"literal", "v = '" + run + "\"'\n", run + "\""},
      {"literal of quotes", "v = '" + quotes + "'\n", quotes},
      {"basic with escapes", "v = \"" + run + "\\t\\u00e9\\\"" + run + "\u00e9\"\n",
       run + "\t\u00e9\"" + run + "\u00e9"},
      {"basic of escaped quotes", "v = \"" + escaped_quotes + "\"\n", std::string(1 << 17, '"')},
      {"multi-line basic", "v = \"\"\"\n" + run + "\\n\n" + run + "\"\"\"\n", run + "\n\n" + run},
      {"multi-line literal", "v = '''\n" + run + "\r\n\"\"" + run + "'''\n", run + "\n\"\"" + run},
  };
  for (const auto& c : cases) {
    const Document doc = ok(c.text);
    const Value* v = doc.root.find("v");
    ASSERT_NE(v, nullptr) << c.name;
    const std::string& value = v->as_string();
    EXPECT_EQ(value, c.value) << c.name;
    // The value's capacity may not exceed the size of the whole input that holds it.
    EXPECT_LE(value.capacity(), c.text.size()) << c.name;
  }
}

TEST(Toml, ErrorsCarryTheOffsetWhereTheyStart) {
  struct Case {
    std::string text;
    std::size_t offset;
    const char* message;
  };
  // In the first case, "a = 1\n" fills bytes 0 to 5 and "b = " bytes 6 to 9, so the missing value
  // is reported at the newline, offset 10. With CRLF lines of seven bytes each, the @ stands at 14
  // + 4 = 18. In the last case a lone CR is no line end, so the key ends at offset 1.
  const Case cases[] = {
      {"a = 1\nb = \n", 10, "expected a value"},
      {"a = 1\r\nb = 2\r\nc = @\r\n", 18, "invalid value"},
      {"a = 1\na = 2\n", 6, "duplicate key `a`"},
      {"x = \"abc\n", 4, "unterminated string"},
      {"x = \"a\\qb\"", 6, "invalid escape sequence"},
      {"x = 1 2", 6, "expected a line end after a value"},
      {"x = 01", 4, "leading zeros are not allowed"},
      {"x = 9223372036854775808", 4, "integer out of range"},
      {"x = 2021-02-30", 4, "date out of range"},
      {"[a]\n[a]\n", 5, "duplicate table `a`"},
      {"a = {b = 1}\na.c = 2\n", 12, "cannot extend inline table `a`"},
      {"[a.b]\n[a]\nb.c = 1\n", 10, "cannot extend table `b` defined by a header"},
      {"x = [1,,2]", 7, "invalid value"},
      {"x = [1 2]", 7, "expected `,` or `]` in an array"},
      {"x = {a = 1,}", 11, "trailing comma in an inline table"},
      {"# c\x01\n", 3, "control character in comment"},
      {"x = \"\xFF\"", 5, "invalid UTF-8"},
      {"a\rb = 1", 1, "expected `=` after a key"},
  };
  for (const auto& c : cases) {
    const ParseError e = err(c.text);
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.offset, c.offset) << c.text;
  }
}

TEST(Toml, HostileNestingIsAnErrorNotACrash) {
  const std::string nest_msg = "nesting deeper than " + std::to_string(max_nesting) + " levels";
  // 200000 brackets lie far past the bound; the reader must stop with the nesting error rather
  // than recurse until the stack runs out.
  const std::string arrays = "x = " + std::string(200000, '[');
  EXPECT_EQ(err(arrays).message, nest_msg);
  std::string tables = "x = ";
  for (int i = 0; i < 100000; ++i) tables += "{a=";
  EXPECT_EQ(err(tables).message, nest_msg);
  std::string dotted = "a";
  for (int i = 0; i < 100000; ++i) dotted += ".a";
  EXPECT_EQ(err(dotted + " = 1").message, nest_msg);
  EXPECT_EQ(err("[" + dotted + "]").message, nest_msg);
  // Each array of tables adds two levels: the array and its element.
  std::string aot, path;
  for (int i = 0; i < max_nesting / 2; ++i) {
    path += i ? ".a" : "a";
    aot += "[[" + path + "]]\n";
  }
  ok(aot);
  EXPECT_EQ(err(aot + "[[" + path + ".a]]").message, nest_msg);
  // Exactly at the bound is fine: 100 key parts.
  std::string deep = "a";
  for (int i = 1; i < max_nesting; ++i) deep += ".a";
  ok(deep + " = 1");
  EXPECT_EQ(err(deep + ".a = 1").message, nest_msg);
}

TEST(Toml, CommentDecorationsByKeyHeaderAndElement) {
  // The blank line goes into the first prefix, an indented comment goes to the last part of a
  // dotted key, the comment inside the array is kept by neither prefix nor suffix of x, and the
  // final comment becomes the document's trailing text.
  const std::string text =
      "# top\n"
      "\n"
      "apiVersion = \"v1\"  # inline note\n"
      "kind = \"Layer\"\n"
      "  # indented\n"
      "a.b.c = 1 #dotted\n"
      "\n"
      "# before header\n"
      "[spec] # header line comment\n"
      "x = [\n  1, # inside array\n]\n"
      "# first stage\n"
      "[[spec.stages]]\n"
      "n = 1\n"
      "# second stage\n"
      "[[spec.stages]]\n"
      "n = 2\n"
      "# the end\n";
  auto doc = ok(text);
  const Table& root = doc.root;
  // Table::find gives only the Value; the prefix and suffix live on the Entry, so it is found by a
  // linear walk.
  auto entry = [](const Table& t, std::string_view k) -> const Entry& {
    for (const auto& e : t)
      if (e.key == k) return e;
    throw std::runtime_error("no key");
  };
  EXPECT_EQ(entry(root, "apiVersion").prefix, "# top\n\n");
  EXPECT_EQ(entry(root, "apiVersion").suffix, "  # inline note");
  EXPECT_EQ(entry(root, "kind").prefix, "");
  EXPECT_EQ(entry(root, "kind").suffix, "");
  const Table& ab = root.find("a")->as_table().find("b")->as_table();
  EXPECT_EQ(entry(ab, "c").prefix, "  # indented\n");
  EXPECT_EQ(entry(ab, "c").suffix, " #dotted");
  EXPECT_EQ(entry(root, "a").prefix, "");
  const Table& spec = root.find("spec")->as_table();
  // The prefix of a header table starts after the previous entry's line, so it takes in the blank
  // line before the comment.
  EXPECT_EQ(spec.prefix(), "\n# before header\n");
  EXPECT_EQ(entry(spec, "x").prefix, "");
  EXPECT_EQ(entry(spec, "x").suffix, "");
  const Array& stages = spec.find("stages")->as_array();
  ASSERT_TRUE(stages.of_tables());
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0].as_table().prefix(), "# first stage\n");
  EXPECT_EQ(stages[1].as_table().prefix(), "# second stage\n");
  EXPECT_EQ(doc.trailing, "# the end\n");
  EXPECT_FALSE(root.find("spec")->as_table().find("x")->as_array().of_tables());
}

TEST(Toml, ErrorReportShowsLineAndColumnNeverTheLine) {
  const std::string text = "a = 1\nbé = x\n";
  auto doc = parse(text);
  ASSERT_FALSE(doc);
  EXPECT_EQ(position_of(text, doc.error().offset).line, 2u);
  EXPECT_EQ(error_report(text, doc.error()), "TOML parse error at line 2, column 2\nexpected `=` after a key");
  // A secret on the faulty line stays out of the report, however long.
  const std::string secret = "token = \"cvk_" + std::string(1 << 20, 's') + "\" x\n";
  auto bad = parse(secret);
  ASSERT_FALSE(bad);
  const std::string report = error_report(secret, bad.error());
  EXPECT_TRUE(report.starts_with("TOML parse error at line 1, column ")) << report.substr(0, 200);
  EXPECT_EQ(report.find("cvk_"), std::string::npos);
  EXPECT_LT(report.size(), 200u);
}

TEST(Toml, ValuesKnowWhereTheyStand) {
  const std::string text =
      "a = \"x y\"  # c\n"
      "b = [1, {c = 2}]\n"
      "d.e.f = 3\n"
      "[g.h]\n"
      "[[i]]\n"
      "[[i]]\n"
      "[g]\n";
  Document doc = ok(text);
  auto at = [&](const Value& v) {
    Span s = v.span();
    return std::string(text.substr(s.begin, s.end - s.begin));
  };
  const Table& root = doc.root;
  EXPECT_EQ(at(*root.find("a")), "\"x y\"");
  EXPECT_EQ(at(*root.find("b")), "[1, {c = 2}]");
  EXPECT_EQ(at(root.find("b")->as_array()[1]), "{c = 2}");
  EXPECT_EQ(at(*root.find("d")), "d");  // made by a key path: its first part
  EXPECT_EQ(at(*root.find("d")->as_table().find("e")), "e");
  EXPECT_EQ(at(*root.find("d")->as_table().find("e")->as_table().find("f")), "3");
  EXPECT_EQ(at(*root.find("g")), "[g]");  // named first by [g.h], defined by [g]
  EXPECT_EQ(at(*root.find("g")->as_table().find("h")), "[g.h]");
  const Value& i = *root.find("i");
  // The array of tables starts at its first [[i]] header; each element's span starts at its own
  // header.
  EXPECT_EQ(i.span().begin, text.find("[[i]]"));
  EXPECT_EQ(i.as_array()[1].span().begin, text.rfind("[[i]]"));
  // "a = " takes bytes 0 to 3, so the string value begins at 4.
  EXPECT_EQ(root.find("a")->span().begin, 4u);
}

TEST(Toml, ErrorReportCountsColumnsInCharacters) {
  const std::string text = "key = [1,\n  2]\nbé = \"ü\"\n";
  EXPECT_EQ(error_report(text, ParseError{"m", text.find('[')}), "TOML parse error at line 1, column 7\nm");
  EXPECT_EQ(error_report(text, ParseError{"m", text.find('"')}), "TOML parse error at line 3, column 6\nm");
  EXPECT_EQ(error_report(text, ParseError{"m", text.size()}), "TOML parse error at line 4, column 1\nm");
}

}  // namespace toml_test
}  // namespace cv::core::toml
