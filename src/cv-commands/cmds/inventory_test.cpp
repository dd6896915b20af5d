// `inventory` and the push procedure shared with `targets push`.
#include <gtest/gtest.h>

#include "cv-commands/cmds/inventory.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_inventory_test {

using cv::testing::check_command_cases;
using cv::testing::CommandCase;
using cv::testing::run_command_case;

// Headers each pushed request must carry; `pushed_file_content_type` gives "text/csv" only for a
// csv extension, and everything else gets "application/json".
const commands::HeaderList kCsv{{"content-type", "text/csv"}};
const commands::HeaderList kJson{{"content-type", "application/json"}};

// Only the text after the last dot counts, so "x.y.cSv" is csv and "hosts.csv.txt" is not. ".csv"
// has its only dot first and so no extension; "hosts." has an empty one. A trailing space or a
// byte that is not UTF-8 also falls back to JSON.
TEST(PushedFileContentType, CsvExtensionInAnyCaseOnly) {
  for (const char* name : {"hosts.csv", "hosts.CSV", "dir/hosts.Csv", "/abs/x.y.cSv"})
    EXPECT_EQ(pushed_file_content_type(name), "text/csv") << name;
  for (const char* name : {"hosts.csv.txt", "hosts.json", "hosts", ".csv", "hosts.csv ", "hosts.csvx", "hosts.",
                           "hosts.c\xffv"})
    EXPECT_EQ(pushed_file_content_type(name), "application/json") << name;
}

