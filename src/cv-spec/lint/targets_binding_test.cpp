#include "cv-spec/lint/targets_binding.hpp"

#include <gtest/gtest.h>

#include "cv-spec/document.hpp"

namespace cv::spec {
namespace targets_binding_test {

// The `with` value `v` of a small document, read as the spec reader reads it.
SpecValue with_value(const std::string& toml) {
  auto value = load_spec_text("v = " + toml + "\n");
  EXPECT_TRUE(value) << toml;
  return value ? value->at("v") : SpecValue();
}

TEST(TargetsBinding, ReadsBindings) {
  auto plain = read_targets_binding(with_value(R"({targets = "edge-routers"})"));
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ(**plain, (TargetsBinding{"edge-routers", {}, {{"address", true}}}));

  auto full = read_targets_binding(
      with_value(R"({targets = "edge.routers-1", where = {site = "fra1", dc = {label = "dc"}}, format = "{address}:161"})"));
  ASSERT_TRUE(full && *full);
  EXPECT_EQ(**full, (TargetsBinding{"edge.routers-1",
                                    {{"dc", true, "dc"}, {"site", false, "fra1"}},
                                    {{"address", true}, {":161", false}}}));

  // Not bindings: no message either.
  for (const char* toml : {R"({where = {site = "x"}})", R"("edge-routers")", "5", "[1]", "{}"}) {
    auto none = read_targets_binding(with_value(toml));
    ASSERT_TRUE(none) << toml;
    EXPECT_EQ(*none, std::nullopt) << toml;
  }
}

TEST(TargetsBinding, FirstProblemOnly) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({Where = {}, targets = "e"})", R"(unknown key "Where" (targets, where, format))"},
      {R"({targets = "Edge", zone = 1})", R"(unknown key "zone" (targets, where, format))"},
      {R"({targets = 5})", "targets names a target set"},
      {R"({targets = "Edge"})", "targets names a target set"},
      {R"({targets = ""})", "targets names a target set"},
      {R"({targets = "e", where = "site"})", "where is a table of attribute = value"},
      {R"({targets = "e", where = {site = 5}})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {b = 1, a = 2}})", R"(where.a is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {site = {}}})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {site = {label = "dc", x = "y"}}})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {site = {name = "dc"}}})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {site = {label = 1}}})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", where = {site = 1}, format = 5})", R"(where.site is a string or { label = "<key>" })"},
      {R"({targets = "e", format = 161})", "format is a string"},
      {R"({targets = "e", format = "{{address}}"})", R"(format "{{address}}" names no field)"},
  };
  for (const auto& [toml, message] : rows) {
    auto got = read_targets_binding(with_value(toml));
    ASSERT_FALSE(got) << toml;
    EXPECT_EQ(got.error(), message) << toml;
  }
}

TEST(TargetsBinding, FormatStrings) {
  using Pieces = std::vector<FormatPiece>;
  EXPECT_EQ(check_format_string("{address}:161"), (Pieces{{"address", true}, {":161", false}}));
  EXPECT_EQ(check_format_string("{{{name}}}-{site_2}"),
            (Pieces{{"{", false}, {"name", true}, {"}-", false}, {"site_2", true}}));
  const std::string f63 = "a" + std::string(62, 'b');
  EXPECT_EQ(check_format_string("{" + f63 + "}"), (Pieces{{f63, true}}));

  const std::pair<std::string, std::string> failures[] = {
      {"", R"(format "" names no field)"},
      {"{{address}}", R"(format "{{address}}" names no field)"},
      {"{Address}", R"(format "{Address}": {Address} is not a field)"},
      {"{a-b}", R"(format "{a-b}": {a-b} is not a field)"},
      {"{}", R"(format "{}": {} is not a field)"},
      {"{1a}", R"(format "{1a}": {1a} is not a field)"},
      {"{a{b}", R"(format "{a{b}": {a{b} is not a field)"},
      {"{" + f63 + "b}", "format \"{" + f63 + "b}\": {" + f63 + "b} is not a field"},
      {"{address", R"(format "{address": unterminated {)"},
      {"x{", R"(format "x{": unterminated {)"},
      {"}x", R"(format "}x": a single } (write }}))"},
      {"x}", R"(format "x}": a single } (write }}))"},
      {"a}b", R"(format "a}b": a single } (write }}))"},
      {"}{bad-", R"(format "}{bad-": a single } (write }}))"},  // the scan stops at the first problem
      {"\t{x", R"(format "\t{x": unterminated {)"},
  };
  for (const auto& [format, message] : failures) {
    auto got = check_format_string(format);
    ASSERT_FALSE(got) << format;
    EXPECT_EQ(got.error(), message) << format;
  }
}

}  // namespace targets_binding_test
}  // namespace cv::spec
