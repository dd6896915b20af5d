// Numbering, kinds, order and selection of compiled objects.
#include "cv-mib/compile.hpp"
#include "support/mib_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/ranges.h>

namespace cv::mib {
namespace compile_test {

// Forwards to the shared test helper. compile_text makes a one-file set named t.mib, so the
// unresolved lines of its definitions name the module t.mib.
MibCompilation compile(std::vector<MibFile> files) { return cv::testing::compile_mib_files(files); }
MibCompilation compile_text(std::string text) { return compile({{"t.mib", std::move(text)}}); }

// "name oid kind" per object, in list order.
std::vector<std::string> listing(const MibCompilation& c) {
  std::vector<std::string> out;
  // An empty OID leaves two spaces between name and kind, as in the expected line "z  node" below.
  for (const auto& o : c.objects) out.push_back(fmt::format("{} {} {}", o.name, o.oid, mib_object_kind_text(o.kind)));
  return out;
}
std::vector<std::string> unresolved_lines(const MibCompilation& c) {
  std::vector<std::string> out;
  // One formatted line per unresolved definition, in the order the compilation reports them, so
  // tests compare the exact wording and order.
  for (const auto& u : c.unresolved) out.push_back(unresolved_line(u));
  return out;
}
// Returns the first object of that name in list order, so with a name defined twice it finds the
// one with the lower OID. A missing name throws, which fails the test instead of reading past the
// list.
const MibObject& object(const MibCompilation& c, std::string_view name) {
  for (const auto& o : c.objects)
    if (o.name == name) return o;
  throw std::runtime_error(fmt::format("no object {}", name));
}

// The definitions come out of parent order (ifXEntry before ifXTable, ifMIBObjects before ifMIB)
// and use parents such as interfaces, mib-2 and snmpV2 that only the built-in roots supply. There
// is also an SMIv1 ACCESS clause, a multi-line DESCRIPTION, an AUGMENTS row and an object placed
// directly under a table.
constexpr std::string_view kIfMib = R"(
IF-MIB DEFINITIONS ::= BEGIN
ifTable OBJECT-TYPE
    SYNTAX      SEQUENCE OF IfEntry
    MAX-ACCESS  not-accessible
    STATUS      current
    DESCRIPTION "A list of interface entries."
    ::= { interfaces 2 }
ifEntry OBJECT-TYPE
    SYNTAX      IfEntry
    MAX-ACCESS  not-accessible
    INDEX       { ifIndex }
    ::= { ifTable 1 }
ifIndex OBJECT-TYPE
    SYNTAX      InterfaceIndex
    MAX-ACCESS  read-only
    STATUS      current
    DESCRIPTION
            "A unique value, greater than zero,
            for each interface."
    ::= { ifEntry 1 }
ifDescr OBJECT-TYPE
    SYNTAX      DisplayString (SIZE (0..255))
    MAX-ACCESS  read-only
    ::= { ifEntry 2 }
ifXEntry OBJECT-TYPE
    SYNTAX      IfXEntry
    MAX-ACCESS  not-accessible
    AUGMENTS    { ifEntry }
    ::= { ifXTable 1 }
ifXTable OBJECT-TYPE SYNTAX SEQUENCE OF IfXEntry ::= { ifMIBObjects 1 }
ifMIBObjects OBJECT IDENTIFIER ::= { ifMIB 1 }
ifMIB MODULE-IDENTITY LAST-UPDATED "200006140000Z" DESCRIPTION "" ::= { mib-2 31 }
ifName OBJECT-TYPE SYNTAX DisplayString UNITS "names" ACCESS read-only ::= { ifXEntry 1 }
ifStrange OBJECT-TYPE SYNTAX Integer32 ::= { ifTable 7 }
ifNumber OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS read-only ::= { interfaces 1 }
linkDown NOTIFICATION-TYPE OBJECTS { ifIndex } ::= { snmpTraps 3 }
ifGroup OBJECT-GROUP OBJECTS { ifIndex } ::= { ifMIB 2 }
ifCompliance MODULE-COMPLIANCE MODULE MANDATORY-GROUPS { ifGroup } ::= { ifMIB 3 }
snmpTraps OBJECT IDENTIFIER ::= { snmpV2 3 }
END
)";

TEST(MibCompile, NumbersKindsAndOrder) {
  auto c = compile_text(std::string(kIfMib));
  EXPECT_EQ(c.modules, std::vector<std::string>{"IF-MIB"});
  EXPECT_TRUE(c.unresolved.empty());
  // The list is in OID order, compared arc by arc. ifStrange (…2.2.7) therefore follows the whole
  // ifEntry subtree (…2.2.1.x), and snmpTraps at 1.3.6.1.6.3 follows every 1.3.6.1.2 object
  // although it is defined last.
  EXPECT_EQ(listing(c), (std::vector<std::string>{
                            "ifNumber 1.3.6.1.2.1.2.1 scalar",
                            "ifTable 1.3.6.1.2.1.2.2 table",
                            "ifEntry 1.3.6.1.2.1.2.2.1 row",
                            "ifIndex 1.3.6.1.2.1.2.2.1.1 column",
                            "ifDescr 1.3.6.1.2.1.2.2.1.2 column",
                            "ifStrange 1.3.6.1.2.1.2.2.7 scalar",  // under a table, not a row
                            "ifMIB 1.3.6.1.2.1.31 node",
                            "ifMIBObjects 1.3.6.1.2.1.31.1 node",
                            "ifXTable 1.3.6.1.2.1.31.1.1 table",
                            "ifXEntry 1.3.6.1.2.1.31.1.1.1 row",
                            "ifName 1.3.6.1.2.1.31.1.1.1.1 column",
                            "ifGroup 1.3.6.1.2.1.31.2 conformance",
                            "ifCompliance 1.3.6.1.2.1.31.3 conformance",
                            "snmpTraps 1.3.6.1.6.3 node",
                            "linkDown 1.3.6.1.6.3.3 notification",
                        }));
  const auto& index = object(c, "ifIndex");
  EXPECT_EQ(index.module, "IF-MIB");
  EXPECT_EQ(index.syntax, "InterfaceIndex");
  EXPECT_EQ(index.access, "read-only");
  // The line break and the indentation inside the quoted text fold to one space.
  EXPECT_EQ(index.description, "A unique value, greater than zero, for each interface.");
  EXPECT_EQ(index.units, std::nullopt);
  EXPECT_EQ(object(c, "ifEntry").index, std::vector<std::string>{"ifIndex"});
  // The augmenting row takes the index of the row it augments.
  EXPECT_EQ(object(c, "ifXEntry").index, std::vector<std::string>{"ifIndex"});
  EXPECT_EQ(object(c, "ifName").units, "names");
  EXPECT_EQ(object(c, "ifName").access, "read-only");  // SMIv1 ACCESS
  // An empty DESCRIPTION "" is present and empty, not absent.
  EXPECT_EQ(object(c, "ifMIB").description, "");
  EXPECT_EQ(object(c, "ifTable").syntax, "SEQUENCE OF IfEntry");
  // The size constraint is kept in the syntax text as written.
  EXPECT_EQ(object(c, "ifDescr").syntax, "DisplayString (SIZE (0..255))");
}

// "name module oid kind syntax|access|units|description|index" per object.
std::vector<std::string> full_listing(const MibCompilation& c) {
  std::vector<std::string> out;
  // An absent field prints as "-". That is the same text the no-description check below writes
  // into its expected lines.
  const auto text = [](const std::optional<std::string_view>& t) { return t ? std::string(*t) : std::string("-"); };
  for (const auto& o : c.objects)
    out.push_back(fmt::format("{} {} {} {} {}|{}|{}|{}|{}", o.name, o.module, o.oid, mib_object_kind_text(o.kind),
                              text(o.syntax), text(o.access), text(o.units), text(o.description),
                              fmt::join(o.index, ",")));
  return out;
}

// Files given one at a time through one reused buffer compile as a whole
// set does: the compilation keeps nothing of a file's text, and its views
// survive moves of the compilation.
TEST(MibCompile, FileByFileThroughOneBuffer) {
  // x.mib leans on IF-MIB across files: xRow augments ifEntry and sits under ifXTable. "lost"
  // hangs under a name that neither file nor the roots define.
  const std::vector<MibFile> files{
      {"if.mib", std::string(kIfMib)},
      {"x.mib", "X-MIB DEFINITIONS ::= BEGIN\n"
                "xRow OBJECT-TYPE SYNTAX XRow AUGMENTS { ifEntry } DESCRIPTION \"augments\n  ifEntry\" ::= { ifXTable 9 }\n"
                "xCol OBJECT-TYPE SYNTAX OCTET STRING (SIZE (0..8)) UNITS \"bytes\" ::= { xRow 1 }\n"
                "lost OBJECT IDENTIFIER ::= { nowhere 1 }\nEND\n"}};
  // The reference: the same two files compiled as one set.
  const MibCompilation whole = cv::testing::compile_mib_files(files);
  MibCompiler compiler;
  std::string buffer;
  for (const auto& f : files) {
    buffer = f.text;
    compiler.add_file(std::string(f.name), buffer);
    // Overwrites the text once add_file returns. Any view the compiler had kept into it would now
    // read '#' and the listings would differ.
    std::fill(buffer.begin(), buffer.end(), '#');
  }
  MibCompilation moved = compiler.finish();
  // A second move, so the comparison also covers views that have travelled with the storage.
  const MibCompilation c = std::move(moved);
  EXPECT_EQ(full_listing(c), full_listing(whole));
  EXPECT_EQ(c.modules, (std::vector<std::string>{"IF-MIB", "X-MIB"}));
  EXPECT_EQ(unresolved_lines(c), (std::vector<std::string>{"unresolved: lost (X-MIB) is under nowhere, which no given file defines"}));
  EXPECT_EQ(object(c, "xRow").index, std::vector<std::string>{"ifIndex"});
  EXPECT_EQ(object(c, "xRow").description, "augments ifEntry");
  EXPECT_EQ(object(c, "xCol").kind, MibObjectKind::column);
  EXPECT_EQ(object(c, "xCol").units, "bytes");

  // Without descriptions everything else is the same.
  MibCompiler bare({.descriptions = false, .text_bytes = 1 << 20});
  // text_bytes only reserves space ahead, so it must not change any result.
  for (const auto& f : files) bare.add_file(f.name, f.text);
  const MibCompilation b = bare.finish();
  for (const auto& o : b.objects) EXPECT_EQ(o.description, std::nullopt) << o.name;
  std::vector<std::string> expected = full_listing(whole);
  for (auto& line : expected) {
    // The fourth "|"-field is the description.
    std::size_t at = 0;
    // Steps past the third '|' to reach the description field. For "a|b|c|desc|i", at becomes 2,
    // 4, then 6; the next '|' is at 10, so four characters are replaced, giving "a|b|c|-|i".
    for (int k = 0; k < 3; ++k) at = line.find('|', at) + 1;
    line.replace(at, line.find('|', at) - at, "-");
  }
  EXPECT_EQ(full_listing(b), expected);
}

// c reaches a's INDEX through two AUGMENTS steps. d and e augment each other, and f augments an
// undefined name, so all three get no index. f is still a row, and x, under row c, is a column.
TEST(MibCompile, AugmentsChainsFollowToARowWithAnIndex) {
  auto c = compile_text(R"(
    a OBJECT-TYPE INDEX { i, j } ::= { enterprises 1 }
    b OBJECT-TYPE AUGMENTS { a } ::= { enterprises 2 }
    c OBJECT-TYPE AUGMENTS { b } ::= { enterprises 3 }
    d OBJECT-TYPE AUGMENTS { e } ::= { enterprises 4 }
    e OBJECT-TYPE AUGMENTS { d } ::= { enterprises 5 }
    f OBJECT-TYPE AUGMENTS { nothing } ::= { enterprises 6 }
    x OBJECT-TYPE SYNTAX Integer32 ::= { c 1 })");
  EXPECT_EQ(object(c, "b").index, (std::vector<std::string>{"i", "j"}));
  EXPECT_EQ(object(c, "c").index, (std::vector<std::string>{"i", "j"}));
  EXPECT_TRUE(object(c, "d").index.empty());
  EXPECT_TRUE(object(c, "e").index.empty());
  EXPECT_TRUE(object(c, "f").index.empty());
  EXPECT_EQ(object(c, "f").kind, MibObjectKind::row);
  EXPECT_EQ(object(c, "x").kind, MibObjectKind::column);
}

// Each row once walked its whole AUGMENTS chain: a chain of n rows took
// n * n / 2 steps.
TEST(MibCompile, LongAugmentsChainsAreWalkedOnce) {
  // With the old per-row walk, 40000 rows would take about 40000 * 40000 / 2 = 800 million steps.
  // Every row must still end with r0's index { i }.
  constexpr int n = 40000;
  std::string text = "r0 OBJECT-TYPE INDEX { i } ::= { enterprises 0 }\n";
  // Doubled braces are fmt's escape for literal braces.
  for (int k = 1; k < n; ++k) text += fmt::format("r{} OBJECT-TYPE AUGMENTS {{ r{} }} ::= {{ enterprises {} }}\n", k, k - 1, k);
  auto c = compile_text(std::move(text));
  ASSERT_EQ(c.objects.size(), std::size_t{n});
  for (const auto& o : c.objects) ASSERT_EQ(o.index, std::vector<std::string>{"i"}) << o.name;
}

// Each case lists the expected objects and unresolved lines in list order. An empty list means
// none.
TEST(MibCompile, Resolution) {
  struct Case {
    std::string name;
    std::vector<MibFile> files;
    std::vector<std::string> objects;
    std::vector<std::string> unresolved;
  };
  const Case cases[] = {
      {"an undefined parent leaves its descendants unresolved",
       {{"t.mib", "a OBJECT IDENTIFIER ::= { nowhere 1 } b OBJECT IDENTIFIER ::= { a 2 } c OBJECT IDENTIFIER ::= { 1 }"}},
       {"c 1 node"},
       {"unresolved: a (t.mib) is under nowhere, which no given file defines",
        "unresolved: b (t.mib) is under a, which no given file defines"}},
      {"a cycle resolves nothing, and says so",
       {{"t.mib", "a OBJECT IDENTIFIER ::= { b 1 } b OBJECT IDENTIFIER ::= { a 1 } s OBJECT IDENTIFIER ::= { s 1 } "
                  "t OBJECT IDENTIFIER ::= { a 3 }"}},
       {},
       {"unresolved: a (t.mib) is under b, and its chain of parents runs in a cycle",
        "unresolved: b (t.mib) is under a, and its chain of parents runs in a cycle",
        "unresolved: s (t.mib) is under s, and its chain of parents runs in a cycle",
        "unresolved: t (t.mib) is under a, and its chain of parents runs in a cycle"}},
      {"a definition wins over the root of its name",
       {{"t.mib", "enterprises OBJECT IDENTIFIER ::= { private 9 } x OBJECT IDENTIFIER ::= { enterprises 1 }"}},
       {"enterprises 1.3.6.1.4.9 node", "x 1.3.6.1.4.9.1 node"},
       {}},
      {"each definition keeps its own OID; parents are looked up in their module first",
       {{"a.mib", "A DEFINITIONS ::= BEGIN fooEntry OBJECT IDENTIFIER ::= { enterprises 1 } "
                  "x OBJECT IDENTIFIER ::= { fooEntry 1 } END"},
        {"b.mib", "B DEFINITIONS ::= BEGIN fooEntry OBJECT IDENTIFIER ::= { enterprises 2 } END"},
        {"c.mib", "C DEFINITIONS ::= BEGIN y OBJECT IDENTIFIER ::= { fooEntry 1 } END"}},
       {"fooEntry 1.3.6.1.4.1.1 node", "x 1.3.6.1.4.1.1.1 node", "fooEntry 1.3.6.1.4.1.2 node",
        "y 1.3.6.1.4.1.2.1 node"},
       {}},
      {"an empty value sorts first; numbers compare as numbers",
       {{"t.mib", "b OBJECT IDENTIFIER ::= { mib-2 10 } a OBJECT IDENTIFIER ::= { mib-2 2 } "
                  "z OBJECT IDENTIFIER ::= { } y OBJECT IDENTIFIER ::= { mib-2 2 }"}},
       {"z  node", "a 1.3.6.1.2.1.2 node", "y 1.3.6.1.2.1.2 node", "b 1.3.6.1.2.1.10 node"},
       {}},
      {"arcs outside 0..4294967295 make the definition unresolved, and those below it",
       {{"t.mib", "a OBJECT IDENTIFIER ::= { enterprises 99999999999 } "
                  "b OBJECT IDENTIFIER ::= { enterprises foo(99999999999) 2 } "
                  "c OBJECT IDENTIFIER ::= { a 1 } d OBJECT IDENTIFIER ::= { enterprises foo(-1) 3 } "
                  "e OBJECT IDENTIFIER ::= { 4294967295 2147483648 007 }"}},
       {"e 4294967295.2147483648.7 node"},
       {"unresolved: a (t.mib) has an OID arc outside 0..4294967295",
        "unresolved: b (t.mib) has an OID arc outside 0..4294967295",
        "unresolved: c (t.mib) has an OID arc outside 0..4294967295",
        "unresolved: d (t.mib) has an OID arc outside 0..4294967295"}},
  };
  for (const auto& c : cases) {
    auto compiled = compile(c.files);
    EXPECT_EQ(listing(compiled), c.objects) << c.name;
    EXPECT_EQ(unresolved_lines(compiled), c.unresolved) << c.name;
  }
  // Two definition-only files defining the same name: each becomes a module named after its file,
  // and both definitions are kept without conflict.
  auto two = compile({{"a.mib", "fooEntry OBJECT IDENTIFIER ::= { enterprises 1 }"},
                      {"b.mib", "fooEntry OBJECT IDENTIFIER ::= { enterprises 2 }"}});
  ASSERT_EQ(two.objects.size(), 2u);
  EXPECT_EQ(two.objects[0].module, "a.mib");
  EXPECT_EQ(two.objects[1].module, "b.mib");
  EXPECT_EQ(two.unresolved.size(), 0u);
  // The parent field holds the named parent even when that parent is undefined.
  EXPECT_EQ(compile_text("x OBJECT IDENTIFIER ::= { ghost 1 }").unresolved.at(0).parent, "ghost");
  // A value of plain numbers names no parent, so the field is empty.
  EXPECT_EQ(compile_text("x OBJECT IDENTIFIER ::= { 99999999999 }").unresolved.at(0).parent, "");
}

// A chain d1 ::= { enterprises 1 }, dK ::= { d(K-1) 1 }, in file order or
// reversed.
std::string chain(int length, bool reversed) {
  // d1 is one step below enterprises (1.3.6.1.4.1, six arcs), and dK is K steps below it.
  std::vector<std::string> lines;
  for (int k = 1; k <= length; ++k)
    lines.push_back(k == 1 ? "d1 OBJECT IDENTIFIER ::= { enterprises 1 }\n"
                           : fmt::format("d{} OBJECT IDENTIFIER ::= {{ d{} 1 }}\n", k, k - 1));
  // Reversed, every child comes before its parent in the file, so the depth limit cannot depend on
  // reading order.
  if (reversed) std::reverse(lines.begin(), lines.end());
  std::string text;
  for (const auto& l : lines) text += l;
  return text;
}

TEST(MibCompile, SixtyFourParentStepsInAnyOrder) {
  for (bool reversed : {false, true}) {
    // Of 66 definitions, d1..d64 resolve: d64 has 6 + 64 = 70 arcs. d65 and d66 exceed the 64-step
    // limit.
    auto c = compile_text(chain(66, reversed));
    ASSERT_EQ(c.objects.size(), 64u) << reversed;
    EXPECT_EQ(c.objects.back().name, "d64");
    EXPECT_EQ(c.objects.back().arcs.size(), 6u + 64u);
    std::vector<std::string> lines = unresolved_lines(c);
    // Sorted so the check does not depend on the order unresolved definitions are reported in.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "unresolved: d65 (t.mib) is under d64, more than 64 parent steps below a root",
                         "unresolved: d66 (t.mib) is under d65, more than 64 parent steps below a root"}));
    // Exactly 64 steps is still within the limit.
    EXPECT_EQ(compile_text(chain(64, reversed)).unresolved.size(), 0u);
  }
  // A cycle entered from a chain, asked for from either end.
  for (bool reversed : {false, true}) {
    // a hangs off the b/c cycle without being in it. All three stay unresolved whichever end comes
    // first in the file.
    std::string text = "a OBJECT IDENTIFIER ::= { b 1 }\nb OBJECT IDENTIFIER ::= { c 1 }\nc OBJECT IDENTIFIER ::= { b 2 }\n";
    if (reversed) text = "c OBJECT IDENTIFIER ::= { b 2 }\nb OBJECT IDENTIFIER ::= { c 1 }\na OBJECT IDENTIFIER ::= { b 1 }\n";
    auto c = compile_text(text);
    EXPECT_TRUE(c.objects.empty());
    EXPECT_EQ(c.unresolved.size(), 3u);
  }
}

