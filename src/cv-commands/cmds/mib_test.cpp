// `mib` end to end: files read relative to the current directory, the
// object table, JSON, the Telegraf options, errors and exit codes.
#include <cerrno>

#include <gtest/gtest.h>

#include "support/fake_transport.hpp"
#include "support/json.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace cmds_mib_test {

// One module under enterprises with a table, its row, an index column, a column whose UNITS string
// holds a line break, a scalar, and "lost" under fooMissing, which no file defines. That last
// object makes every run report one unresolved object on stderr.
constexpr std::string_view kFoo = R"(FOO-MIB DEFINITIONS ::= BEGIN
IMPORTS enterprises FROM SNMPv2-SMI;
foo OBJECT IDENTIFIER ::= { enterprises 9 }
fooTable OBJECT-TYPE SYNTAX SEQUENCE OF FooEntry MAX-ACCESS not-accessible ::= { foo 2 }
fooEntry OBJECT-TYPE SYNTAX FooEntry MAX-ACCESS not-accessible INDEX { fooIndex } ::= { fooTable 1 }
fooIndex OBJECT-TYPE SYNTAX Integer32 (-1..100) MAX-ACCESS read-only
    DESCRIPTION "The index,
       of a row." ::= { fooEntry 1 }
fooDescr OBJECT-TYPE SYNTAX DisplayString UNITS "line
break" MAX-ACCESS read-only ::= { fooEntry 2 }
fooUp OBJECT-TYPE SYNTAX TimeTicks UNITS "seconds" MAX-ACCESS read-only ::= { foo 1 }
lost OBJECT IDENTIFIER ::= { fooMissing 3 }
END
)";

// The temporary directory serves as both HOME and the current directory, and the config path names
// a file that does not exist.
struct Fixture {
  cv::testing::TempDir dir;
  std::shared_ptr<cv::testing::FakeTransport> transport = std::make_shared<cv::testing::FakeTransport>();

  Fixture() { dir.write("mibs/FOO-MIB.txt", kFoo); }

  // fail_stdout makes writes to stdout fail with ENOSPC.
  cv::testing::CliRun run(std::vector<std::string> args, bool fail_stdout = false) {
    cv::testing::CliOptions o;
    o.env = core::Environment{{"HOME", dir.path().string()},
                              {"CORVCTL_CONFIG", (dir.path() / "none.toml").string()},
                              {"CORVCTL_SERVER", "https://cv.test"},
                              {"CORVCTL_TOKEN", "t"}};
    o.cwd = dir.path();
    o.fail_stdout = fail_stdout;
    o.stdout_failure = ENOSPC;
    // The CLI gets the fake whatever it asks for, so the check below proves that mib sent no
    // request.
    o.make_transport = [t = transport](auto, auto, auto) -> core::Result<TransportHandle> { return t; };
    auto result = cv::testing::run_cli(args, std::move(o));
    EXPECT_TRUE(transport->requests.empty());
    return result;
  }
};

// Printed on stderr whatever the output format, before the table or JSON.
constexpr std::string_view kUnresolved = "unresolved: lost (FOO-MIB) is under fooMissing, which no given file defines\n";

TEST(MibCommand, TableOfEveryObject) {
  Fixture f;
  auto run = f.run({"mib", "mibs/FOO-MIB.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Rows come in OID order, not file order: fooUp, defined last, is second. Columns are padded to
  // the widest cell plus two spaces with no trailing padding, and the line break in the units is
  // shown as \n.
  EXPECT_EQ(run.out,
            "NAME      OID                  KIND    SYNTAX                ACCESS          UNITS\n"
            "foo       1.3.6.1.4.1.9        node\n"
            "fooUp     1.3.6.1.4.1.9.1      scalar  TimeTicks             read-only       seconds\n"
            "fooTable  1.3.6.1.4.1.9.2      table   SEQUENCE OF FooEntry  not-accessible\n"
            "fooEntry  1.3.6.1.4.1.9.2.1    row     FooEntry              not-accessible\n"
            "fooIndex  1.3.6.1.4.1.9.2.1.1  column  Integer32 (-1..100)   read-only\n"
            "fooDescr  1.3.6.1.4.1.9.2.1.2  column  DisplayString         read-only       line\\nbreak\n");
  EXPECT_EQ(run.err, kUnresolved);

  // An absolute path works as well as a relative one. The two names give five lines, the header
  // and four rows.
  auto none = f.run({"mib", "--object", "fooIndex", "--object", "fooTable", (f.dir.path() / "mibs/FOO-MIB.txt").string()});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out.substr(0, none.out.find('\n')), "NAME      OID                  KIND    SYNTAX                ACCESS          UNITS");
  EXPECT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 5);
}

