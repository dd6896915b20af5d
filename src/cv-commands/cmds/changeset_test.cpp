// `changeset` through the whole program: the requests of each subcommand
// with their bodies, the output, the exit code, and base.json after submit.
#include "cv-commands/cmds/changeset.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cv-commands/workcopy/update.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "support/command_cases.hpp"
#include "support/temp_dir.hpp"
#include "support/working_copy.hpp"

namespace cv::commands {
namespace changeset_test {

namespace fs = std::filesystem;
using cv::testing::CommandCase;
using cv::testing::FakeTransport;
using cv::testing::check_command_cases;

const SpecTree base_tree{{"a.toml", "a = 1\n"}, {"b.toml", "b = 1\n"}};

// A working copy "wc" on r7 made by the store, recording `recorded`; when
// `edited`, b.toml is changed and c.toml added.
std::function<void(const fs::path&)> working_copy(std::optional<ChangeSetRef> recorded, bool edited = true) {
  // recorded and edited are captured by value because the returned setup runs later, after
  // working_copy itself has returned.
  return [recorded, edited](const fs::path& dir) {
    // write_working_copy needs a held lock; this exclusive lock is a local of the setup, so it is
    // held only while the fixture writes, not while the command runs.
    auto lock = lock_working_copy(dir / "wc", LockMode::exclusive, {});
    ASSERT_TRUE(lock);
    // Revision 7 is why every create body carries "base_revision":7, why a rebase goes "onto":7,
    // and why the empty update case reads "no changes against r7".
    ASSERT_TRUE(cv::testing::write_working_copy(*lock, BaseInfo{7, recorded}, base_tree));
    // Unedited, the tree equals the base, so working_copy_changes finds nothing; without a record
    // the submit then fails before any request.
    if (!edited) return;
    // b.toml changed and c.toml added are the two entries of local_entries, b first.
    ASSERT_TRUE(replace_file_below(dir / "wc", "b.toml", "b = 2\n"));
    ASSERT_TRUE(replace_file_below(dir / "wc", "c.toml", "c = 1\n"));
  };
}

// Built with the same serializer the program uses, so files_after compares base.json byte for
// byte, the record's state included or left out.
std::string base_json(std::optional<ChangeSetRef> recorded) { return base_info_text(BaseInfo{7, std::move(recorded)}); }

// The exact JSON of the two local changes as the create and PATCH bodies carry them, left without
// brackets so a case can splice more entries after them.
const std::string local_entries = R"({"path":"b.toml","content":"b = 2\n"},{"path":"c.toml","content":"c = 1\n"})";
const std::string created = R"({"id":"cs-1","number":12,"state":"draft","files_changed":2})";
// The link change_set_link gives for number 12 on the server the cases run against.
const std::string link = "https://cv.test/change-sets/12";
// A recorded change set in the open state. submit addresses it by id, /change-sets/cs-1, while
// show and validate without a CS resolve it to its number, /change-sets/12.
const ChangeSetRef open_record{"cs-1", 12, "open"};

// The case with the working copy, run in it, and base.json checked after.
CommandCase in_working_copy(CommandCase c, std::optional<ChangeSetRef> recorded, std::optional<ChangeSetRef> after,
                            bool edited = true) {
  // The working copy is built in the case's temporary directory before the run.
  c.setup = working_copy(recorded, edited);
  c.cwd = "wc";
  // base.json is read after the run and must equal the expected record exactly; a failing run that
  // must leave the record alone passes the same record as before and after.
  c.files_after = {{"wc/.corvane/base.json", base_json(after)}};
  return c;
}

// Which change set submit starts from. With no record, with a record the server answers 404 for,
// or with one whose server state is merged or closed, a new change set is posted and recorded as
// draft; only the server's state decides, the recorded state plays no part.
TEST(ChangesetSubmit, FindsOrCreatesTheChangeSet) {
  // With --no-wait the command prints the operation id and the link, then stops.
  const std::string no_wait_out = "CS-12: validating, operation op 1; submit again to submit\n" + link + "\n";
  // Builds a --no-wait submit that creates cs-1; before and sent_before carry the read of an old
  // record, when there is one, ahead of the create and the validate.
  auto create = [&](std::string name, std::vector<cv::testing::Reply> before, std::vector<cv::testing::Sent> sent_before) {
    std::vector<cv::testing::Reply> replies = std::move(before);
    // Reply to the create POST, then to the validate POST.
    replies.push_back({200, created});
    replies.push_back({202, R"({"id":"op 1","state":"queued"})"});
    std::vector<cv::testing::Sent> sent = std::move(sent_before);
    // The create body in full: title from -m, external_ref null without --ref, base revision 7 and
    // both local entries.
    sent.push_back({"POST /api/v1/change-sets",
                    R"({"title":"t","external_ref":null,"base_revision":7,"changes":[)" + local_entries + "]}"});
    // Validate is posted with an empty object; under --no-wait no poll and no submit follow.
    sent.push_back({"POST /api/v1/change-sets/cs-1/validate", "{}"});
    return CommandCase{.name = std::move(name),
                       .args = {"--no-wait", "changeset", "submit", "-m", "t"},
                       .replies = std::move(replies),
                       .sent = std::move(sent),
                       .out = no_wait_out,
                       .err = "CS-12: 2 file(s)\n"};
  };
  // The record every creating case leaves in base.json, taken from the created reply's state.
  const ChangeSetRef draft{"cs-1", 12, "draft"};
  // The recorded id "old 1" goes into the path percent-encoded.
  const cv::testing::Sent read_old{"GET /api/v1/change-sets/old%201"};
  // In the last case the reply lacks state and files_changed: the record keeps no state, the count
  // prints as "null", and as_int64 of null gives no number, which never equals 0, so the command
  // still posts validate instead of reporting nothing to submit.
  check_command_cases({
      in_working_copy(create("no record: a new change set", {}, {}), std::nullopt, draft),
      in_working_copy(create("a record the server no longer has", {{404, "{}"}}, {read_old}),
                      ChangeSetRef{"old 1", 3, "open"}, draft),
      in_working_copy(create("a merged record", {{200, R"({"id":"old 1","number":3,"state":"merged"})"}}, {read_old}),
                      ChangeSetRef{"old 1", 3, std::nullopt}, draft),
      in_working_copy(create("a closed record", {{200, R"({"id":"old 1","number":3,"state":"closed"})"}}, {read_old}),
                      ChangeSetRef{"old 1", 3, std::nullopt}, draft),
      in_working_copy({.name = "no record and no change sends nothing",
                       .args = {"changeset", "submit", "-m", "t"},
                       .err = "error: nothing to submit: the working copy has no changes\n",
                       .exit_code = 1},
                      std::nullopt, std::nullopt, false),
      {.name = "outside a working copy",
       .args = {"changeset", "submit", "-m", "t"},
       .err = "error: not in a working copy (run `corvctl spec pull` first)\n",
       .exit_code = 1},
      in_working_copy({.name = "--ref and JSON output of --no-wait",
                       .args = {"-o", "json", "--no-wait", "changeset", "submit", "-m", "t", "--ref", "T-1"},
                       .replies = {{200, R"({"id":"cs-1","number":12})"}, {202, R"({"id":"op 1"})"}},
                       .sent = {{"POST /api/v1/change-sets",
                                 R"({"title":"t","external_ref":"T-1","base_revision":7,"changes":[)" + local_entries +
                                     "]}"},
                                {"POST /api/v1/change-sets/cs-1/validate", "{}"}},
                       .out = "{\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 12\n  },\n"
                              "  \"operation\": {\n    \"id\": \"op 1\"\n  }\n}\n",
                       .err = "CS-12: null file(s)\n"},
                      std::nullopt, ChangeSetRef{"cs-1", 12, std::nullopt}),
  });
}

// base.json is written before any request, so an unwritable file stops the command with nothing
// sent; when the write fails only after the server created the change set, the error names that
// change set so it is not lost.
TEST(ChangesetSubmit, ABaseJsonThatCannotBeWrittenIsFoundFirstOrNamesTheCreatedChangeSet) {
  // No file may grow past one byte: every write of base.json fails.
  std::optional<cv::testing::FileSizeLimit> limit;
  // Limits every file write to one byte for as long as the limit object lives.
  auto block_base_json = [&](const fs::path&) { limit.emplace(1); };
  // The write error as the command words it, with the absolute path of base.json in the temporary
  // directory.
  auto write_error = [](const fs::path& dir) {
    return fmt::format("writing {}: File too large (os error 27)", (dir / "wc/.corvane/base.json").string());
  };
  // No replies are scripted and output is unchecked; the check rests on the transport's request
  // log and the error text.
  CommandCase first = in_working_copy({.name = "found before anything is sent",
                                       .args = {"--no-wait", "changeset", "submit", "-m", "t"},
                                       .exit_code = 1,
                                       .check_out = false},
                                      std::nullopt, std::nullopt);
  // The case's own setup is kept and wrapped, so the limit starts only after the fixture has
  // written the working copy.
  auto setup = first.setup;
  first.setup = [&](const fs::path& dir) {
    setup(dir);
    block_base_json(dir);
  };
  auto [refused, sent_nothing, s1] = cv::testing::run_command_case(first);
  // Lifting the limit before the checks keeps later writes in this test unaffected.
  limit.reset();
  EXPECT_EQ(refused.exit_code, 1);
  // write_base_info runs ahead of every request, so the failed write ends the command with the
  // server untouched.
  EXPECT_TRUE(sent_nothing->requests.empty());
  // Only prefix and suffix are compared because the temporary directory differs between runs.
  EXPECT_TRUE(refused.err.starts_with("error: writing /") &&
              refused.err.ends_with("/wc/.corvane/base.json: File too large (os error 27)\n"))
      << refused.err;

  // The server creates the change set; then base.json cannot be written.
  fs::path dir;
  // Only the create is answered; the command must stop before posting validate.
  CommandCase second = in_working_copy({.name = "created, then not recorded",
                                        .args = {"--no-wait", "changeset", "submit", "-m", "t"},
                                        .replies = {{200, created}},
                                        .exit_code = 1,
                                        .check_out = false},
                                       std::nullopt, std::nullopt);
  // The limit starts at the create POST, after the command's early write of base.json has
  // succeeded, so the next write, the one that records the change set, is the one that fails.
  // Returning nullopt leaves the answer to the scripted reply.
  second.on_request = [&](const ApiRequest& request, const fs::path& d) -> std::optional<core::Result<ApiResponse>> {
    dir = d;
    if (request.method == ApiMethod::POST) block_base_json(d);
    return std::nullopt;
  };
  auto [unrecorded, sent, s2] = cv::testing::run_command_case(second);
  limit.reset();
  // Nothing after the create: no validate is posted for a change set the working copy could not
  // record.
  EXPECT_EQ(sent->request_lines(), (std::vector<std::string>{"POST /api/v1/change-sets"}));
  EXPECT_EQ(unrecorded.exit_code, 1);
  // The message names CS-12 and its link, so the user can find the change set the server already
  // holds, followed by the write error as its cause.
  EXPECT_EQ(unrecorded.err, fmt::format("error: CS-12 ({}) is on the server, but the working copy could not record it: {}\n",
                                        link, write_error(dir)));
}

// Submits against an open recorded change set: which requests update_change_set sends depends on
// how the server's base, files, title and reference differ from the working copy.
TEST(ChangesetSubmit, UpdatesAnExistingChangeSet) {
  // middle holds the requests between reading the record and reading it back; files is the reply
  // to the file listing.
  auto update = [&](std::string name, std::string existing, std::vector<std::string> args,
                    std::vector<cv::testing::Sent> middle, std::string files = R"({"items":[]})") {
    std::vector<cv::testing::Reply> replies{{200, existing}};
    std::vector<cv::testing::Sent> sent{{"GET /api/v1/change-sets/cs-1"}};
    for (auto& s : middle) {
      // Each GET in middle is the file listing and gets files; every other request, rebase or
      // PATCH, gets an empty 204.
      if (s.line.starts_with("GET ")) replies.push_back({200, files});
      else replies.push_back({204, ""});
      sent.push_back(std::move(s));
    }
    // The read-back after updating: its files_changed of 3 gives the err line, and its state
    // "open" is what base.json records.
    replies.push_back({200, R"({"id":"cs-1","number":12,"state":"open","files_changed":3})"});
    replies.push_back({202, R"({"id":"op 1"})"});
    sent.push_back({"GET /api/v1/change-sets/cs-1"});
    sent.push_back({"POST /api/v1/change-sets/cs-1/validate", "{}"});
    // --no-wait goes before the subcommand, the case's own options after it.
    std::vector<std::string> all{"--no-wait", "changeset", "submit"};
    all.insert(all.end(), args.begin(), args.end());
    // The record stays open_record because submit rewrites it from the read-back, which has the
    // same id, number and state.
    return in_working_copy({.name = std::move(name),
                            .args = all,
                            .replies = std::move(replies),
                            .sent = std::move(sent),
                            .out = "CS-12: validating, operation op 1; submit again to submit\n" + link + "\n",
                            .err = "CS-12: 3 file(s)\n"},
                           open_record, open_record);
  };
  const cv::testing::Sent list{"GET /api/v1/change-sets/cs-1/files?include_content=false"};
  const cv::testing::Sent patch_local{"PATCH /api/v1/change-sets/cs-1/files", "{\"changes\":[" + local_entries + "]}"};
  // A server copy already on r7 with title "t": with -m t there is nothing to rebase and no
  // metadata patch.
  const std::string same = R"({"id":"cs-1","number":12,"state":"open","base_revision":7,"title":"t"})";
  // State is compared exactly, so "Merged" is still updated. A base of 6, or the text "7" that
  // as_int64 does not read, differs from 7 and triggers a rebase first. From the listing, b.toml
  // is skipped as locally changed, a.toml returns to its base text and z.toml, absent from the
  // base, goes as null. A null title differs from "t" and is patched along with the new reference.
  // With no local change and no server file nothing is patched, and files_changed 0 ends the run
  // after the record has taken the state draft.
  check_command_cases({
      update("same base and title: files only", same, {"-m", "t"}, {list, patch_local}),
      update("a state that differs only in case is not finished",
             R"({"id":"cs-1","number":12,"state":"Merged","base_revision":7,"title":"t"})", {"-m", "t"},
             {list, patch_local}),
      update("another base is rebased", R"({"id":"cs-1","number":12,"base_revision":6,"title":"t"})", {"-m", "t"},
             {{"POST /api/v1/change-sets/cs-1/rebase", R"({"onto":7})"}, list, patch_local}),
      update("a missing base is rebased", R"({"id":"cs-1","number":12,"base_revision":"7","title":"t"})", {"-m", "t"},
             {{"POST /api/v1/change-sets/cs-1/rebase", R"({"onto":7})"}, list, patch_local}),
      update("files only the server has go back to base, or away",
             same, {"-m", "t"},
             {list, {"PATCH /api/v1/change-sets/cs-1/files",
                     "{\"changes\":[" + local_entries +
                         R"(,{"path":"a.toml","content":"a = 1\n"},{"path":"z.toml","content":null}]})"}},
             R"({"items":[{"path":"b.toml"},{"path":"a.toml"},{"path":"z.toml","content":"x"}]})"),
      update("a new title", same, {"-m", "u"},
             {list, patch_local, {"PATCH /api/v1/change-sets/cs-1", R"({"title":"u"})"}}),
      update("a new reference only", R"({"id":"cs-1","number":12,"base_revision":7,"title":"t","external_ref":"T-0"})",
             {"-m", "t", "--ref", "T-1"},
             {list, patch_local, {"PATCH /api/v1/change-sets/cs-1", R"({"external_ref":"T-1"})"}}),
      update("the same reference", R"({"id":"cs-1","number":12,"base_revision":7,"title":"t","external_ref":"T-1"})",
             {"-m", "t", "--ref", "T-1"}, {list, patch_local}),
      update("a title that is no text", R"({"id":"cs-1","number":12,"base_revision":7,"title":null})",
             {"-m", "t", "--ref", "T-1"},
             {list, patch_local, {"PATCH /api/v1/change-sets/cs-1", R"({"title":"t","external_ref":"T-1"})"}}),
      in_working_copy({.name = "no local change and no server file: nothing patched, then nothing to submit",
                       .args = {"changeset", "submit", "-m", "t"},
                       .replies = {{200, same},
                                   {200, R"({"items":[]})"},
                                   {200, R"({"id":"cs-1","number":12,"state":"draft","files_changed":0})"}},
                       .sent = {{"GET /api/v1/change-sets/cs-1"},
                                list,
                                {"GET /api/v1/change-sets/cs-1"}},
                       .err = "CS-12: 0 file(s)\nerror: nothing to submit: CS-12 has no changes against r7\n",
                       .exit_code = 1},
                      open_record, ChangeSetRef{"cs-1", 12, "draft"}, false),
  });
}

// A submit that waits: it polls the validate operation, reads the change set back, and submits
// only when validation passed.
TEST(ChangesetSubmit, ValidatesAndSubmits) {
  // A warning diagnostic, printed as "warning [spec] b.toml: careful (w)" both on a passed submit
  // and on a failed validation.
  const std::string warning = R"({"level":"spec","severity":"warning","code":"w","message":"careful","file":"b.toml"})";
  auto run = [&](std::string name, std::vector<cv::testing::Reply> after_poll, std::vector<cv::testing::Sent> sent_after,
                 std::string out, std::string err_end, int exit_code, std::optional<ChangeSetRef> after,
                 std::vector<std::string> global = {}) {
    // Create, validate, and a first poll at progress 0.5, which gives the "validate running: 50%"
    // line; after_poll begins with the reply to the second poll.
    std::vector<cv::testing::Reply> replies{{200, created},
                                            {202, R"({"id":"op 1","state":"queued"})"},
                                            {200, R"({"id":"op 1","kind":"validate","state":"running","progress":0.5})"}};
    replies.insert(replies.end(), after_poll.begin(), after_poll.end());
    // Two polls of op 1: the running one, and the one whose reply opens after_poll.
    std::vector<cv::testing::Sent> sent{{"POST /api/v1/change-sets"},
                                        {"POST /api/v1/change-sets/cs-1/validate", "{}"},
                                        {"GET /api/v1/operations/op%201"},
                                        {"GET /api/v1/operations/op%201"}};
    sent.insert(sent.end(), sent_after.begin(), sent_after.end());
    // Global options such as -o json go before the subcommand.
    std::vector<std::string> args = global;
    for (const char* a : {"changeset", "submit", "-m", "t"}) args.emplace_back(a);
    return in_working_copy({.name = std::move(name),
                            .args = args,
                            .replies = std::move(replies),
                            .sent = std::move(sent),
                            .out = std::move(out),
                            .err = "CS-12: 2 file(s)\noperation queued\nvalidate running: 50%\n" + err_end,
                            .exit_code = exit_code},
                           std::nullopt, after);
  };
  const ChangeSetRef draft{"cs-1", 12, "draft"};
  const cv::testing::Sent read_cs{"GET /api/v1/change-sets/cs-1"};
  // The digest is sent exactly as read after validation: an object here, or null when missing. A
  // state of 5 is no text and is recorded as none. Only ok and validated both true pass; otherwise
  // the summary prints, exit is 3, no submit is sent and the record keeps draft. A failed
  // operation ends with exit 1, showing its detail when that is text, else the compact error JSON.
  check_command_cases({
      run("passed: submitted with the server's digest",
          {{200, R"({"id":"op 1","state":"succeeded"})"},
           {200, R"({"number":12,"validated":true,"validation":{"ok":true},"digest":{"sha":"d1"}})"},
           {200, R"({"number":12,"state":"in_review","approved":true,"validation":{"diagnostics":[)" + warning + "]}}"}},
          {read_cs, {"POST /api/v1/change-sets/cs-1/submit", R"({"digest":{"sha":"d1"}})"}},
          "warning [spec] b.toml: careful (w)\nCS-12 in_review, approved\n" + link + "\n", "", 0,
          ChangeSetRef{"cs-1", 12, "in_review"}),
      run("a digest the change set lacks is sent as null; a state that is no text is recorded as none",
          {{200, R"({"id":"op 1","state":"succeeded"})"},
           {200, R"({"number":12,"validated":true,"validation":{"ok":true}})"},
           {200, R"({"number":12,"state":5})"}},
          {read_cs, {"POST /api/v1/change-sets/cs-1/submit", R"({"digest":null})"}}, "CS-12 \n" + link + "\n", "", 0,
          ChangeSetRef{"cs-1", 12, std::nullopt}),
      run("not ok: the summary, exit 3, no submit",
          {{200, R"({"id":"op 1","state":"succeeded"})"},
           {200, R"({"number":12,"validated":true,"validation":{"ok":false,"diagnostics":[)" + warning + "]}}"}},
          {read_cs}, "warning [spec] b.toml: careful (w)\nCS-12: validation failed\n", "", 3, draft),
      run("ok but not validated: exit 3, JSON output",
          {{200, R"({"id":"op 1","state":"succeeded"})"},
           {200, R"({"number":12,"validated":false,"validation":{"ok":true}})"}},
          {read_cs},
          "{\n  \"number\": 12,\n  \"validated\": false,\n  \"validation\": {\n    \"ok\": true\n  }\n}\n", "", 3,
          draft, {"-o", "json"}),
      run("the validation failed to run",
          {{200, R"({"id":"op 1","state":"failed","error":{"detail":"sandbox down"}})"}}, {}, "",
          "error: validation failed to run: sandbox down\n", 1, draft),
      run("a failure without a detail text shows its error",
          {{200, R"({"id":"op 1","state":"failed","error":{"code":7}})"}}, {}, "",
          "error: validation failed to run: {\"code\":7}\n", 1, draft),
  });
}

// No request waits for the server under the exclusive lock: a reader such
// as `status` takes the shared lock at any moment of a submit.
TEST(ChangesetSubmit, EveryRequestLeavesTheWorkingCopyToReaders) {
  // Paths of the requests during which a reader could not take the shared lock.
  std::vector<std::string> blocked;
  // A full submit without --no-wait; validate is queued and succeeds at its first poll, so one
  // poll is sent.
  CommandCase c = in_working_copy(
      {.name = "passed and submitted",
       .args = {"changeset", "submit", "-m", "t"},
       .replies = {{200, created},
                   {202, R"({"id":"op 1","state":"queued"})"},
                   {200, R"({"id":"op 1","state":"succeeded"})"},
                   {200, R"({"number":12,"validated":true,"validation":{"ok":true},"digest":"d1"})"},
                   {200, R"({"number":12,"state":"in_review"})"}},
       .sent = {{"POST /api/v1/change-sets"},
                {"POST /api/v1/change-sets/cs-1/validate", "{}"},
                {"GET /api/v1/operations/op%201"},
                {"GET /api/v1/change-sets/cs-1"},
                {"POST /api/v1/change-sets/cs-1/submit", R"({"digest":"d1"})"}},
       .out = "CS-12 in_review\n" + link + "\n",
       .err = "CS-12: 2 file(s)\noperation queued\n"},
      std::nullopt, ChangeSetRef{"cs-1", 12, "in_review"});
  // Runs as each request is in flight, that is while the command waits for the server.
  c.on_request = [&](const ApiRequest& request,
                     const fs::path& dir) -> std::optional<core::Result<ApiResponse>> {
    // A shared lock attempt whose sleep does nothing; a failed attempt is recorded rather than
    // raised.
    auto reader = lock_working_copy(dir / "wc", LockMode::shared,
                                    LockWait{.sleep = [](std::chrono::milliseconds) {}, .limit = {}});
    if (!reader) blocked.push_back(request.path);
    return std::nullopt;
  };
  check_command_cases({c});
  // Empty: at every request the command held at most the shared lock, taking the exclusive one
  // only between requests.
  EXPECT_EQ(blocked, std::vector<std::string>());
}

// Two submits at once make one change set. A submits while a reader holds
// the shared lock, so A's step back to the exclusive lock, which gives up
// the shared one first, waits; at that moment B submits in the same working
// copy. B waits for A to finish, then finds A's change set recorded and
// updates it: nothing is created twice.
TEST(ChangesetSubmit, TwoSubmitsAtOnceMakeOneChangeSet) {
  // TwoSubmitsAtOnceMakeOneChangeSet drives two whole runs by hand, on two threads, rather than
  // through check_command_cases.
  cv::testing::TempDir dir;
  // An edited working copy without a record, so the first submit creates.
  working_copy(std::nullopt)(dir.path());
  const fs::path root = dir.path() / "wc";
  // Runs the whole program in wc with the given fake transport, taking server and token from the
  // environment and a config path to a file that does not exist.
  auto submit = [&](std::shared_ptr<FakeTransport> transport) {
    cv::testing::CliOptions o;
    o.env = core::Environment{{"HOME", dir.path().string()},
                              {"CORVCTL_CONFIG", (dir.path() / "missing.toml").string()},
                              {"CORVCTL_SERVER", "https://cv.test"},
                              {"CORVCTL_TOKEN", "cvk_test"}};
    o.cwd = root;
    // Every transport the program asks for is this fake, so its replies and request log belong to
    // that run.
    o.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                   std::optional<fs::path>) -> core::Result<TransportHandle> { return transport; };
    return cv::testing::run_cli({"--no-wait", "changeset", "submit", "-m", "t"}, std::move(o));
  };