TEST(MibCompile, OidsOfMoreThan128ArcsAreUnresolved) {
  auto arcs = [](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += " 1";
    return s;
  };
  // a has 128 arcs and d has 4 (internet) + 124 = 128, so both resolve. b (129), c (128 + 1) and e
  // (4 + 125) do not.
  auto c = compile_text("a OBJECT IDENTIFIER ::= {" + arcs(128) + " }\nb OBJECT IDENTIFIER ::= {" + arcs(129) +
                        " }\nc OBJECT IDENTIFIER ::= { a 1 }\nd OBJECT IDENTIFIER ::= { internet" + arcs(124) +
                        " }\ne OBJECT IDENTIFIER ::= { internet" + arcs(125) + " }\n");
  EXPECT_EQ(listing(c).size(), 2u);
  EXPECT_EQ(object(c, "a").arcs.size(), 128u);
  EXPECT_EQ(object(c, "d").arcs.size(), 128u);
  EXPECT_EQ(unresolved_lines(c), (std::vector<std::string>{
                                     "unresolved: b (t.mib) has an OID of more than 128 arcs",
                                     "unresolved: c (t.mib) has an OID of more than 128 arcs",
                                     "unresolved: e (t.mib) has an OID of more than 128 arcs",
                                 }));
  // One huge value with many definitions below it stays small.
  std::string big = "top OBJECT IDENTIFIER ::= {" + arcs(500000) + " }\n";
  for (int k = 0; k < 30000; ++k) big += fmt::format("n{} OBJECT IDENTIFIER ::= {{ top {} }}\n", k, k);
  auto huge = compile_text(big);
  EXPECT_TRUE(huge.objects.empty());
  EXPECT_EQ(huge.unresolved.size(), 30001u);
}