TEST(MibCommand, Json) {
  Fixture f;
  // Selecting the row also lists its columns.
  auto run = f.run({"-o", "json", "mib", "--object", "fooEntry", "mibs/FOO-MIB.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, kUnresolved);
  // The description's line break and indentation become single spaces, while units keep their real
  // newline in JSON.
  const auto expected = cv::testing::json_value(R"json({
    "modules": ["FOO-MIB"],
    "objects": [
      {"name": "fooEntry", "module": "FOO-MIB", "oid": "1.3.6.1.4.1.9.2.1", "kind": "row", "syntax": "FooEntry",
       "access": "not-accessible", "index": ["fooIndex"]},
      {"name": "fooIndex", "module": "FOO-MIB", "oid": "1.3.6.1.4.1.9.2.1.1", "kind": "column",
       "syntax": "Integer32 (-1..100)", "access": "read-only", "description": "The index, of a row."},
      {"name": "fooDescr", "module": "FOO-MIB", "oid": "1.3.6.1.4.1.9.2.1.2", "kind": "column",
       "syntax": "DisplayString", "access": "read-only", "units": "line\nbreak"}
    ],
    "unresolved": [{"name": "lost", "module": "FOO-MIB", "parent": "fooMissing"}]
  })json");
  EXPECT_EQ(cv::testing::json_value(run.out), expected);

  // With --telegraf the options text is added under "telegraf". The scalar's OID gains ".0", and
  // only the chosen object is listed.
  auto telegraf = f.run({"-o", "json", "mib", "--telegraf", "--object", "fooUp", "mibs/FOO-MIB.txt"});
  EXPECT_EQ(telegraf.exit_code, 0) << telegraf.err;
  auto value = cv::testing::json_value(telegraf.out);
  EXPECT_EQ(value["telegraf"], "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"fooUp\"\n"
                               "oid = \"1.3.6.1.4.1.9.1.0\"\n# TimeTicks; units: seconds\n\n");
  EXPECT_EQ(value["objects"].size(), 1u);
  EXPECT_TRUE(telegraf.out.ends_with("}\n"));
}

TEST(MibCommand, TelegrafOptions) {
  Fixture f;
  auto run = f.run({"mib", "--telegraf", "--instance", "inputs.snmp.a", "--object", "fooTable", "mibs/FOO-MIB.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, kUnresolved);
  // A table gives one table section with index_as_tag plus a field per column, and the
  // DisplayString column is marked is_tag. In the comment line the units' line break becomes a
  // space, and --instance names the instance in each header.
  EXPECT_EQ(run.out,
            "[[spec.instances.\"inputs.snmp.a\".options.table]]\nname = \"fooTable\"\noid = \"1.3.6.1.4.1.9.2\"\n"
            "index_as_tag = true\n\n"
            "[[spec.instances.\"inputs.snmp.a\".options.table.field]]\nname = \"fooIndex\"\n"
            "oid = \"1.3.6.1.4.1.9.2.1.1\"\n# Integer32 (-1..100)\n\n"
            "[[spec.instances.\"inputs.snmp.a\".options.table.field]]\nname = \"fooDescr\"\n"
            "oid = \"1.3.6.1.4.1.9.2.1.2\"\nis_tag = true\n# DisplayString; units: line break\n\n");
}

// Every failure exits 1 with nothing on stdout. A good file before a bad one does not rescue the
// run, and "foo", which exists, is left out of the unknown names.
TEST(MibCommand, Failures) {
  Fixture f;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string missing = (f.dir.path() / "nope.mib").string();
  // Files given by mistake, in which no module is found: an error, not an
  // empty table.
  f.dir.write("telegraf.conf", "[[inputs.snmp]]\n  agents = [\"udp://127.0.0.1:161\"]\n");
  f.dir.write("empty.mib", "");
  const std::string no_module = ": no MIB module in the file\n";
  const Case cases[] = {
      {{"mib", "telegraf.conf"}, "error: " + (f.dir.path() / "telegraf.conf").string() + no_module},
      {{"mib", "mibs/FOO-MIB.txt", "empty.mib"}, "error: " + (f.dir.path() / "empty.mib").string() + no_module},
      {{"mib", "--object", "ghost", "--object", "foo", "--object", "mib-2", "mibs/FOO-MIB.txt"},
       "error: unknown object(s): ghost, mib-2\n"},
      {{"mib", "--telegraf", "mibs/FOO-MIB.txt"}, "error: --telegraf needs --object NAME\n"},
      {{"mib", "--telegraf", "--object", "ghost", "mibs/FOO-MIB.txt"}, "error: unknown object(s): ghost\n"},
      {{"mib", "mibs/FOO-MIB.txt", "nope.mib"}, "error: " + missing + ": No such file or directory (os error 2)\n"},
  };
  for (const auto& c : cases) {
    auto run = f.run(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_EQ(run.err, c.err);
  }
  // A failed stdout write still ends the run with exit 1 and the write error as the last stderr
  // line.
  auto failed_write = f.run({"mib", "mibs/FOO-MIB.txt"}, true);
  EXPECT_EQ(failed_write.exit_code, 1);
  EXPECT_TRUE(failed_write.err.ends_with("error: writing standard output: No space left on device (os error 28)\n"))
      << failed_write.err;
}

TEST(MibCommand, InvalidUtf8IsReplaced) {
  Fixture f;
  // The literal is split after \xff so the escape does not swallow the following hex letters.
  f.dir.write("bad.mib", "b\xff" "ad OBJECT IDENTIFIER ::= { enterprises 1 }\nx\xc3 OBJECT IDENTIFIER ::= { 1 }\n");
  auto run = f.run({"-o", "json", "mib", "bad.mib"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  auto value = cv::testing::json_value(run.out);
  // After lossy decoding, the names read "ad" and "x". With no DEFINITIONS header, the module is
  // named after the file.
  ASSERT_EQ(value["objects"].size(), 2u);
  EXPECT_EQ(value["objects"][0]["name"], "x");
  EXPECT_EQ(value["objects"][0]["module"], "bad.mib");
  EXPECT_EQ(value["objects"][1]["name"], "ad");
}

}  // namespace cmds_mib_test
}  // namespace cv::commands
