// The preview commands through the whole program: the overlay of a working
// copy made by the store, the target chosen from the host's agents, and the
// output and exit codes of the answers.
#include "cv-commands/cmds/preview.hpp"

#include <gtest/gtest.h>

#include "cv-commands/workcopy/update.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "support/command_cases.hpp"
#include "support/working_copy.hpp"

namespace cv::commands {
namespace preview_test {

namespace fs = std::filesystem;
using cv::testing::check_command_cases;

// A working copy "wc" on r7 with three files, then edited: layers/web.toml
// changed, routes/a.toml deleted, new.toml added.
void edited_working_copy(const fs::path& dir) {
  // The base has three files. Only a.toml stays untouched after the edits below, so it never
  // appears in the overlay's changes.
  const SpecTree base{{"a.toml", "a = 1\n"}, {"layers/web.toml", "w = 1\n"}, {"routes/a.toml", "r = 1\n"}};
  // Writing the base needs the working copy locked exclusively. The edits that follow are plain
  // file operations inside it, so the files on disk then differ from the recorded base.
  auto lock = lock_working_copy(dir / "wc", LockMode::exclusive, {});
  ASSERT_TRUE(lock);
  // The first member of BaseInfo is the revision that turns up as "base_revision":7 in every
  // request made inside this working copy.
  ASSERT_TRUE(cv::testing::write_working_copy(*lock, BaseInfo{7, std::nullopt}, base));
  // replace_file_below both changes an existing file and creates a new one. Here it gives the
  // changed web.toml, and two lines on, the added new.toml.
  ASSERT_TRUE(replace_file_below(dir / "wc", "layers/web.toml", "w = 2\n"));
  // Removing the file from disk is what makes it a deletion in the overlay, sent with
  // "content":null.
  ASSERT_TRUE(fs::remove(dir / "wc/routes/a.toml"));
  ASSERT_TRUE(replace_file_below(dir / "wc", "new.toml", "n = 1\n"));
}

// The expected changes are in path order: layers/web.toml, new.toml and routes/a.toml sort by
// their first letters l, n and r. The deleted file carries null, and a.toml, unchanged, is left
// out.
const std::string overlay_changes =
    R"("changes":[{"path":"layers/web.toml","content":"w = 2\n"},{"path":"new.toml","content":"n = 1\n"},)"
    R"({"path":"routes/a.toml","content":null}])";
// Validate always asks for these three levels, inside or outside a working copy, after any base
// revision and changes.
const std::string levels = R"("levels":["syntax","spec","schema"])";

// Builds one diagnostic at level spec with code c. An empty file drops the "file" key, which the
// text output shows as a line with no path, as in "info [spec] no file (c)".
std::string diagnostic(std::string_view severity, std::string_view file, std::string_view message) {
  std::string at = file.empty() ? std::string() : fmt::format(R"(,"file":"{}")", file);
  return fmt::format(R"({{"level":"spec","severity":"{}","code":"c","message":"{}"{}}})", severity, message, at);
}

TEST(PreviewCommands, Validate) {
  // Five diagnostics and one entry with only a level. Filtered to the layers directory, the text
  // output keeps the layers/web.toml warning and the two diagnostics without a file. It hides both
  // routes/a.toml findings but counts only the hidden error, giving "1 error(s) in other files",
  // and the L9 entry prints no line. With no "ok" in the answer, the summary says failed.
  const std::string filtered_answer = "{\"diagnostics\":[" + diagnostic("warning", "layers/web.toml", "shown") + "," +
                                      diagnostic("error", "routes/a.toml", "hidden error") + "," +
                                      diagnostic("warning", "routes/a.toml", "hidden warning") + "," +
                                      diagnostic("info", "", "no file") + "," + diagnostic("error", "", "bad") +
                                      R"(,{"level":"L9"}],"checked":{"files":3,"artifacts":2}})";
  // Outside a working copy, the summary lists only string agent versions (the 1 is skipped), and
  // giving paths is a usage error. An answer without "ok": true, even "true" as a string, exits 3,
  // and JSON output still prints it. Inside, from wc/layers, "../layers/" and "." both name the
  // layers directory, and two spellings of web.toml count once. A missing or deleted path, or an
  // unreadable base.json, stops the command before any request.
  check_command_cases({
      {.name = "outside a working copy only the levels are sent",
       .args = {"validate"},
       .replies = {{200, R"({"ok":true,"checked":{"files":0,"artifacts":2,"agent_versions":["vector 0.40",1,"x"]}})"}},
       .sent = {{"POST /api/v1/preview/validate", "{" + levels + "}"}},
       .out = "ok: 0 file(s) changed, 2 artifact(s) rendered for vector 0.40, x\n"},
      {.name = "an answer without ok or checked fails with 3",
       .args = {"validate"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/preview/validate"}},
       .out = "failed: 0 file(s) changed, 0 artifact(s) rendered\n",
       .exit_code = 3},
      {.name = "ok other than true fails, also in JSON",
       .args = {"-o", "json", "validate"},
       .replies = {{200, R"({"ok":"true"})"}},
       .sent = {{"POST /api/v1/preview/validate"}},
       .out = "{\n  \"ok\": \"true\"\n}\n",
       .exit_code = 3},
      {.name = "paths outside a working copy send nothing",
       .args = {"validate", "a.toml"},
       .err = "error: paths need a working copy\n",
       .exit_code = 2},
      {.name = "inside, the overlay and the filter of the layers directory",
       .args = {"validate", "../layers/", "."},
       .replies = {{200, filtered_answer}},
       .sent = {{"POST /api/v1/preview/validate", R"({"base_revision":7,)" + overlay_changes + "," + levels + "}"}},
       .out = "warning [spec] layers/web.toml: shown (c)\ninfo [spec] no file (c)\nerror [spec] bad (c)\n"
              "failed: 3 file(s) changed, 2 artifact(s) rendered; 1 error(s) in other files\n",
       .exit_code = 3,
       .setup = edited_working_copy,
       .cwd = "wc/layers"},
      {.name = "two spellings of one path count once; a missing one fails before any request",
       .args = {"validate", "web.toml", "./web.toml", "nope.toml", "../new.toml"},
       .err = "error: layers/nope.toml does not exist in the working copy\n",
       .exit_code = 2,
       .setup = edited_working_copy,
       .cwd = "wc/layers"},
      {.name = "a deleted file is no longer in the working copy",
       .args = {"validate", "routes/a.toml"},
       .err = "error: routes/a.toml does not exist in the working copy\n",
       .exit_code = 2,
       .setup = edited_working_copy,
       .cwd = "wc"},
      {.name = "a broken base.json ends the command before any request",
       .args = {"validate"},
       .exit_code = 1,
       .files = {{"wc/.corvane/base.json", "[1, 2, 3]"}},
       .check_out = false,
       .cwd = "wc"},
  });
}

TEST(PreviewCommands, ValidatePathOutsideTheWorkingCopy) {
  // The message holds the absolute path of the working copy, so only its start and end are checked
  // below.
  auto [run, transport, sleeper] = cv::testing::run_command_case(
      {.name = "outside", .args = {"validate", "../elsewhere.toml"}, .setup = edited_working_copy, .cwd = "wc"});
  // A path that leaves the working copy exits 1, not the usage exit 2 that a missing path gets.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("error: ../elsewhere.toml is outside the working copy /")) << run.err;
  EXPECT_TRUE(run.err.ends_with("/wc\n")) << run.err;
  // The check happens before any request, so the scripted transport saw none.
  EXPECT_TRUE(transport->requests.empty());
}

// The second agent's kind is the number 7. The first case below still picks v1 without --kind, so
// an agent whose kind is not a string does not count as another kind.
const std::string one_vector = R"({"name":"web-1","agents":[{"id":"v1","kind":"vector"},{"id":"t1","kind":7}]})";
// Two agents of one kind: even with --kind vector no single agent is chosen, and the target falls
// back to host, kind and a null version.
const std::string two_vectors = R"({"name":"web-1","agents":[{"id":"v1","kind":"vector"},{"id":"v2","kind":"vector"}]})";

TEST(PreviewCommands, RenderTargets) {
  // The host argument is percent-encoded ("web 1" becomes web%201), and ".." is refused before any
  // request. The target's host is the "name" from the host's answer, so an answer without one
  // sends null. A kind the host does not run is still sent as a target. An "agents" value that is
  // an object counts as no agents. A 404 for the host ends with exit 1 before any preview. With
  // --base, only "changes" is emptied, and base_revision stays 7.
  check_command_cases({
      {.name = "the host's one agent, outside a working copy",
       .args = {"render", "web 1"},
       .replies = {{200, one_vector}, {200, R"({"content":"[sources]\n","artifact_hash":"h1"})"}},
       .sent = {{"GET /api/v1/hosts/web%201"},
                {"POST /api/v1/preview/render", R"({"target":{"agent_id":"v1"}})"}},
       .out = "[sources]\n"},
      {.name = "--version always addresses the host and kind",
       .args = {"render", "web-1", "--version", "0.41"},
       .replies = {{200, one_vector}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/render",
                 R"({"target":{"host":"web-1","agent_kind":"vector","agent_version":"0.41"}})"}}},
      {.name = "two agents of the kind",
       .args = {"render", "web-1", "--kind", "vector"},
       .replies = {{200, two_vectors}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/render",
                 R"({"target":{"host":"web-1","agent_kind":"vector","agent_version":null}})"}}},
      {.name = "a kind the host does not run is a hypothetical agent; a host without name gives null",
       .args = {"render", "web-1", "--kind", "logstash"},
       .replies = {{200, R"({"agents":[{"id":"v1","kind":"vector"}]})"}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/render",
                 R"({"target":{"host":null,"agent_kind":"logstash","agent_version":null}})"}}},
      {.name = "several kinds need --kind",
       .args = {"render", "web-1"},
       .replies = {{200, R"({"agents":[{"id":"v1","kind":"vector"},{"id":"t1","kind":"telegraf"}]})"}},
       .sent = {{"GET /api/v1/hosts/web-1"}},
       .err = "error: host web-1 has several agent kinds; give --kind\n",
       .exit_code = 2},
      {.name = "no agents need --kind",
       .args = {"explain", "web-1", "inputs.cpu"},
       .replies = {{200, R"({"agents":{"id":"v1","kind":"vector"}})"}},
       .sent = {{"GET /api/v1/hosts/web-1"}},
       .err = "error: host web-1 has no agents; give --kind\n",
       .exit_code = 2},
      {.name = "a host name that would leave the hosts collection sends nothing",
       .args = {"render", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "a host the server does not have sends no preview",
       .args = {"render", "web-1"},
       .replies = {{404, R"({"title":"no such host"})"}},
       .sent = {{"GET /api/v1/hosts/web-1"}},
       .exit_code = 1,
       .check_out = false},
      {.name = "--base sends the base revision and no changes",
       .args = {"render", "web-1", "--base"},
       .replies = {{200, one_vector}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/render", R"({"base_revision":7,"changes":[],"target":{"agent_id":"v1"}})"}},
       .setup = edited_working_copy,
       .cwd = "wc"},
      {.name = "without --base the overlay",
       .args = {"render", "web-1"},
       .replies = {{200, one_vector}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/render",
                 R"({"base_revision":7,)" + overlay_changes + R"(,"target":{"agent_id":"v1"}})"}},
       .setup = edited_working_copy,
       .cwd = "wc/layers"},
  });
}

TEST(PreviewCommands, RenderExitCodes) {
  // A warning on a.toml and an error without a file, shared by the cases below.
  const std::string error_diagnostics =
      "\"diagnostics\":[" + diagnostic("warning", "a.toml", "w") + "," + diagnostic("error", "", "e") + "]";
  // The exit code turns on whether an artifact came back. An error with "artifact_hash" h exits 0
  // and writes "content" unchanged, with no newline added. An error with a null hash and a
  // non-string content exits 3 and writes nothing on the output stream. JSON output keeps the same
  // exit, warnings alone do not fail, and in each text case the findings go to the error stream.
  check_command_cases({
      {.name = "an error with an artifact exits 0; content as received, findings on the error stream",
       .args = {"render", "web-1"},
       .replies = {{200, one_vector}, {200, R"({"content":"x = 1","artifact_hash":"h",)" + error_diagnostics + "}"}},
       .sent = {{"GET /api/v1/hosts/web-1"}, {"POST /api/v1/preview/render"}},
       .out = "x = 1",
       .err = "warning [spec] a.toml: w (c)\nerror [spec] e (c)\n"},
      {.name = "an error without an artifact exits 3",
       .args = {"render", "web-1"},
       .replies = {{200, one_vector}, {200, R"({"content":7,"artifact_hash":null,)" + error_diagnostics + "}"}},
       .sent = {{"GET /api/v1/hosts/web-1"}, {"POST /api/v1/preview/render"}},
       .err = "warning [spec] a.toml: w (c)\nerror [spec] e (c)\n",
       .exit_code = 3},
      {.name = "also with JSON output",
       .args = {"-o", "json", "render", "web-1"},
       .replies = {{200, one_vector}, {200, "{" + error_diagnostics + "}"}},
       .sent = {{"GET /api/v1/hosts/web-1"}, {"POST /api/v1/preview/render"}},
       .exit_code = 3,
       .check_out = false},
      {.name = "warnings alone without an artifact exit 0",
       .args = {"render", "web-1"},
       .replies = {{200, one_vector}, {200, "{\"diagnostics\":[" + diagnostic("warning", "", "w") + "]}"}},
       .sent = {{"GET /api/v1/hosts/web-1"}, {"POST /api/v1/preview/render"}},
       .err = "warning [spec] w (c)\n"},
  });
}

TEST(PreviewCommands, ExplainAndImpact) {
  // Explain prints each entry as path = value in an inline form, here { percpu = true }. With
  // --base inside the working copy, the body holds base_revision 7, empty changes, the key and the
  // host-and-kind target. Impact outside a working copy sends {}, and repeated --by values are
  // joined with commas in the order given. A group key that is not an object leaves only the
  // AGENTS column. An answer without agents_changed omits that line but keeps the blank line
  // before the table.
  check_command_cases({
      {.name = "explain sends the target and the key",
       .args = {"explain", "web-1", "inputs.cpu.options.percpu"},
       .replies = {{200, one_vector},
                   {200, R"({"entries":[{"path":"inputs.cpu","value":{"percpu":true},"overridden":[]}]})"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/explain",
                 R"({"target":{"agent_id":"v1"},"path":"inputs.cpu.options.percpu"})"}},
       .out = "inputs.cpu = { percpu = true }\n"},
      {.name = "explain --base inside a working copy",
       .args = {"explain", "web-1", "k", "--kind", "vector", "--base"},
       .replies = {{200, two_vectors}, {200, "{}"}},
       .sent = {{"GET /api/v1/hosts/web-1"},
                {"POST /api/v1/preview/explain",
                 R"({"base_revision":7,"changes":[],"path":"k",)"
                 R"("target":{"host":"web-1","agent_kind":"vector","agent_version":null}})"}},
       .setup = edited_working_copy,
       .cwd = "wc"},
      {.name = "impact without --by sends an empty object",
       .args = {"impact"},
       .replies = {{200, R"({"agents_changed":3,"groups":[{"key":5,"count":3}]})"}},
       .sent = {{"POST /api/v1/preview/impact", "{}"}},
       .out = "agents changed: 3\n\nAGENTS\n3\n"},
      {.name = "impact joins the --by values in order",
       .args = {"impact", "--by", "owner,stage", "--by", "version"},
       .replies = {{200, R"({"groups":[{"key":{"owner":"ops","stage":"b","version":"1"},"agents":2}]})"}},
       .sent = {{"POST /api/v1/preview/impact", R"({"group_by":"owner,stage,version"})"}},
       .out = "\nowner  stage  version  AGENTS\nops    b      1        2\n"},
      {.name = "impact inside a working copy sends the overlay",
       .args = {"-o", "json", "impact"},
       .replies = {{200, R"({"agents_changed":0})"}},
       .sent = {{"POST /api/v1/preview/impact", R"({"base_revision":7,)" + overlay_changes + "}"}},
       .out = "{\n  \"agents_changed\": 0\n}\n",
       .setup = edited_working_copy,
       .cwd = "wc"},
  });
}

}  // namespace preview_test
}  // namespace cv::commands