// A failed selection becomes a one-element list holding its message, so each case compares success
// and failure the same way.
std::vector<std::string> selected_names(const MibCompilation& c, std::vector<std::string> names) {
  auto selected = select_mib_objects(c, names);
  if (!selected) return {selected.error().message()};
  std::vector<std::string> out;
  for (const MibObject* o : *selected) out.push_back(o->name);
  return out;
}

TEST(MibSelect, SubtreesByName) {
  auto c = compile_text(std::string(kIfMib));
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> selected;
  };
  // ifStrange is under ifTable, so it is selected with it. Overlapping requests give each object
  // once, in list order. mib-2 is only a root, not an object, so it counts as unknown along with
  // nope, in request order. The known ifTable then produces no output.
  const Case cases[] = {
      {{"ifTable"}, {"ifTable", "ifEntry", "ifIndex", "ifDescr", "ifStrange"}},
      {{"ifDescr"}, {"ifDescr"}},
      {{"ifMIBObjects"}, {"ifMIBObjects", "ifXTable", "ifXEntry", "ifName"}},
      {{"ifDescr", "ifTable", "ifNumber"}, {"ifNumber", "ifTable", "ifEntry", "ifIndex", "ifDescr", "ifStrange"}},
      {{"mib-2", "ifTable", "nope"}, {"unknown object(s): mib-2, nope"}},
  };
  for (const auto& k : cases) EXPECT_EQ(selected_names(c, k.names), k.selected) << k.names.front();
  // An empty request selects every object.
  EXPECT_EQ(selected_names(c, {}).size(), c.objects.size());

  // The empty OID has nothing below it; "1.3" does not hold "1.30".
  auto e = compile_text("z OBJECT IDENTIFIER ::= { } a OBJECT IDENTIFIER ::= { 1 3 } b OBJECT IDENTIFIER ::= { 1 30 }");
  EXPECT_EQ(selected_names(e, {"z"}), std::vector<std::string>{"z"});
  EXPECT_EQ(selected_names(e, {"a"}), std::vector<std::string>{"a"});
}

}  // namespace compile_test
}  // namespace cv::mib
