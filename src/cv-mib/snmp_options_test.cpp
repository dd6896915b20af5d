// The Telegraf SNMP options of chosen objects, read back as TOML.
#include "cv-mib/snmp_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cv-core/toml.hpp"
#include "support/mib_files.hpp"

namespace cv::mib {
namespace snmp_options_test {

// Two tables under foo, with barTable at arc 1 listed after fooTable at arc 2, scalars with
// several access values, a notification and a group. fooMac and the bar objects have no access
// clause.
constexpr std::string_view kFooMib = R"(
FOO-MIB DEFINITIONS ::= BEGIN
foo OBJECT IDENTIFIER ::= { enterprises 9 }
fooTable OBJECT-TYPE SYNTAX SEQUENCE OF FooEntry MAX-ACCESS not-accessible ::= { foo 2 }
fooEntry OBJECT-TYPE SYNTAX FooEntry MAX-ACCESS not-accessible INDEX { fooIndex } ::= { fooTable 1 }
fooIndex OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS read-only ::= { fooEntry 1 }
fooDescr OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only ::= { fooEntry 2 }
fooAddr OBJECT-TYPE SYNTAX IpAddress MAX-ACCESS read-only ::= { fooEntry 3 }
fooSecret OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS not-accessible ::= { fooEntry 4 }
fooMac OBJECT-TYPE SYNTAX MacAddress ::= { fooEntry 5 }
barTable OBJECT-TYPE SYNTAX SEQUENCE OF BarEntry ::= { foo 1 }
barEntry OBJECT-TYPE INDEX { barIndex } ::= { barTable 1 }
barName OBJECT-TYPE SYNTAX SnmpAdminString ::= { barEntry 1 }
sysDescr OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) ACCESS read-only ::= { foo 3 }
sysUpTime OBJECT-TYPE SYNTAX TimeTicks UNITS "seconds" MAX-ACCESS read-only ::= { foo 4 }
hidden OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS not-accessible ::= { foo 5 }
notify OBJECT-TYPE SYNTAX PhysAddress MAX-ACCESS accessible-for-notify ::= { foo 6 }
fooTrap NOTIFICATION-TYPE OBJECTS { fooIndex } ::= { foo 7 }
fooGroup OBJECT-GROUP OBJECTS { fooIndex } ::= { foo 8 }
END
)";

// Compiled once and reused by every test through a function-local static.
const MibCompilation& foo() {
  static const MibCompilation c = [] {
    std::vector<MibFile> files{{"foo.mib", std::string(kFooMib)}};
    return cv::testing::compile_mib_files(files);
  }();
  return c;
}

// Errors turn into text, so one string comparison checks either outcome.
std::string render(std::vector<std::string> names, std::string_view instance = "inputs.snmp") {
  auto text = render_snmp_options(foo(), names, instance);
  if (!text) return "error: " + text.error().message();
  return *text;
}

// fooSecret is missing because it is not-accessible, while fooMac, which has no access clause, is
// present. Only fooDescr is a tag.
constexpr std::string_view kFooTable = R"([[spec.instances."inputs.snmp".options.table]]
name = "fooTable"
oid = "1.3.6.1.4.1.9.2"
index_as_tag = true

[[spec.instances."inputs.snmp".options.table.field]]
name = "fooIndex"
oid = "1.3.6.1.4.1.9.2.1.1"
# Integer32

[[spec.instances."inputs.snmp".options.table.field]]
name = "fooDescr"
oid = "1.3.6.1.4.1.9.2.1.2"
is_tag = true
# DisplayString (SIZE (0..255))

[[spec.instances."inputs.snmp".options.table.field]]
name = "fooAddr"
oid = "1.3.6.1.4.1.9.2.1.3"
conversion = "ipaddr"
# IpAddress

[[spec.instances."inputs.snmp".options.table.field]]
name = "fooMac"
oid = "1.3.6.1.4.1.9.2.1.5"
conversion = "hwaddr"
# MacAddress

)";

// A scalar OID ends in ".0" and gets no is_tag even though it is a DisplayString.
constexpr std::string_view kSysDescr = R"([[spec.instances."inputs.snmp".options.field]]
name = "sysDescr"
oid = "1.3.6.1.4.1.9.3.0"
# DisplayString (SIZE (0..255))

)";

// Syntax and units are joined with "; " in one comment.
constexpr std::string_view kSysUpTime = R"([[spec.instances."inputs.snmp".options.field]]
name = "sysUpTime"
oid = "1.3.6.1.4.1.9.4.0"
# TimeTicks; units: seconds

)";

TEST(SnmpOptions, Blocks) {
  EXPECT_EQ(render({"fooTable"}), kFooTable);
  EXPECT_EQ(render({"fooEntry"}), kFooTable);  // a row stands for its table
  EXPECT_EQ(render({"sysDescr"}), kSysDescr);
  EXPECT_EQ(render({"sysUpTime"}), kSysUpTime);
  // Scalars first, each once; tables by name.
  const std::string all = render({"fooTable", "sysUpTime", "barTable", "sysDescr", "sysUpTime"});
  EXPECT_THAT(all, ::testing::StartsWith(std::string(kSysUpTime) + std::string(kSysDescr) +
                                         "[[spec.instances.\"inputs.snmp\".options.table]]\nname = \"barTable\"\n"));
  EXPECT_THAT(all, ::testing::EndsWith(kFooTable));
  // A node reaches readable scalars and whole tables; a scalar named
  // directly is written whatever its access.
  const std::string node = render({"foo"});
  EXPECT_EQ(node.find("\"hidden\""), std::string::npos);
  EXPECT_EQ(node.find("\"notify\""), std::string::npos);
  EXPECT_NE(node.find("\"barName\"\noid = \"1.3.6.1.4.1.9.1.1.1\"\nis_tag = true\n# SnmpAdminString\n"),
            std::string::npos);
  // sysDescr is named and also reached through foo, yet it appears once: first and last match are
  // the same.
  EXPECT_EQ(render({"sysDescr", "foo"}).find("sysDescr"), render({"sysDescr", "foo"}).rfind("sysDescr"));
  // hidden is not-accessible but is still written when named directly.
  EXPECT_NE(render({"hidden"}).find("oid = \"1.3.6.1.4.1.9.5.0\"\n# Integer32\n"), std::string::npos);
  // Notifications and conformance print nothing.
  EXPECT_EQ(render({"fooTrap", "fooGroup"}), "");
  // Only the unknown names are listed, in request order; the known fooTable is left out.
  EXPECT_EQ(render({"nope", "fooTable", "gone"}), "error: unknown object(s): nope, gone");
}