  // A creates cs-1 and posts validate under --no-wait.
  auto a = std::make_shared<FakeTransport>();
  a->reply(200, created).reply(202, R"({"id":"op 1"})");
  std::optional<core::Result<WorkingCopyLock>> reader;
  // While A's create is in flight A holds the shared lock, so the reader can take a second shared
  // lock; it keeps holding it after the reply.
  a->handle([&](const ApiRequest& request) -> std::optional<FakeTransport::Answer> {
    if (request.method == ApiMethod::POST && request.path == "/api/v1/change-sets")
      reader = lock_working_copy(root, LockMode::shared, {});
    return std::nullopt;
  });

  // B finds the record A wrote and updates: the change set as draft on r7 with title t, a listing
  // of b.toml and c.toml that the local changes already cover, the files PATCH, the read-back and
  // validate.
  auto b = std::make_shared<FakeTransport>();
  b->reply(200, R"({"id":"cs-1","number":12,"state":"draft","base_revision":7,"title":"t"})")
      .reply(200, R"({"items":[{"path":"b.toml"},{"path":"c.toml"}]})")
      .reply(204)
      .reply(200, created)
      .reply(202, R"({"id":"op 2"})");
  // b_waits turns true when B pauses waiting for a lock, b_done when B ends without having waited.
  std::atomic<bool> b_waits = false, b_done = false;
  b->sleeps.on_pause = [&](std::chrono::nanoseconds) { b_waits = true; };
  cv::testing::CliRun b_run;
  std::thread b_thread;
  // A pauses when, having given up its shared lock, it cannot take the exclusive one while the
  // reader holds on.
  a->sleeps.on_pause = [&](std::chrono::nanoseconds) {
    // Only the first pause starts B; later pauses just let A retry.
    if (b_thread.joinable()) return;
    ASSERT_TRUE(reader && *reader) << "the reader holds no lock";
    // Releasing the reader lets A's next attempt at the exclusive lock succeed.
    reader.reset();  // the reader is done; A holds no lock of the working copy now
    // B starts while A is between its shared and exclusive lock, the moment when only the submit
    // lock keeps B out of the working copy.
    b_thread = std::thread([&] {
      b_run = submit(b);
      b_done = true;
    });
    while (!b_waits && !b_done) std::this_thread::yield();
  };