// `csv` is both the file content and the body expected on the wire, proving the push sends it
// unchanged. "cmdb/prod" goes out as "cmdb%2Fprod". "Held " stays 0 because `state_is_held` wants
// exactly "held". Empty and blank answers, and non-JSON ones, fail in the JSON reader with exit 1,
// including under --dry-run. A dry run is held, exit 3, only when "exceeded" is a non-empty array;
// an empty array or null gives 0. The server's 422 refusal is expected to give 3, and an empty
// connection name is refused with 2 before any request.
TEST(InventoryCommand, PushSendsTheFileUnchangedAndMapsHeldToThree) {
  const std::string csv = "key,host\nk1,web-1\n";
  check_command_cases({
      {.name = "csv push, applied",
       .args = {"-o", "json", "inventory", "push", "cmdb/prod", "hosts.CSV"},
       .replies = {{200, R"({"state":"applied","id":"r1"})"}},
       .sent = {{"POST /api/v1/connections/cmdb%2Fprod/push", csv, kCsv}},
       .out = "{\n  \"id\": \"r1\",\n  \"state\": \"applied\"\n}\n",
       .files = {{"hosts.CSV", csv}}},
      {.name = "a held push prints the run and ends with 3",
       .args = {"-o", "json", "inventory", "push", "cmdb", "in/hosts.json"},
       .replies = {{200, R"({"state":"held"})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push", "[]", kJson}},
       .out = "{\n  \"state\": \"held\"\n}\n",
       .exit_code = 3,
       .files = {{"in/hosts.json", "[]"}}},
      {.name = "a state that only looks like held is not held",
       .args = {"-o", "json", "inventory", "push", "cmdb", "h.json"},
       .replies = {{200, R"({"state":"Held "})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push"}},
       .out = "{\n  \"state\": \"Held \"\n}\n",
       .files = {{"h.json", "{}"}}},
      {.name = "an empty file is sent with an empty body",
       .args = {"-o", "json", "inventory", "push", "cmdb", "empty.csv"},
       .replies = {{200, R"({"state":"applied"})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push", "", kCsv}},
       .out = "{\n  \"state\": \"applied\"\n}\n",
       .files = {{"empty.csv", ""}}},
      {.name = "an empty success answer is the JSON reader's error, not a silent success",
       .args = {"inventory", "push", "cmdb", "h.csv"},
       .replies = {{204, ""}},
       .sent = {{"POST /api/v1/connections/cmdb/push"}},
       .err = "error: EOF while parsing a value at line 1 column 0\n",
       .exit_code = 1,
       .files = {{"h.csv", "a\n"}}},
      {.name = "so is a blank one, with --dry-run too",
       .args = {"inventory", "push", "--dry-run", "cmdb", "h.csv"},
       .replies = {{200, "  "}},
       .sent = {{"POST /api/v1/connections/cmdb/push?dry_run=true"}},
       .err = "error: EOF while parsing a value at line 1 column 2\n",
       .exit_code = 1,
       .files = {{"h.csv", "a\n"}}},
      {.name = "an answer that is not JSON is an error",
       .args = {"inventory", "push", "cmdb", "h.csv"},
       .replies = {{200, "<html>"}},
       .sent = {{"POST /api/v1/connections/cmdb/push"}},
       .err = "error: expected value at line 1 column 1\n",
       .exit_code = 1,
       .files = {{"h.csv", "a\n"}}},
      {.name = "dry run with exceeded limits is held",
       .args = {"inventory", "push", "--dry-run", "cmdb", "h.csv"},
       .replies = {{200, R"({"effect":{"added":1},"exceeded":["max_removed"],"approver":"ops"})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push?dry_run=true"}},
       .exit_code = 3,
       .files = {{"h.csv", "a\n"}},
       .check_out = false},
      {.name = "dry run with an empty exceeded list is not held",
       .args = {"-o", "json", "inventory", "push", "--dry-run", "cmdb", "h.csv"},
       .replies = {{200, R"({"exceeded":[]})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push?dry_run=true"}},
       .out = "{\n  \"exceeded\": []\n}\n",
       .files = {{"h.csv", "a\n"}}},
      {.name = "dry run with exceeded null is not held",
       .args = {"-o", "json", "inventory", "push", "--dry-run", "cmdb", "h.csv"},
       .replies = {{200, R"({"exceeded":null})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push?dry_run=true"}},
       .out = "{\n  \"exceeded\": null\n}\n",
       .files = {{"h.csv", "a\n"}}},
      {.name = "a refused push is the server's error; 422 gives 3",
       .args = {"inventory", "push", "cmdb", "h.csv"},
       .replies = {{422, R"({"title":"Unprocessable","detail":"bad row 2","code":"invalid"})"}},
       .sent = {{"POST /api/v1/connections/cmdb/push"}},
       .err = "error: 422 bad row 2 (invalid)\n",
       .exit_code = 3,
       .files = {{"h.csv", "a\n"}}},
      {.name = "records",
       .args = {"-o", "json", "inventory", "records", "cmdb"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/connections/cmdb/records"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "records --missing",
       .args = {"inventory", "records", "--missing", "a b"},
       .replies = {{200, R"({"items":[{"key":"k","host":"h"}]})"}},
       .sent = {{"GET /api/v1/connections/a%20b/records?missing=true"}},
       .check_out = false},
      {.name = "an empty connection name is refused",
       .args = {"inventory", "records", ""},
       .exit_code = 2,
       .check_out = false},
  });
}

// Without `-o json`, a held dry run prints a closing line that names each exceeded limit and the
// approver from the answer, and the exit code is still 3.
TEST(InventoryCommand, DryRunHeldTablePrintsTheWouldBeHeldLine) {
  auto [run, transport, sleeper] = run_command_case(
      {.name = "held",
       .args = {"inventory", "push", "--dry-run", "cmdb", "h.csv"},
       .replies = {{200, R"({"effect":{},"exceeded":["max_removed"],"approver":"ops"})"}},
       .files = {{"h.csv", "a\n"}}});
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_TRUE(run.out.ends_with("would be held: exceeds max_removed (decided by ops)\n")) << run.out;
}

// The file is read before any request is built, so a missing file sends nothing. The error names
// `ctx.cwd / file`, which is why it starts with "/" and not with the relative name.
TEST(InventoryCommand, MissingFileNamesTheResolvedPathAndSendsNothing) {
  auto [run, transport, sleeper] =
      run_command_case({.name = "missing", .args = {"inventory", "push", "cmdb", "nope.csv"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("error: /")) << run.err;
  EXPECT_NE(run.err.find("/nope.csv: No such file or directory"), std::string::npos) << run.err;
  EXPECT_TRUE(transport->requests.empty());
}

// "caf\xe9" is a lone Latin-1 byte, so the UTF-8 read fails and nothing is sent.
TEST(InventoryCommand, FileThatIsNotUtf8SendsNothing) {
  auto [run, transport, sleeper] = run_command_case(
      {.name = "latin1", .args = {"inventory", "push", "cmdb", "h.csv"}, .files = {{"h.csv", "caf\xe9\n"}}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("h.csv: stream did not contain valid UTF-8"), std::string::npos) << run.err;
  EXPECT_TRUE(transport->requests.empty());
}

}  // namespace cmds_inventory_test
}  // namespace cv::commands
