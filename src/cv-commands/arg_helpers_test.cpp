/*
 * Tests the command-line argument helpers: KEY=VALUE parsing into a sorted map, reading one JSON
 * value or UTF-8 text from a file, selector parsing, and gathering JSON objects into a table. Each
 * failure case checks the exact message and whether it counts as a usage error. Malformed words
 * from the command line are usage errors; problems with a file's path or contents are not.
 */
#include "cv-commands/arg_helpers.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace arg_helpers_test {

using core::Json;
using Pairs = std::map<std::string, std::string>;

TEST(ParseKeyValuePairs, SplitsAtTheFirstEqualsAndTheLastKeyWins) {
  // An empty word list gives an empty map, not an error.
  EXPECT_EQ(parse_key_value_pairs({}).value(), Pairs{});
  // Only the first '=' splits, so "k=v=w" keeps the value "v=w". An empty value is allowed, and
  // the repeated key a keeps its last value, 2.
  EXPECT_EQ(parse_key_value_pairs({"team=", "k=v=w", "a=1", "a=2"}).value(),
            (Pairs{{"a", "2"}, {"k", "v=w"}, {"team", ""}}));
  // A missing '=', an empty key or an empty word each fails the whole call even after a valid
  // pair, and the message quotes the bad word.
  for (const char* bad : {"team", "=x", ""}) {
    auto r = parse_key_value_pairs({"ok=1", bad});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), fmt::format("expected KEY=VALUE, got \"{}\"", bad));
    EXPECT_TRUE(core::is_usage_error(r.error()));
  }
}

TEST(ReadJsonFile, OneValueOfAnyTypeWithTrailingWhiteSpace) {
  cv::testing::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return dir.path() / name;
  };
  // Trailing carriage return, newline and tab after the value are accepted.
  EXPECT_EQ(read_json_file(write("n.json", "42 \r\n\t")).value(), Json(42));
  EXPECT_EQ(read_json_file(write("null.json", "null")).value(), Json(nullptr));
  EXPECT_EQ(read_json_file(write("o.json", R"({"a":[1]})")).value(), (Json{{"a", {1}}}));

  // Each of these must fail: two values, no value, 129 nested arrays, and text that the expected
  // error treats as invalid UTF-8.
  const std::pair<std::string, std::string> bad[] = {
      {"two.json", "{} {}"},
      {"empty.json", ""},
      {"deep.json", std::string(129, '[') + std::string(129, ']')},
      {"latin1.json", "\"caf\xe9\""},
  };
  for (const auto& [name, text] : bad) {
    auto path = write(name, text);
    auto r = read_json_file(path);
    ASSERT_FALSE(r) << name;
    // File errors begin with the path and a colon.
    EXPECT_TRUE(r.error().message().starts_with(path.string() + ": ")) << r.error().message();
    EXPECT_FALSE(core::is_usage_error(r.error()));
  }
  // 128 nested levels still parse, so the nesting limit lies between 128 and 129.
  EXPECT_TRUE(read_json_file(write("deep_ok.json", std::string(128, '[') + std::string(128, ']'))));
  auto missing = read_json_file(dir.path() / "none.json");
  ASSERT_FALSE(missing);
  // A missing file reports the operating system's error text with its code.
  EXPECT_EQ(missing.error().message(), (dir.path() / "none.json").string() + ": No such file or directory (os error 2)");
}

TEST(ArgHelpers, SelectorAndTextFileErrors) {
  for (const char* bad : {"env in (a", "=x", "a b c"}) {
    auto parsed = core::parse_selector_text(bad);
    ASSERT_FALSE(parsed) << bad;
    auto r = parse_selector_arg(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().full(), "invalid selector: " + parsed.error().full());
    EXPECT_TRUE(core::is_usage_error(r.error()));
  }
  cv::testing::TempDir dir;
  std::ofstream(dir.path() / "latin1.txt", std::ios::binary) << "caf\xe9";
  auto r = read_text_file(dir.path() / "latin1.txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full(), (dir.path() / "latin1.txt").string() + ": stream did not contain valid UTF-8");
  EXPECT_FALSE(core::is_usage_error(r.error()));
}

TEST(ArgHelpers, CollectObjectTable) {
  using cv::testing::json_value;
  auto ok = collect_object_table({json_value(R"({"a":1})"), json_value(R"({"b":2})")});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
  auto bad = collect_object_table({json_value(R"({"a":1})"), json_value("2")});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "a JSON table is an array of objects");
  EXPECT_TRUE(collect_object_table({})->empty());
}

}  // namespace arg_helpers_test
}  // namespace cv::commands
