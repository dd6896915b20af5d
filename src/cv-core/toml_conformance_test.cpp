// The public toml-test suite, TOML 1.0.0 cases: every valid file must give
// exactly the expected typed values, every invalid file an error.
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cv-core/toml.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::core::toml {
namespace toml_conformance_test {

using json = cv::core::Json;

// An expected scalar is an object of exactly two string members, type and value; an expected table
// whose only keys are type and value would hold tagged objects rather than strings, so it is not
// taken for a scalar.
bool is_tagged(const json& j) {
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value") && j["type"].is_string() &&
         j["value"].is_string();
}

// The expected date-time, read by the reader itself from "v = TEXT", so
// that equal instants written differently (".6" and ".600") compare equal.
std::optional<DateTime> expected_datetime(const std::string& text) {
  // The text is read as the value of key v; text that does not parse as a date-time gives nullopt,
  // reported as an unreadable expected value.
  auto doc = parse("v = " + text);
  if (!doc) return std::nullopt;
  const Value* v = doc->root.find("v");
  if (!v || v->type() != Type::datetime) return std::nullopt;
  return v->as_datetime();
}

// Empty when equal, else where and how they differ.
std::string compare(const Value& got, const json& want, const std::string& path) {
  if (is_tagged(want)) {
    const std::string type = want["type"];
    const std::string text = want["value"];
    const auto mismatch = [&](const std::string& what) { return path + ": " + what + " (want " + type + " " + text + ")"; };
    if (type == "string") {
      if (!got.is_string()) return mismatch("not a string");
      return got.as_string() == text ? "" : mismatch("got \"" + got.as_string() + "\"");
    }
    if (type == "integer") {
      if (got.type() != Type::integer) return mismatch("not an integer");
      std::int64_t v = 0;
      // The suite writes the expected integer in decimal, e.g. "-9223372036854775808", which
      // from_chars reads into an int64.
      std::from_chars(text.data(), text.data() + text.size(), v);
      return got.as_integer() == v ? "" : mismatch("got " + std::to_string(got.as_integer()));
    }
    if (type == "float") {
      if (!got.is_float()) return mismatch("not a float");
      const double g = got.as_float();
      // Any sign of nan in the expectation matches any NaN; the sign of a NaN is not compared.
      if (text == "nan" || text == "+nan" || text == "-nan") return std::isnan(g) ? "" : mismatch("not nan");
      double v = 0;
      if (text == "inf" || text == "+inf") v = INFINITY;
      else if (text == "-inf") v = -INFINITY;
      else v = std::strtod(text.c_str(), nullptr);
      // signbit is compared too, because == treats -0.0 and 0.0 as equal.
      return g == v && std::signbit(g) == std::signbit(v) ? "" : mismatch("got " + std::to_string(g));
    }
    if (type == "bool") {
      if (!got.is_boolean()) return mismatch("not a boolean");
      return got.as_boolean() == (text == "true") ? "" : mismatch("wrong boolean");
    }
    if (type == "datetime" || type == "datetime-local" || type == "date-local" || type == "time-local") {
      if (got.type() != Type::datetime) return mismatch("not a date-time");
      const DateTime& g = got.as_datetime();
      // The tag decides which parts must be present: datetime needs date, time and offset;
      // datetime-local date and time without offset; date-local a date without time; time-local a
      // time without date.
      const bool kind_ok = type == "datetime"         ? g.date && g.time && g.offset_minutes
                           : type == "datetime-local" ? g.date && g.time && !g.offset_minutes
                           : type == "date-local"     ? g.date && !g.time
                                                      : !g.date && g.time;
      if (!kind_ok) return mismatch("wrong date-time form " + datetime_text(g));
      auto want_dt = expected_datetime(text);
      if (!want_dt) return mismatch("expected value unreadable");
      // Only offset_minutes is compared, so "Z" in one text and "+00:00" in the other count as the
      // same value.
      DateTime a = g, b = *want_dt;
      a.offset_z = b.offset_z = false;
      return a == b ? "" : mismatch("got " + datetime_text(g));
    }
    return mismatch("unknown tag");
  }
  if (want.is_array()) {
    if (!got.is_array()) return path + ": not an array";
    const Array& a = got.as_array();
    // Sizes are checked before the elements, so extra or missing ones are reported; paths grow
    // like "a.b[2]".
    if (a.size() != want.size()) return path + ": array of " + std::to_string(a.size()) + " elements";
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto d = compare(a[i], want[i], path + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return "";
  }
  if (want.is_object()) {
    if (!got.is_table()) return path + ": not a table";
    const Table& t = got.as_table();
    if (t.size() != want.size()) return path + ": table of " + std::to_string(t.size()) + " keys";
    for (const auto& [k, v] : want.items()) {
      const Value* g = t.find(k);
      if (!g) return path + ": missing key " + k;
      auto d = compare(*g, v, path + "." + k);
      if (!d.empty()) return d;
    }
    return "";
  }
  // A JSON value that is neither tagged, array nor object cannot stand for a TOML value.
  return path + ": unexpected expected value";
}

TEST(TomlConformance, TomlTestSuite_1_0_0) {
  const auto tests = cv::testing::upstream_data("toml-test/tests");
  // The list names one case file per line; lines not ending in ".toml" are skipped, names starting
  // with "invalid/" must fail to parse, and every other one is compared against the JSON file
  // beside it.
  std::ifstream list(tests / "files-toml-1.0.0");
  ASSERT_TRUE(list.is_open()) << tests / "files-toml-1.0.0";
  std::string line;
  int valid = 0, invalid = 0;
  while (std::getline(list, line)) {
    if (line.size() < 5 || line.substr(line.size() - 5) != ".toml") continue;
    const std::string text = cv::testing::read_whole_file(tests / line);
    auto doc = parse(text);
    if (line.rfind("invalid/", 0) == 0) {
      ++invalid;
      EXPECT_FALSE(doc.has_value()) << line << " was accepted";
      if (!doc) {
        // The offset may equal the text's size, for an error at the end of input.
        EXPECT_LE(doc.error().offset, text.size()) << line;
      }
      continue;
    }
    ++valid;
    if (!doc) {
      ADD_FAILURE() << line << ": " << doc.error().message << " at " << doc.error().offset;
      continue;
    }
    // "valid/x.toml" becomes "valid/x.json".
    std::string expected_path = line.substr(0, line.size() - 5) + ".json";
    json want = cv::testing::json_value(cv::testing::read_whole_file(tests / expected_path));
    // Compare through a table value holding the document.
    const Table& got_root = doc->root;
    std::string diff;
    // The root is a Table, not a Value, so the top level is compared here by hand; a size mismatch
    // sets diff and the loop stops before any key is looked up.
    if (got_root.size() != want.size()) diff = "top level holds " + std::to_string(got_root.size()) + " keys";
    for (const auto& [k, v] : want.items()) {
      if (!diff.empty()) break;
      const Value* g = got_root.find(k);
      if (!g) diff = "missing top-level key " + k;
      else diff = compare(*g, v, k);
    }
    EXPECT_EQ(diff, "") << line;
  }
  // Lower bounds on the counts catch a list that is empty or read from the wrong place.
  EXPECT_GT(valid, 200);
  EXPECT_GT(invalid, 400);
}

}  // namespace toml_conformance_test
}  // namespace cv::core::toml
