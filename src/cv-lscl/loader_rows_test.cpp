// Rows of the pipeline loader's own tests, through the parser and the
// conversion: repeated attributes (its compiler's tests), duplicate hash keys
// (its configuration tree's tests) and string escapes (its escape tests).
// With bare words kept as text, the options are the arguments the loader
// gives the plugin.
#include <gtest/gtest.h>

#include "cv-lscl/parse.hpp"
#include "cv-lscl/to_json.hpp"
#include "support/json.hpp"

namespace cv::lscl {
namespace loader_rows_test {

using cv::testing::json_value;

constexpr ConvertFlags as_loaded{.escapes = false, .bareword_booleans = false};

// The options of the only plugin of a filter section.
core::Json options_of(const std::string& plugin, ConvertFlags flags = as_loaded) {
  auto config = parse_lscl("input { } filter { " + plugin + " } output { }", flags.escapes);
  if (!config) {
    ADD_FAILURE() << plugin << ": " << config.error().text();
    return nullptr;
  }
  const auto& p = std::get<LsclPlugin>(config->sections.at(1).statements.at(0));
  return lscl_attributes_to_options(p.attributes, flags);
}

TEST(LsclLoaderRows, RepeatedAttributes) {
  struct Row {
    std::string plugin;
    std::string options;
  };
  const Row rows[] = {
      {"generator { aarg => [1] hasharg => {foo => bar} iarg => 123 farg => 123.123 sarg => 'hello' }",
       R"({"aarg": [1], "hasharg": {"foo": "bar"}, "iarg": 123, "farg": 123.123, "sarg": "hello"})"},
      {"generator { aarg => [1] aarg => [2] aarg => [3] }", R"({"aarg": [1, 2, 3]})"},
      {"generator { aarg => [1] aarg => 2 aarg => '3' aarg => [4] }", R"({"aarg": [1, 2, "3", 4]})"},
      {R"(grok {
            match => { "message" => "%{WORD:word}" }
            match => { "examplefield" => "%{NUMBER:num}" }
            break_on_match => false
          })",
       R"({"match": {"message": "%{WORD:word}", "examplefield": "%{NUMBER:num}"}, "break_on_match": "false"})"},
      {R"(grok {
            match => { "message" => "foo" }
            match => { "message" => "bar" }
            break_on_match => false
          })",
       R"({"match": {"message": ["foo", "bar"]}, "break_on_match": "false"})"},
      {R"(matryoshka {
            key => "%{host}"
            filter_options => {
              string  => "string"
              integer => 3
              nested  => { # a nested hash
                string  => "nested-string"
                integer => 7
                "quoted-key-string" => "nested-quoted-key-string"
                "quoted-key-integer" => 31
                deep    => { # deeper still
                  string  => "deeply-nested-string"
                  integer => 127
                  "quoted-key-string" => "deeply-nested-quoted-key-string"
                  "quoted-key-integer" => 8191
                }
              }
            }
            match => { "message" => "%{WORD:word}" }
            match => { "examplefield" => "%{NUMBER:num}" }
            break_on_match => false
          })",
       R"({"key": "%{host}",
           "filter_options": {"string": "string", "integer": 3,
             "nested": {"string": "nested-string", "integer": 7, "quoted-key-string": "nested-quoted-key-string",
               "quoted-key-integer": 31,
               "deep": {"string": "deeply-nested-string", "integer": 127,
                 "quoted-key-string": "deeply-nested-quoted-key-string", "quoted-key-integer": 8191}}},
           "match": {"message": "%{WORD:word}", "examplefield": "%{NUMBER:num}"},
           "break_on_match": "false"})"},
  };
  for (const auto& row : rows) EXPECT_EQ(options_of(row.plugin), json_value(row.options)) << row.plugin;
  // The import reads the bare words true and false as booleans.
  EXPECT_EQ(options_of("grok { break_on_match => false }", ConvertFlags{}), json_value(R"({"break_on_match": false})"));
}

TEST(LsclLoaderRows, DuplicateHashKeys) {
  struct Row {
    std::string text;
    std::string error;  // empty: it loads
  };
  const Row rows[] = {
      {"filter {\n  foo {\n    aaa => {\n      \"bbb\" => \"ccc\"\n      \"bbb\" => \"ddd\"\n    }\n  }\n}\n",
       "Duplicate keys found in your configuration: [\"bbb\"] at line 3, column 5"},
      {"filter {\n  foo {\n    aaa => {\n      \"bbb\" => { \"ccc\" => 1 \"ccc\" => 2 }\n    }\n  }\n}\n",
       "Duplicate keys found in your configuration: [\"ccc\"] at line 3, column 5"},
      // Equal keys in different hashes, or of another case, are no duplicates.
      {"filter { foo { aaa => { \"bbb\" => 1 } ccc => { \"bbb\" => 2 } } }", ""},
      {"filter { foo { aaa => { \"bbb\" => 1 \"BBB\" => 2 } } }", ""},
  };
  for (const auto& row : rows) {
    auto config = parse_lscl(row.text, false);
    EXPECT_EQ(config ? std::string() : config.error().text(), row.error) << row.text;
  }
}

TEST(LsclLoaderRows, StringEscapes) {
  struct Row {
    std::string written;  // between double quotes in the pipeline text (a
                          // backslash before the closing quote would keep it
                          // inside, hence \\x)
    std::string loaded;
  };
  const Row rows[] = {
      {R"(\")", "\""}, {R"(\')", "'"},  {R"(\n)", "\n"}, {R"(\r)", "\r"},   {R"(\t)", "\t"},
      {R"(\\x)", R"(\x)"}, {R"(\0)", std::string(1, '\0')}, {R"(\q)", R"(\q)"}, {R"(a\\nb)", R"(a\nb)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(options_of("aa { s => \"" + row.written + "\" }", ConvertFlags{.escapes = true}),
              core::Json({{"s", row.loaded}}))
        << row.written;
    // Without escapes the text stays as written.
    EXPECT_EQ(options_of("aa { s => \"" + row.written + "\" }"), core::Json({{"s", row.written}})) << row.written;
  }
}

}  // namespace loader_rows_test
}  // namespace cv::lscl