TEST(SnmpOptions, ColumnsNarrowAndTablesWiden) {
  // The table is named first and the column after it, so the column insert narrows the set to
  // fooAddr.
  const std::string narrowed = render({"fooTable", "fooAddr"});
  EXPECT_EQ(narrowed.find("fooIndex"), std::string::npos);
  EXPECT_NE(narrowed.find("\"fooAddr\""), std::string::npos);
  // The reverse order clears the set after the insert, which gives back the whole table.
  EXPECT_EQ(render({"fooAddr", "fooTable"}), kFooTable);
  EXPECT_EQ(render({"fooAddr"}), narrowed);
  // A requested column that cannot be read is still not polled.
  EXPECT_EQ(render({"fooSecret"}).find("fooSecret\"\n"), std::string::npos);
}

TEST(SnmpOptions, InstanceKeysAndTextsAreQuoted) {
  // The quote and backslash in the instance key are escaped, so the header stays a single quoted
  // key.
  EXPECT_THAT(render({"sysDescr"}, "inputs.snmp.a\"b\\c"),
              ::testing::StartsWith("[[spec.instances.\"inputs.snmp.a\\\"b\\\\c\".options.field]]\n"));
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"\xc2\x85 \xc3\xa9", "\"\xc2\x85 \xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_string(c.text), c.quoted) << c.text;
  // The literal is split after \x7f and \x85 so the hex escapes do not absorb the next letter.
  // U+00A0 stays.
  EXPECT_EQ(without_control_characters("a\nb\x7f" "c\xc2\x85" "d\xc2\xa0" "e\t"), "a b c d\xc2\xa0" "e ");
  // Past the eight-byte steps, at every position.
  for (std::size_t at = 0; at < 24; ++at) {
    const std::string clean(24, 'x');
    EXPECT_EQ(without_control_characters(clean), clean);
    for (std::string_view bad : {"\x01", "\x1f", "\x7f", "\xc2\x9f"}) {
      std::string text = clean;
      // With "\xc2\x9f" the text grows to 25 bytes and the result shrinks back to 24, with a
      // single space at `at`.
      text.replace(at, 1, bad);
      std::string expected = clean;
      expected[at] = ' ';
      EXPECT_EQ(without_control_characters(text), expected) << at;
    }
    std::string kept = clean;
    // Non-break space, space, '~' and a lone 0x80 byte are all left unchanged.
    kept.replace(at, 1, "\xc2\xa0 \x20~\x80");  // U+00A0 is no control character
    EXPECT_EQ(without_control_characters(kept), kept) << at;
  }
}

// Line breaks and other control characters in a quoted SYNTAX or UNITS stay
// inside the comment; the options read back as the intended TOML.
TEST(SnmpOptions, ControlCharactersCannotEscapeTheComment) {
  std::vector<MibFile> files{{"x.mib", "x OBJECT-TYPE SYNTAX Foo \"a\n[evil]\nb = 1\" UNITS \"s\r\n\x7f\xc2\x9fz = 2\" "
                                       "::= { enterprises 1 }\n"
                                       "y\xc2\xa0z OBJECT-TYPE SYNTAX \"\x7f\" ::= { enterprises 2 }"}};
  auto c = cv::testing::compile_mib_files(files);
  ASSERT_EQ(c.objects.size(), 2u);
  EXPECT_EQ(c.objects[0].units, "s\r\n\x7f\xc2\x9fz = 2");  // the object keeps its texts
  // The DEL in the instance key is escaped, so TOML accepts the key and it reads back with the raw
  // byte.
  auto text = render_snmp_options(c, {"x", "z"}, "k\x7f");
  ASSERT_TRUE(text);
  auto doc = core::toml::parse(*text);
  ASSERT_TRUE(doc) << core::toml::error_report(*text, doc.error());
  // The only top-level key is spec: the "[evil]" line stayed inside a comment.
  ASSERT_EQ(doc->root.size(), 1u);
  const auto& spec = doc->root.find("spec")->as_table();
  const auto& options = spec.find("instances")->as_table().find("k\x7f")->as_table().find("options")->as_table();
  ASSERT_EQ(options.size(), 1u);
  const auto& fields = options.find("field")->as_array();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].as_table().find("name")->as_string(), "x");
  EXPECT_EQ(fields[0].as_table().find("oid")->as_string(), "1.3.6.1.4.1.1.0");
  // Only name and oid: "b = 1" and "z = 2" did not become keys.
  EXPECT_EQ(fields[0].as_table().size(), 2u);
  // In "s\r\n\x7f\xc2\x9fz", CR, LF, DEL and the two-byte U+009F each become one space, which
  // gives four spaces before z.
  EXPECT_NE(text->find("# Foo \"a [evil] b = 1\"; units: s    z = 2\n"), std::string::npos);
}

}  // namespace snmp_options_test
}  // namespace cv::mib