  // A runs on this thread; its pause callback starts B.
  cv::testing::CliRun a_run = submit(a);
  // Without a pause of A the race was never staged and the rest would prove nothing.
  ASSERT_TRUE(b_thread.joinable()) << "A never waited for its lock: " << a_run.err;
  b_thread.join();

  EXPECT_EQ(a_run.exit_code, 0) << a_run.err;
  // A sent only its create and its validate.
  EXPECT_EQ(a->request_lines(),
            (std::vector<std::string>{"POST /api/v1/change-sets", "POST /api/v1/change-sets/cs-1/validate"}));
  EXPECT_EQ(b_run.exit_code, 0) << b_run.err;
  // B sent no create: it read the record A wrote, so one change set exists.
  EXPECT_EQ(b->request_lines(),
            (std::vector<std::string>{"GET /api/v1/change-sets/cs-1",
                                      "GET /api/v1/change-sets/cs-1/files?include_content=false",
                                      "PATCH /api/v1/change-sets/cs-1/files", "GET /api/v1/change-sets/cs-1",
                                      "POST /api/v1/change-sets/cs-1/validate"}));
  // B's first line is the notice that it waits for the other submit, then the count from its
  // read-back.
  EXPECT_EQ(b_run.err,
            fmt::format("waiting for another `corvctl changeset submit` to finish with the working copy {}\n"
                        "CS-12: 2 file(s)\n",
                        root.string()));
  // base.json ends with the record B wrote from its read-back, state draft.
  EXPECT_EQ(cv::testing::read_whole_file(root / ".corvane/base.json"), base_json(ChangeSetRef{"cs-1", 12, "draft"}));
}

// A file that still holds a conflict block of a rebase or of an update's
// merge is refused before anything is sent, each such file named.
TEST(ChangesetSubmit, RefusesFilesThatStillHoldConflictMarkers) {
  // A conflict block as a rebase leaves it, labelled with the working copy and r8.
  const std::string rebased = "a = 1\n<<<<<<< working copy\nb = 2\n=======\nb = 3\n>>>>>>> r8\n";
  // A block whose other side deleted the file, so the whole file is one conflict.
  const std::string deleted = "<<<<<<< working copy\nc = 1\n=======\n# (deleted)\n>>>>>>> r8\n";
  const std::string hidden = "d\u200b.toml";
  // Setup: an unedited working copy, then the given files written into it.
  auto with_files = [](std::optional<ChangeSetRef> recorded, SpecTree files) {
    return [recorded, files](const fs::path& dir) {
      working_copy(recorded, false)(dir);
      for (const auto& [path, text] : files) ASSERT_TRUE(replace_file_below(dir / "wc", path, text));
    };
  };
  // A refused submit: exit code 2, no request, and base.json left as recorded.
  auto refused = [&](std::string name, std::optional<ChangeSetRef> recorded, SpecTree files, std::string named) {
    CommandCase c = in_working_copy({.name = std::move(name),
                                     .args = {"changeset", "submit", "-m", "t"},
                                     .err = "error: conflict markers remain in " + named +
                                            ": resolve them, then submit again\n",
                                     .exit_code = 2},
                                    recorded, recorded);
    // The working copy comes from with_files instead of the edited tree in_working_copy sets up.
    c.setup = with_files(recorded, std::move(files));
    return c;
  };
  // Marker lines holds_conflict_block does not count: a block labelled HEAD, and an opening marker
  // with nothing after it. b.toml is sent unchanged.
  CommandCase near_miss = in_working_copy(
      {.name = "another program's block and a lone opening marker are sent",
       .args = {"--no-wait", "changeset", "submit", "-m", "t"},
       .replies = {{200, created}, {202, R"({"id":"op 1"})"}},
       .sent = {{"POST /api/v1/change-sets",
                 R"({"title":"t","external_ref":null,"base_revision":7,"changes":[{"path":"b.toml","content":)"
                 R"("<<<<<<< HEAD\nb = 2\n=======\nb = 3\n>>>>>>> r8\n<<<<<<< working copy\n"}]})"},
                {"POST /api/v1/change-sets/cs-1/validate", "{}"}},
       .out = "CS-12: validating, operation op 1; submit again to submit\n" + link + "\n",
       .err = "CS-12: 2 file(s)\n"},
      std::nullopt, ChangeSetRef{"cs-1", 12, "draft"});
  // Only b.toml differs from the base here; the "2 file(s)" line comes from the created reply.
  near_miss.setup = with_files(
      std::nullopt, {{"b.toml", "<<<<<<< HEAD\nb = 2\n=======\nb = 3\n>>>>>>> r8\n<<<<<<< working copy\n"}});
  // The second case records an open change set yet scripts no replies: the conflict check runs
  // before the recorded change set is read.
  check_command_cases({
      refused("a rebase's conflict, with a clean file beside it", std::nullopt,
              {{"b.toml", rebased}, {"c.toml", "c = 1\n"}}, "b.toml"),
      refused("every conflicted file named, by the one escape rule, before the recorded change set is read",
              open_record, {{"b.toml", rebased}, {"c.toml", deleted}, {hidden, rebased}},
              "b.toml, c.toml, d\\u{200b}.toml"),
      near_miss,
  });
}

// change_set_record refuses an answer without a non-empty text id and an integer number, whether
// it comes from a create, from reading the recorded change set, or from the read-back after
// updating.
TEST(ChangesetSubmit, AChangeSetWithoutIdOrNumberIsNeitherRecordedNorAddressed) {
  // Each case ends with exit 1 at the first bad answer: no validate follows, and base.json keeps
  // what it held, none or open_record.
  check_command_cases({
      in_working_copy({.name = "a created change set without id",
                       .args = {"changeset", "submit", "-m", "t"},
                       .replies = {{200, R"({"id":"","number":12})"}},
                       .sent = {{"POST /api/v1/change-sets"}},
                       .err = "error: the server's change set has no id and number: {\"id\":\"\",\"number\":12}\n",
                       .exit_code = 1},
                      std::nullopt, std::nullopt),
      in_working_copy({.name = "a created change set with a number that is no integer",
                       .args = {"changeset", "submit", "-m", "t"},
                       .replies = {{200, R"({"id":"cs-1","number":"12"})"}},
                       .sent = {{"POST /api/v1/change-sets"}},
                       .err = "error: the server's change set has no id and number: {\"id\":\"cs-1\",\"number\":\"12\"}\n",
                       .exit_code = 1},
                      std::nullopt, std::nullopt),
      in_working_copy({.name = "an existing change set without id is not updated",
                       .args = {"changeset", "submit", "-m", "t"},
                       .replies = {{200, R"({"state":"open"})"}},
                       .sent = {{"GET /api/v1/change-sets/cs-1"}},
                       .err = "error: the server's change set has no id and number: {\"state\":\"open\"}\n",
                       .exit_code = 1},
                      open_record, open_record),
      in_working_copy({.name = "an updated change set read back without number",
                       .args = {"changeset", "submit", "-m", "t"},
                       .replies = {{200, R"({"id":"cs-1","number":12,"base_revision":7,"title":"t"})"},
                                   {200, R"({"items":[]})"},
                                   {204, ""},
                                   {200, R"({"id":"cs-1"})"}},
                       .sent = {{"GET /api/v1/change-sets/cs-1"},
                                {"GET /api/v1/change-sets/cs-1/files?include_content=false"},
                                {"PATCH /api/v1/change-sets/cs-1/files"},
                                {"GET /api/v1/change-sets/cs-1"}},
                       .err = "error: the server's change set has no id and number: {\"id\":\"cs-1\"}\n",
                       .exit_code = 1},
                      open_record, open_record),
  });
}

// How subcommands find their change set: without an argument, from the record in base.json; with
// one, the argument as given, percent-encoded.
TEST(ChangesetCommands, ResolveTheChangeSet) {
  // show without CS uses the recorded number 12, not the id cs-1. A missing CS outside a working
  // copy, or in one that records none, is an error with exit 1. ".." is refused as a name with
  // exit 2 before any request. close prints a fixed line, or {"closed": ref} in JSON, whatever the
  // server answers, 200 or 204.
  check_command_cases({
      in_working_copy({.name = "show without CS takes the recorded number",
                       .args = {"changeset", "show"},
                       .replies = {{200, R"({"number":12,"title":"t","state":"open","base_revision":7})"},
                                   {200, R"({"items":[]})"}},
                       .sent = {{"GET /api/v1/change-sets/12"}, {"GET /api/v1/change-sets/12/reviews"}},
                       .out = "change set:   CS-12 t\nstate:        open\nexternal ref: -\nauthor:       -\n"
                              "base:         r7\nfiles:        -\nvalidated:    -\napproved:     -\nlink:         " +
                              link + "\n"},
                      open_record, open_record, false),
      {.name = "show in JSON, the CS as given",
       .args = {"-o", "json", "changeset", "show", "CS 9"},
       .replies = {{200, R"({"number":9})"}, {200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/change-sets/CS%209"}, {"GET /api/v1/change-sets/CS%209/reviews"}},
       .out = "{\n  \"change_set\": {\n    \"number\": 9\n  },\n  \"reviews\": {\n    \"items\": []\n  }\n}\n"},
      {.name = "close without CS outside a working copy",
       .args = {"changeset", "close"},
       .err = "error: no change set given and the working copy has none\n",
       .exit_code = 1},
      in_working_copy({.name = "merge without CS in a working copy that records none",
                       .args = {"changeset", "merge"},
                       .err = "error: no change set given and the working copy has none\n",
                       .exit_code = 1},
                      std::nullopt, std::nullopt, false),
      {.name = "a CS that would climb out of the collection",
       .args = {"changeset", "close", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "close in JSON",
       .args = {"-o", "json", "changeset", "close", "5"},
       .replies = {{200, R"({"state":"closed"})"}},
       .sent = {{"POST /api/v1/change-sets/5/close", "{}"}},
       .out = "{\n  \"closed\": \"5\"\n}\n"},
      {.name = "close",
       .args = {"changeset", "close", "5"},
       .replies = {{204, ""}},
       .sent = {{"POST /api/v1/change-sets/5/close", "{}"}},
       .out = "closed 5\n"},
  });
}

// list, review, merge and revert, each against fixed replies.
TEST(ChangesetCommands, ListReviewMergeRevert) {
  // list always asks for limit=1000 and adds filters in the order state, author,
  // needs_review_by_me; --mine leaves out the author when /me gives a non-text id. review and
  // merge first read the change set and send its digest exactly as read, an array or null alike; a
  // failed read, here a 409 giving exit 3, sends nothing more. merge sends start_rollout false
  // unless --rollout is given.
  check_command_cases({
      {.name = "list without options",
       .args = {"changeset", "list"},
       .replies = {{200, R"({"items":[{"number":3,"state":"open","approved":false,"validated":true,)"
                         R"("author":"ann","base_revision":7,"title":"fix"}]})"}},
       .sent = {{"GET /api/v1/change-sets?limit=1000"}},
       .out = "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n"
              "CS-3        open   no        yes        ann     r7    fix\n"},
      {.name = "list with every filter, in order",
       .args = {"changeset", "list", "--needs-review", "--mine", "--state", "in review"},
       .replies = {{200, R"({"id":"u 1"})"}, {200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/me"},
                {"GET /api/v1/change-sets?state=in+review&author=u+1&needs_review_by_me=true&limit=1000"}},
       .out = "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n"},
      {.name = "--mine without an identity id",
       .args = {"-o", "json", "changeset", "list", "--mine"},
       .replies = {{200, R"({"id":5})"}, {200, R"({"items":[],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/me"}, {"GET /api/v1/change-sets?limit=1000"}},
       .out = "{\n  \"items\": [],\n  \"next_cursor\": null\n}\n"},
      {.name = "review with the bare decision",
       .args = {"changeset", "review", "7", "approve"},
       .replies = {{200, R"({"number":7,"digest":"d7"})"}, {200, R"({"decision":"approve"})"}},
       .sent = {{"GET /api/v1/change-sets/7"},
                {"POST /api/v1/change-sets/7/reviews", R"({"decision":"approve","digest":"d7"})"}},
       .out = "approve CS-7 as -\n"},
      {.name = "review with a comment and two teams",
       .args = {"changeset", "review", "7", "reject", "-m", "no", "--as", "a", "--as", "b"},
       .replies = {{200, R"({"number":7,"digest":[1]})"}, {200, R"({"decision":"reject","acting_teams":["a","b"]})"}},
       .sent = {{"GET /api/v1/change-sets/7"},
                {"POST /api/v1/change-sets/7/reviews",
                 R"({"decision":"reject","digest":[1],"comment":"no","acting_teams":["a","b"]})"}},
       .out = "reject CS-7 as a,b\n"},
      {.name = "a failed read sends no review",
       .args = {"changeset", "review", "7", "comment"},
       .replies = {{409, R"({"title":"busy"})"}},
       .sent = {{"GET /api/v1/change-sets/7"}},
       .exit_code = 3,
       .check_out = false},
      {.name = "merge without --rollout",
       .args = {"changeset", "merge", "7"},
       .replies = {{200, R"({"number":7})"},
                   {200, R"({"revision":9,"rollouts":[{"number":4,"agent_kind":"vector","state":"running"},{}]})"}},
       .sent = {{"GET /api/v1/change-sets/7"},
                {"POST /api/v1/change-sets/7/merge", R"({"digest":null,"start_rollout":false})"}},
       .out = "merged CS-7 as r9\nrollout RO-4 (vector) running\nrollout RO-null () \n"},
      {.name = "merge --rollout",
       .args = {"-o", "json", "changeset", "merge", "7", "--rollout"},
       .replies = {{200, R"({"number":7,"digest":"d"})"}, {200, R"({"revision":9})"}},
       .sent = {{"GET /api/v1/change-sets/7"},
                {"POST /api/v1/change-sets/7/merge", R"({"digest":"d","start_rollout":true})"}},
       .out = "{\n  \"revision\": 9\n}\n"},
      {.name = "revert",
       .args = {"changeset", "revert", "6", "-m", "undo"},
       .replies = {{201, R"({"number":12,"files_changed":2})"}},
       .sent = {{"POST /api/v1/change-sets", R"({"revert_revision":6,"title":"undo","external_ref":null})"}},
       .out = "CS-12 draft reverting r6: 2 file(s)\n" + link + "\n"},
      {.name = "revert with a reference",
       .args = {"-o", "json", "changeset", "revert", "6", "-m", "undo", "--ref", "T-2"},
       .replies = {{201, R"({"number":12})"}},
       .sent = {{"POST /api/v1/change-sets", R"({"revert_revision":6,"title":"undo","external_ref":"T-2"})"}},
       .out = "{\n  \"number\": 12\n}\n"},
  });
}

// validate: posting the operation, polling it when it is not finished, and the pass rule.
TEST(ChangesetCommands, Validate) {
  // An error diagnostic with a line number, printed as "error [schema] b.toml:3: bad (e)".
  const std::string error = R"({"level":"schema","severity":"error","code":"e","message":"bad","file":"b.toml","line":3})";
  // With --no-wait and a record, number 12 is posted and only the operation id printed. A validate
  // reply that already succeeded is not polled. validated false fails even with ok true, exit 3. A
  // failed operation whose error is the bare text "quota" has no detail text, so its compact JSON,
  // quotes included, is shown.
  check_command_cases({
      in_working_copy({.name = "--no-wait prints the operation id and does not poll",
                       .args = {"--no-wait", "changeset", "validate"},
                       .replies = {{202, R"({"id":"op 2","state":"queued"})"}},
                       .sent = {{"POST /api/v1/change-sets/12/validate", "{}"}},
                       .out = "op 2\n"},
                      open_record, open_record, false),
      {.name = "passed",
       .args = {"changeset", "validate", "12"},
       .replies = {{202, R"({"id":"op 2","state":"succeeded"})"},
                   {200, R"({"number":12,"validated":true,"validation":{"ok":true,"diagnostics":[]}})"}},
       .sent = {{"POST /api/v1/change-sets/12/validate", "{}"}, {"GET /api/v1/change-sets/12"}},
       .out = "CS-12: validation passed\n"},
      {.name = "validated false with ok true does not pass",
       .args = {"changeset", "validate", "12"},
       .replies = {{202, R"({"id":"op 2","state":"queued"})"},
                   {200, R"({"id":"op 2","state":"succeeded"})"},
                   {200, R"({"number":12,"validated":false,"validation":{"ok":true,"diagnostics":[)" + error + "]}}"}},
       .sent = {{"POST /api/v1/change-sets/12/validate", "{}"},
                {"GET /api/v1/operations/op%202"},
                {"GET /api/v1/change-sets/12"}},
       .out = "error [schema] b.toml:3: bad (e)\nCS-12: validation failed\n",
       .err = "operation queued\n",
       .exit_code = 3},
      {.name = "the operation failed",
       .args = {"changeset", "validate", "12"},
       .replies = {{202, R"({"id":"op 2","state":"failed","error":"quota"})"}},
       .sent = {{"POST /api/v1/change-sets/12/validate", "{}"}},
       .err = "error: validation failed to run: \"quota\"\n",
       .exit_code = 1},
  });
}

}  // namespace changeset_test
}  // namespace cv::commands
