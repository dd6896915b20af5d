#include "cv-spec/document.hpp"

#include <gtest/gtest.h>

namespace cv::spec {
namespace document_test {

SpecTextError load_error(std::string_view text) {
  auto v = load_spec_text(text);
  EXPECT_FALSE(v.has_value()) << text.substr(0, 80);
  return v ? SpecTextError{} : v.error();
}

// A dotted key of n parts ending in "= 1".
std::string dotted(int n) {
  std::string k = "k";
  for (int i = 1; i < n; ++i) k += ".k";
  return k + " = 1\n";
}

TEST(SpecText, FileSizeLimit) {
  const std::string over(1048577, ' ');
  EXPECT_EQ(load_error(over), (SpecTextError{"file is 1048577 bytes, the limit is 1048576", std::nullopt}));
  std::string exact = "a = 1\n";
  exact.resize(1048576, '\n');
  auto v = load_spec_text(exact);
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], SpecValue(1));
}

TEST(SpecText, SyntaxErrorsCarryTheLine) {
  EXPECT_EQ(load_error("a = 1\r\nb = 2\r\nc = = 3\r\n").line, std::optional<std::uint32_t>(3));
  EXPECT_EQ(load_error("a = 1\n\n\nb = \"x\n").line, std::optional<std::uint32_t>(4));
  const auto e = load_error("x = [1,\n2,\n");
  EXPECT_EQ(e.message, "unterminated array");
  EXPECT_EQ(e.line, std::optional<std::uint32_t>(3));
}

TEST(SpecText, ValuesAndLimits) {
  struct Case {
    std::string text;
    const char* message;  // nullptr: read
  };
  const Case cases[] = {
      {"", nullptr},
      {"v = nan", "nan and inf are not allowed"},
      {"v = +inf", "nan and inf are not allowed"},
      {"v = -inf", "nan and inf are not allowed"},
      {"v = 1e308", nullptr},
      {"v = 1979-05-27", "datetime 1979-05-27 is not supported; quote it as a string"},
      {"v = 1979-05-27 07:32:00.50Z", "datetime 1979-05-27T07:32:00.5Z is not supported; quote it as a string"},
      {"v = 07:32:00", "datetime 07:32:00 is not supported; quote it as a string"},
      {"v = \"1979-05-27\"", nullptr},
      {"v = \"" + std::string(262144, 'x') + "\"", nullptr},
      {"v = \"" + std::string(262145, 'x') + "\"", "string of 262145 bytes, the limit is 262144"},
      {"\"" + std::string(300000, 'k') + "\" = 1", nullptr},
      {"a = 1979-05-27\nb = \"" + std::string(262145, 'x') + "\"", "datetime 1979-05-27 is not supported; quote it as a string"},
      {"b = 1979-05-27\na = \"" + std::string(262145, 'x') + "\"", "string of 262145 bytes, the limit is 262144"},
      {dotted(32), nullptr},
      {dotted(33), "nesting deeper than 32"},
      {"v = " + std::string(31, '[') + "1" + std::string(31, ']'), nullptr},
      {"v = " + std::string(32, '[') + "1" + std::string(32, ']'), "nesting deeper than 32"},
      {"v = " + std::string(32, '[') + std::string(32, ']'), nullptr},
  };
  for (const auto& c : cases) {
    auto v = load_spec_text(c.text);
    if (!c.message) {
      EXPECT_TRUE(v) << c.text.substr(0, 60) << ": " << (v ? "" : v.error().message);
    } else {
      ASSERT_FALSE(v) << c.text.substr(0, 60);
      EXPECT_EQ(v.error(), (SpecTextError{c.message, std::nullopt})) << c.text.substr(0, 60);
    }
  }
}

TEST(SpecText, IntegersAndFloatsStayApart) {
  auto v = load_spec_text("i = 5\nf = 5.0\n[t]\nz = 1\na = [true, 'x']\n");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)["i"].is_number_integer());
  EXPECT_TRUE((*v)["f"].is_number_float());
  EXPECT_EQ(cv::core::json_compact(*v), R"({"f":5.0,"i":5,"t":{"a":[true,"x"],"z":1}})");
}

TEST(SpecText, KeyLimit) {
  // 9999 keys in one table plus the table's own key: 10000 keys in all.
  std::string text = "[t]\n";
  for (int i = 0; i < 9999; ++i) text += "k" + std::to_string(i) + " = 1\n";
  EXPECT_TRUE(load_spec_text(text));
  EXPECT_EQ(load_error(text + "one_more = 2\n").message, "more than 10000 keys");
  // Keys in tables inside arrays count too.
  std::string arrays = "[t]\n";
  for (int i = 0; i < 9997; ++i) arrays += "k" + std::to_string(i) + " = 1\n";
  EXPECT_TRUE(load_spec_text(arrays + "a = [{x = 1}]\n"));
  EXPECT_EQ(load_error(arrays + "a = [{x = 1, y = 2}]\n").message, "more than 10000 keys");
}

TEST(SpecDocument, TopLevelChecks) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "missing apiVersion"},
      {"apiVersion = 1", "missing apiVersion"},
      {"apiVersion = \"V1\"", R"(unsupported apiVersion "V1", expected "v1")"},
      {"foo = 1\nkind = \"Layer\"", R"(unknown top-level key "foo")"},
      {"apiVersion = \"v1\"", "missing kind"},
      {"apiVersion = \"v1\"\nkind = 5", "missing kind"},
      {"apiVersion = \"v1\"\nkind = \"Layers\"", R"(unknown SpecKind "Layers")"},
      {"apiVersion = \"v1\"\nkind = \"Layer\"\n[spec]\nx = 1", "missing [metadata]"},
      {"apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"web\"", "metadata: missing field `owner`"},
      {"apiVersion = \"v1\"\nkind = \"Layer\"\nmetadata = 3", "metadata: invalid type: integer `3`, expected struct Metadata"},
      {"apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"web\"\nowner = \"ops\"",
       "spec: missing or non-integer precedence"},
      {"apiVersion = \"v1\"\nkind = \"Workload\"\n[metadata]\nname = \"web\"\nowner = \"ops\"",
       "spec: missing field `connector`"},
  };
  for (const auto& c : cases) {
    auto v = load_spec_text(c.text);
    ASSERT_TRUE(v) << c.text;
    auto doc = read_spec_document(*v);
    ASSERT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error().message(), c.message) << c.text;
  }
  EXPECT_EQ(read_spec_document(SpecValue::array()).error().message(), "document must be a table");
}

}  // namespace document_test
}  // namespace cv::spec
