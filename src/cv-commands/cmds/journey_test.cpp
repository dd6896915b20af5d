// `journey` against a scripted server: requests, bodies, outputs, exit codes
// and the files left behind.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "cv-commands/output/views_secret_journey.hpp"
#include "cv-core/json_text.hpp"
#include "support/command_cases.hpp"
#include "support/fake_transport.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_journey_test {

namespace fs = std::filesystem;
using cv::testing::check_command_cases;
using cv::testing::CommandCase;
using cv::testing::run_command_case;

// The JSON output of a value: pretty, keys sorted, one final newline.
std::string pretty(std::string_view json) { return core::json_pretty(cv::testing::json_value(json)) + "\n"; }

// Copies explore_snapshot_marker so the expected explore outputs can join it between the page line
// and the snapshot text, whatever its value is.
const std::string kMarker(explore_snapshot_marker);
// The content of .corvane/base.json. A case that writes it turns its directory into a working
// copy, and `journey try` then checks and sends paths relative to that copy (layers/, journeys/).
// A case that writes "{" there has a record that does not parse.
const std::string kBase = "{\"revision\": 3}\n";

// Builds a Journey file whose target line (browser or desktop) is pasted unchanged into [spec].
// The defaults "30s" and "5m" pass checking. The bad-file case passes timeout "soon" and interval
// "later", so both durations fail and the interval's finding comes first in the one error line.
std::string journey_file(std::string_view name, std::string_view target, std::string_view timeout = "30s",
                         std::string_view interval = "5m") {
  // The doubled braces are fmt escapes that leave single braces for the TOML inline tables and the
  // script's object literal. The placeholders take name, interval, timeout and target in that
  // order. The leading TOML comment stays in the text, so the byte-for-byte try body also covers
  // comments.
  return fmt::format(R"(# tried before review
apiVersion = "v1"
kind = "Journey"

[metadata]
name = "{}"
owner = "web"

[spec]
interval = "{}"
timeout = "{}"
selector = {{ matchLabels = {{ runner = "eu" }} }}
{}
script = '''
app.click({{ role: "button", name: "Pay" }});
'''
)",
                     name, interval, timeout, target);
}

// The browser journey. `explore start --journey` sends its allowHosts as allow_hosts and its
// viewport as width/height, and sends its startUrl as start_url unless a URL argument or --app
// replaces it.
const std::string kBrowser = journey_file(
    "checkout",
    R"(browser = { allowHosts = ["shop.test", "cdn.test"], startUrl = "https://shop.test/", viewport = { width = 1024, height = 768 } })");
// A desktop journey: explore start sends its app with an empty allow_hosts and no viewport or
// start_url.
const std::string kDesktop = journey_file("calc", R"(desktop = { app = "calc" })");
// A well-formed Layer. Inside a working copy under layers/, try reports it as "a Layer, not a
// Journey". Outside a working copy it is checked as a journey file and fails with "a Layer must
// live under layers/".
const std::string kLayer = R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "web"
owner = "web"

[spec]
precedence = 100
agentKind = "telegraf"
selector = { matchLabels = { tier = "web" } }
)";

// The body of a try of `text` checked under `path`.
std::string try_body(std::string_view path, std::string_view text, std::string_view runner = "") {
  // The expected try request body. path is the file's path inside the working copy, or journeys/
  // plus its base name outside one, and content is the file text unchanged.
  core::Json body{{"path", path}, {"content", text}};
  // runner is only added when given, so a try without --runner expects no runner key at all rather
  // than an empty one.
  if (!runner.empty()) body["runner"] = runner;
  // Compact text so it can stand as the body in a case's sent entry next to the request line.
  return core::json_compact(body);
}

// Each case scripts the server's replies in order and states the request lines (and bodies) the
// command must send, its stdout, stderr and exit code. `list` and `runs` ask once with limit=1000,
// and text views cut fractional seconds from timestamps: "12:34:56.5Z" prints as "12:34:56Z".
// `run` exits 3 when any item's result is not the text "passed", when the answer has no items
// array, or when the server refuses. An empty items array exits 0 with the header alone.
TEST(JourneyCommand, ListShowRunRuns) {
  // Four runs, two passed and two not. Plain `runs` keeps only r2 and r4, in text and in JSON
  // (where next_cursor stays). With --all, all four are shown.
  const char* runs = R"({"items":[{"id":"r1","runner":"lab-1","result":"passed"},
      {"id":"r2","runner":"lab-1","result":"failed","message":"no button"},
      {"id":"r3","runner":"lab-2","result":"passed"},{"id":"r4","runner":"lab-2","result":"error"}],"next_cursor":null})";
  // Two results: one passed and one error. The text view fills the missing message with "-" and
  // widens the MS column to fit 30000, and the error makes the run exit 3.
  const char* results = R"({"items":[{"runner":{"name":"lab-1"},"result":"passed","duration_ms":812,"run_id":"r-1"},
      {"runner":{"name":"lab-2"},"result":"error","duration_ms":30000,"run_id":"r-2","message":"timeout"}]})";
  // The run table header with no rows: each column is as wide as its title plus two spaces. In the
  // results case, MS is padded to the width of "30000" instead.
  const char* results_header = "RUNNER  RESULT  MS  RUN  MESSAGE\n";
  // Other rules these cases pin down. The --status filter goes before limit, so the query has one
  // ? and one &. Names are percent-encoded in the path ("web login" becomes web%20login). A 422 is
  // printed as status, detail and code in parentheses. A name of ".." is refused with exit 2
  // before any request. The runs table shows "-" for STARTED and MS, since the items carry
  // neither.
  check_command_cases({
      {.name = "list",
       .args = {"journey", "list"},
       .replies = {{200, R"({"items":[{"name":"checkout","owner":"web","interval":"5m",
           "runners":{"total":3,"passed":2,"failed":1,"error":0,"stale":0},"last_run_at":"2024-05-01T12:34:56.5Z"}],
           "next_cursor":null})"}},
       .sent = {{"GET /api/v1/journeys?limit=1000"}},
       .out = "NAME      OWNER  INTERVAL  RUNNERS  PASSED  FAILED  ERROR  STALE  LAST RUN\n"
              "checkout  web    5m        3        2       1       0      0      2024-05-01T12:34:56Z\n"},
      {.name = "list by status: one ? and one &",
       .args = {"-o", "json", "journey", "list", "--status", "failed"},
       .replies = {{200, R"({"items":[],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/journeys?status=failed&limit=1000"}},
       .out = pretty(R"({"items":[],"next_cursor":null})")},
      {.name = "show: a space is %20",
       .args = {"-o", "json", "journey", "show", "web login"},
       .replies = {{200, R"({"name":"web login"})"}},
       .sent = {{"GET /api/v1/journeys/web%20login"}},
       .out = pretty(R"({"name":"web login"})")},
      {.name = "run: the empty object without --runner; one error among passes exits 3",
       .args = {"journey", "run", "checkout"},
       .replies = {{200, results}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", "{}"}},
       .out = "RUNNER  RESULT  MS     RUN  MESSAGE\n"
              "lab-1   passed  812    r-1  -\n"
              "lab-2   error   30000  r-2  timeout\n",
       .exit_code = 3},
      {.name = "run on one runner",
       .args = {"-o", "json", "journey", "run", "checkout", "--runner", "lab-1"},
       .replies = {{200, R"({"items":[{"result":"passed"}]})"}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", R"({"runner":"lab-1"})"}},
       .out = pretty(R"({"items":[{"result":"passed"}]})")},
      {.name = "run with no results passes",
       .args = {"journey", "run", "checkout"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", "{}"}},
       .out = results_header},
      {.name = "run whose answer has no items exits 3",
       .args = {"journey", "run", "checkout"},
       .replies = {{200, R"({"message":"queued"})"}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", "{}"}},
       .out = results_header,
       .exit_code = 3},
      {.name = "run: a result that is no text exits 3",
       .args = {"-o", "json", "journey", "run", "checkout"},
       .replies = {{200, R"({"items":[{"result":"passed"},{"result":null}]})"}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", "{}"}},
       .out = pretty(R"({"items":[{"result":"passed"},{"result":null}]})"),
       .exit_code = 3},
      {.name = "run refused: the server's error and nothing on stdout",
       .args = {"journey", "run", "checkout"},
       .replies = {{422, R"({"title":"Unprocessable","detail":"no runner matches","code":"journey.unplaced"})"}},
       .sent = {{"POST /api/v1/journeys/checkout/runs", "{}"}},
       .err = "error: 422 no runner matches (journey.unplaced)\n",
       .exit_code = 3},
      {.name = "runs: only those that did not pass",
       .args = {"journey", "runs", "checkout"},
       .replies = {{200, runs}},
       .sent = {{"GET /api/v1/journeys/checkout/runs?limit=1000"}},
       .out = "RUN  RUNNER  RESULT  STARTED  MS  MESSAGE\n"
              "r2   lab-1   failed  -        -   no button\n"
              "r4   lab-2   error   -        -   -\n"},
      {.name = "runs in JSON: the filtered items",
       .args = {"-o", "json", "journey", "runs", "checkout"},
       .replies = {{200, runs}},
       .sent = {{"GET /api/v1/journeys/checkout/runs?limit=1000"}},
       .out = pretty(R"({"items":[{"id":"r2","runner":"lab-1","result":"failed","message":"no button"},
           {"id":"r4","runner":"lab-2","result":"error"}],"next_cursor":null})")},
      {.name = "runs --all",
       .args = {"journey", "runs", "checkout", "--all"},
       .replies = {{200, runs}},
       .sent = {{"GET /api/v1/journeys/checkout/runs?limit=1000"}},
       .out = "RUN  RUNNER  RESULT  STARTED  MS  MESSAGE\n"
              "r1   lab-1   passed  -        -   -\n"
              "r2   lab-1   failed  -        -   no button\n"
              "r3   lab-2   passed  -        -   -\n"
              "r4   lab-2   error   -        -   -\n"},
      {.name = "a name that would address another path is refused before sending",
       .args = {"journey", "show", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
  });
}

// `run-show` prints the run report and then the evidence table. With --evidence DIR it fetches
// each item by its idx, one GET per item in list order, and writes DIR/<idx>-<kind>.<ext>. The
// extension comes from the whole media type: image/png gives .png and image/jpeg gives .jpg, while
// "text/html; charset=utf-8" matches nothing and gives .bin. A missing kind, or one holding a path
// separator, is written as "evidence".
TEST(JourneyCommand, RunShowAndEvidence) {
  // Item 1 has no kind and a media type with a parameter, so it exercises both the "evidence"
  // fallback and the whole-type match.
  const char* run = R"({"id":"r-9","journey":"checkout","runner":"lab-1","result":"passed","evidence":[
      {"idx":0,"kind":"screenshot","media_type":"image/png","size":3},
      {"idx":1,"media_type":"text/html; charset=utf-8","size":2}]})";
  // Missing revision, started, duration and step print "-". The evidence table is indented two
  // spaces and widens its TYPE column for the longest media type.
  const std::string report =
      "run:      r-9\njourney:  checkout\nrunner:   lab-1\nresult:   passed\nrevision: -\nstarted:  -\nduration: -\n"
      "\nevidence:\n"
      "  IDX  STEP  KIND        TYPE                      SIZE\n"
      "  0    -     screenshot  image/png                 3\n"
      "  1    -     -           text/html; charset=utf-8  2\n";
  // A failed download exits 1 and prints nothing to stdout, not even the report, yet the file
  // written before it stays. A JSON answer that is not an object fails before any download. A NUL
  // in a kind is caught after that item's download and before its write, and is shown as \0.
  check_command_cases({
      {.name = "without --evidence nothing is downloaded",
       .args = {"journey", "run-show", "r-9"},
       .replies = {{200, run}},
       .sent = {{"GET /api/v1/journey-runs/r-9"}},
       .out = report},
      {.name = "evidence downloaded one by one, media types compared whole",
       .args = {"journey", "run-show", "r-9", "--evidence", "ev"},
       .replies = {{200, run}, {200, "PNG"}, {200, "<p>"}},
       .sent = {{"GET /api/v1/journey-runs/r-9"},
                {"GET /api/v1/journey-runs/r-9/evidence/0"},
                {"GET /api/v1/journey-runs/r-9/evidence/1"}},
       .out = report + "wrote {dir}/ev/0-screenshot.png\nwrote {dir}/ev/1-evidence.bin\n",
       .files_after = {{"ev/0-screenshot.png", "PNG"}, {"ev/1-evidence.bin", "<p>"}}},
      {.name = "JSON lists the files; a kind with a separator is saved as evidence",
       .args = {"-o", "json", "journey", "run-show", "r/9", "--evidence", "ev"},
       .replies = {{200, R"({"evidence":[{"idx":4,"kind":"../../x","media_type":"image/jpeg"}]})"}, {200, "JPG"}},
       .sent = {{"GET /api/v1/journey-runs/r%2F9"}, {"GET /api/v1/journey-runs/r%2F9/evidence/4"}},
       .out = pretty(R"({"evidence":[{"idx":4,"kind":"../../x","media_type":"image/jpeg"}],
           "evidence_files":["{dir}/ev/4-evidence.jpg"]})"),
       .files_after = {{"ev/4-evidence.jpg", "JPG"}, {"x", ""}}},
      {.name = "a failed download ends the command; earlier files stay, nothing printed",
       .args = {"journey", "run-show", "r-9", "--evidence", "ev"},
       .replies = {{200, run}, {200, "PNG"}, {404, R"({"title":"Not Found"})"}},
       .sent = {{"GET /api/v1/journey-runs/r-9"},
                {"GET /api/v1/journey-runs/r-9/evidence/0"},
                {"GET /api/v1/journey-runs/r-9/evidence/1"}},
       .err = "error: 404 Not Found\n",
       .exit_code = 1,
       .files_after = {{"ev/0-screenshot.png", "PNG"}, {"ev/1-evidence.bin", ""}}},
      {.name = "JSON with --evidence on an answer that is no object",
       .args = {"-o", "json", "journey", "run-show", "r-9", "--evidence", "ev"},
       .replies = {{200, R"(["r-9"])"}},
       .sent = {{"GET /api/v1/journey-runs/r-9"}},
       .err = "error: the server answered with a JSON array where an object was expected\n",
       .exit_code = 1},
      {.name = "a NUL in a kind is refused after the download, before the write",
       .args = {"journey", "run-show", "r-9", "--evidence", "ev"},
       .replies = {{200, R"({"evidence":[{"idx":0,"kind":"a\u0000b"}]})"}, {200, "X"}},
       .sent = {{"GET /api/v1/journey-runs/r-9"}, {"GET /api/v1/journey-runs/r-9/evidence/0"}},
       .err = "error: the evidence kind \"a\\0b\" holds a NUL byte\n",
       .exit_code = 1},
  });
}

// With --evidence and a run that lists no evidence, the JSON still gains an empty evidence_files
// array, and no download request is made.
TEST(JourneyCommand, RunShowWithoutEvidenceStillMakesTheDirectory) {
  // Receives the case's temporary directory from run_command_case.
  fs::path dir;
  // The structured binding takes the run's outcome, the fake transport and the sleeper. Only the
  // first two are checked here.
  auto [run, transport, sleeper] = run_command_case({.name = "empty",
                                                     .args = {"-o", "json", "journey", "run-show", "r-1", "--evidence",
                                                              "a/b"},
                                                     .replies = {{200, R"({"id":"r-1"})"}}},
                                                    nullptr, &dir);
  // Streaming run.err shows the command's stderr if the exit code is not 0.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // evidence_files is added to the run object even when it has nothing to list.
  EXPECT_EQ(run.out, pretty(R"({"id":"r-1","evidence_files":[]})"));
  // Exactly one request: the run itself.
  EXPECT_EQ(transport->request_lines(), std::vector<std::string>{"GET /api/v1/journey-runs/r-1"});
}

// Before the command runs, ev/0-shot.png is a symbolic link to victim. Afterwards victim still
// holds "keep" and ev/0-shot.png holds "NEW", so the writer replaces the link entry instead of
// opening the file it points to.
TEST(JourneyCommand, RunShowReplacesAPlantedLink) {
  // The run object has no id, journey or runner, so every report field prints "-". The file is
  // still named from idx 0 and kind "shot".
  check_command_cases({
      {.name = "a link at the target is replaced, never written through",
       .args = {"journey", "run-show", "r-1", "--evidence", "ev"},
       .replies = {{200, R"({"evidence":[{"idx":0,"kind":"shot","media_type":"image/png"}]})"}, {200, "NEW"}},
       .sent = {{"GET /api/v1/journey-runs/r-1"}, {"GET /api/v1/journey-runs/r-1/evidence/0"}},
       .out = "run:      -\njourney:  -\nrunner:   -\nresult:   -\nrevision: -\nstarted:  -\nduration: -\n"
              "\nevidence:\n  IDX  STEP  KIND  TYPE       SIZE\n  0    -     shot  image/png  -\n"
              "wrote {dir}/ev/0-shot.png\n",
       .files = {{"victim", "keep"}},
       .setup = [](const fs::path& d) {
         // ev must exist before a link can be made inside it, so the command finds its output
         // directory already there.
         fs::create_directories(d / "ev");
         // create_symlink takes the target first: the link ev/0-shot.png points at victim, which
         // the case's files entry seeds with "keep".
         fs::create_symlink(d / "victim", d / "ev" / "0-shot.png");
       },
       .files_after = {{"victim", "keep"}, {"ev/0-shot.png", "NEW"}}},
  });
}

// What `journey try --out`, `journey run-show --evidence` and `journey
// explore start --screenshot` write holds no credential: 0644 and 0755
// narrowed by the umask, never wider (screenshots of logged-in pages were
// readable by every user under umask 077).
TEST(JourneyCommand, WrittenFilesTakeTheUsualModesNarrowedByTheUmask) {
  // Runs all three file-writing commands under umask 0, 022 and 077, each in a fresh directory.
  // Directories must come out as 0755 & ~umask and files as 0644 & ~umask. Under 077 that is 0700
  // and 0600; under 0 and 022 it is 0755 and 0644.
  for (mode_t bits : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    // Tags any failure in this pass with the umask, printed in octal.
    SCOPED_TRACE(fmt::format("umask {:03o}", bits));
    // Sets the process umask that this pass's commands create files under.
    cv::testing::UmaskGuard guard(bits);
    cv::testing::TempDir dir;
    // try reads checkout.toml from the working directory, which o.cwd sets to this temp directory.
    dir.write("checkout.toml", kBrowser);
    auto transport = std::make_shared<cv::testing::FakeTransport>();
    // Replies are used in the order the commands run. First comes try's answer, whose one evidence
    // part has data and text and yields shot.png and shot.png.txt. Then run-show's run and its one
    // evidence download. Last, explore start's answer with a screenshot.
    transport->reply(200, R"({"result":"passed","evidence":[{"part":"shot.png","data":"UE5H","text":"t"}]})")
        .reply(200, R"({"id":"r-1","evidence":[{"idx":0,"kind":"shot","media_type":"image/png"}]})")
        .reply(200, "PNG")
        .reply(200, R"({"result":"passed","screenshot":"UE5H"})");
    // HOME and the config path point inside the temp directory, at a config file that is never
    // written, and the server and token come from the environment.
    cv::testing::CliOptions o;
    o.env = {{"HOME", dir.path().string()}, {"CORVCTL_CONFIG", (dir.path() / "none.toml").string()},
             {"CORVCTL_SERVER", "https://cv.test"}, {"CORVCTL_TOKEN", "t"}};
    o.cwd = dir.path();
    // The factory ignores its three arguments and returns the one shared fake, so all three
    // commands take replies from the same queue.
    o.make_transport = [transport](auto, auto, auto) -> core::Result<TransportHandle> { return transport; };
    using Args = std::vector<std::string>;
    // The order must match the queued replies: try first, then run-show, then explore start.
    for (const Args& args : {Args{"journey", "try", "checkout.toml", "--out", "out/try"},
                             Args{"journey", "run-show", "r-1", "--evidence", "ev/run"},
                             Args{"journey", "explore", "start", "https://shop.test/", "--screenshot", "shots/s.png"}}) {
      auto run = cv::testing::run_cli(args, o);
      // ASSERT ends this pass at the first failing command, naming its subcommand and its stderr.
      ASSERT_EQ(run.exit_code, 0) << args[1] << ": " << run.err;
    }
    // Masking st_mode with 07777 keeps the permission, setuid/setgid and sticky bits and drops the
    // file-type bits. A failed stat is reported, and the zeroed struct then yields 0.
    auto mode_of = [&](const char* rel) {
      struct stat st {};
      EXPECT_EQ(::stat((dir.path() / rel).c_str(), &st), 0) << rel;
      return st.st_mode & 07777;
    };
    // Both levels of each nested output path are checked (out and out/try, ev and ev/run), since
    // every level is made by the command.
    for (const char* made : {"out", "out/try", "ev", "ev/run", "shots"})
      EXPECT_EQ(mode_of(made), 0755u & ~bits) << made;
    // shot.png.txt is the text of try's evidence part, written beside its decoded bytes.
    for (const char* made : {"out/try/result.json", "out/try/shot.png", "out/try/shot.png.txt", "ev/run/0-shot.png",
                             "shots/s.png"})
      EXPECT_EQ(mode_of(made), 0644u & ~bits) << made;
  }
}

// The text view begins with "journey: result in N ms on runner", using "-" for a missing journey
// or runner. Steps follow, numbered with two digits: "-" for a missing result, "(line N)" for an
// integer line, and ": error" when an error is given. Then come the message and, after "---
// output", the output. A result other than passed exits 3 without an error line. A duration given
// as the string "5" prints as 0. An empty message and empty output leave the header plus one empty
// line.
TEST(JourneyCommand, Try) {
  const char* failed = R"({"journey":"checkout","result":"failed","duration_ms":5120,"runner":{"name":"web-runner-1"},
      "steps":[{"result":"passed","name":"Open the shop","line":3},{"name":"Pay","line":12,"error":"timeout"},
               {"result":"skipped"},{"result":"skipped"},{"result":"skipped"},{"result":"skipped"},
               {"result":"skipped"},{"result":"skipped"},{"result":"skipped"},{"result":"skipped","line":1.5}],
      "message":"step 2 failed","output":"log line\n\n  \n"})";
  // Outside a working copy, deep/dir/checkout.toml is sent as journeys/checkout.toml. In JSON,
  // evidence keeps its entries but loses data and text, and non-object entries stay as they are;
  // "files": [] is added, and evidence is null when the answer has none. --out prints the report,
  // then writes result.json before the evidence parts and announces each with "wrote". Base64 that
  // is not strict stops the command with exit 1. A 409 refusal exits 3 and prints status and
  // detail.
  check_command_cases({
      {.name = "outside a working copy the file is sent as journeys/ and its name, byte for byte",
       .args = {"journey", "try", "deep/dir/checkout.toml"},
       .replies = {{200, R"({"journey":"checkout","result":"passed","duration_ms":5120,
           "runner":{"name":"web-runner-1"},"steps":[{"result":"passed","name":"Open the shop","line":3},
           {"result":"passed","name":"Pay","line":9}]})"}},
       .sent = {{"POST /api/v1/tools/journeys/try", try_body("journeys/checkout.toml", kBrowser)}},
       .out = "checkout: passed in 5120 ms on web-runner-1\n"
              "  01 passed Open the shop (line 3)\n"
              "  02 passed Pay (line 9)\n",
       .files = {{"deep/dir/checkout.toml", kBrowser}}},
      {.name = "a failed try prints the whole report and exits 3 without an error",
       .args = {"journey", "try", "checkout.toml", "--runner", "lab-1"},
       .replies = {{200, failed}},
       .sent = {{"POST /api/v1/tools/journeys/try", try_body("journeys/checkout.toml", kBrowser, "lab-1")}},
       .out = "checkout: failed in 5120 ms on web-runner-1\n"
              "  01 passed Open the shop (line 3)\n"
              "  02 - Pay (line 12): timeout\n"
              "  03 skipped \n  04 skipped \n  05 skipped \n  06 skipped \n  07 skipped \n  08 skipped \n"
              "  09 skipped \n  10 skipped \n"
              "step 2 failed\n"
              "--- output\nlog line\n",
       .exit_code = 3,
       .files = {{"checkout.toml", kBrowser}}},
      {.name = "an answer with little in it",
       .args = {"journey", "try", "checkout.toml"},
       .replies = {{200, R"({"result":"passed","duration_ms":"5","message":"","output":""})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .out = "-: passed in 0 ms on -\n\n",
       .files = {{"checkout.toml", kBrowser}}},
      {.name = "JSON: evidence without its bytes, no files, evidence null added",
       .args = {"-o", "json", "journey", "try", "checkout.toml"},
       .replies = {{200, R"({"result":"passed","evidence":[{"part":"shot.png","data":"UE5H","text":"t","mime":"image/png"},"x"]})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .out = pretty(R"({"evidence":[{"mime":"image/png","part":"shot.png"},"x"],"files":[],"result":"passed"})"),
       .files = {{"checkout.toml", kBrowser}}},
      {.name = "JSON: an answer without evidence",
       .args = {"-o", "json", "journey", "try", "checkout.toml"},
       .replies = {{200, R"({"result":"failed"})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .out = pretty(R"({"evidence":null,"files":[],"result":"failed"})"),
       .exit_code = 3,
       .files = {{"checkout.toml", kBrowser}}},
      {.name = "JSON: an answer that is no object is an error",
       .args = {"-o", "json", "journey", "try", "checkout.toml"},
       .replies = {{200, R"("passed")"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .err = "error: the server answered with a JSON string where an object was expected\n",
       .exit_code = 1,
       .files = {{"checkout.toml", kBrowser}}},
      {.name = "--out: the result after the report, result.json first",
       .args = {"journey", "try", "checkout.toml", "--out", "out/try"},
       .replies = {{200, R"({"journey":"j","result":"passed","duration_ms":1,"runner":{"name":"r"},
           "evidence":[{"part":"page.html","text":"only text"}]})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .out = "j: passed in 1 ms on r\nwrote {dir}/out/try/result.json\n",
       .files = {{"checkout.toml", kBrowser}},
       .files_after = {{"out/try/result.json",
                        pretty(R"({"journey":"j","result":"passed","duration_ms":1,"runner":{"name":"r"},
                            "evidence":[{"part":"page.html","text":"only text"}]})")}}},
      {.name = "--out: evidence bytes decoded from base64",
       .args = {"journey", "try", "checkout.toml", "--out", "out"},
       .replies = {{200, R"({"result":"passed","evidence":[{"part":"shot.png","data":"UE5HAP8="}]})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .out = "-: passed in 0 ms on -\nwrote {dir}/out/result.json\nwrote {dir}/out/shot.png\n",
       .files = {{"checkout.toml", kBrowser}},
       .files_after = {{"out/shot.png", std::string("PNG\0\xFF", 5)}}},
      {.name = "--out: evidence that is not strict base64 stops the writing",
       .args = {"journey", "try", "checkout.toml", "--out", "out"},
       .replies = {{200, R"({"result":"passed","evidence":[{"part":"shot.png","data":"UE5HAP9="}]})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .err = "error: non-zero trailing bits at 6\n",
       .exit_code = 1,
       .files = {{"checkout.toml", kBrowser}},
       .files_after = {{"out/shot.png", ""}, {"out/result.json", ""}}},
      {.name = "the server's refusal",
       .args = {"journey", "try", "checkout.toml"},
       .replies = {{409, R"({"title":"Conflict","detail":"no exploration runner is free"})"}},
       .sent = {{"POST /api/v1/tools/journeys/try"}},
       .err = "error: 409 no exploration runner is free\n",
       .exit_code = 3,
       .files = {{"checkout.toml", kBrowser}}},
  });
}

// Every case here fails before anything is sent: none scripts a reply, and the last one shows a
// valid file going through. A missing file is named by its full path, while checking findings are
// named by the argument as typed and joined with "; " on one line. A missing file is reported
// before a working-copy record that does not read. From cwd layers, ../journeys/a.toml is sent as
// journeys/a.toml.
TEST(JourneyCommand, TryChecksTheFileFirst) {
  // A Journey under layers/ of a working copy is refused by place alone. A Layer in the right
  // place is refused by kind. The case with an unreadable record pins only its exit code of 1.
  check_command_cases({
      {.name = "a missing file names the full path",
       .args = {"journey", "try", "nope.toml"},
       .err = "error: {dir}/nope.toml: No such file or directory (os error 2)\n",
       .exit_code = 1},
      {.name = "a file that is not UTF-8",
       .args = {"journey", "try", "bin.toml"},
       .err = "error: {dir}/bin.toml: stream did not contain valid UTF-8\n",
       .exit_code = 1,
       .files = {{"bin.toml", "\xff"}}},
      {.name = "every finding in one line, named by the argument",
       .args = {"journey", "try", "./bad.toml"},
       .err = "error: ./bad.toml: invalid duration \"later\"; invalid duration \"soon\"\n",
       .exit_code = 1,
       .files = {{"bad.toml", journey_file("bad", "desktop = { app = \"calc\" }", "soon", "later")}}},
      {.name = "a Journey under layers/ of a working copy",
       .args = {"journey", "try", "layers/j.toml"},
       .err = "error: layers/j.toml: a Journey must live under journeys/\n",
       .exit_code = 1,
       .files = {{".corvane/base.json", kBase}, {"layers/j.toml", kBrowser}}},
      {.name = "a well-formed Layer",
       .args = {"journey", "try", "web.toml"},
       .err = "error: web.toml is a Layer, not a Journey\n",
       .exit_code = 1,
       .files = {{".corvane/base.json", kBase}, {"layers/web.toml", kLayer}},
       .cwd = "layers"},
      {.name = "a Layer outside a working copy is checked as a journey file",
       .args = {"journey", "try", "web.toml"},
       .err = "error: web.toml: a Layer must live under layers/\n",
       .exit_code = 1,
       .files = {{"web.toml", kLayer}}},
      {.name = "a working copy whose record does not read",
       .args = {"journey", "try", "checkout.toml"},
       .exit_code = 1,
       .files = {{".corvane/base.json", "{"}, {"checkout.toml", kBrowser}},
       .check_out = false},
      {.name = "a missing file is reported before a working copy whose record does not read",
       .args = {"journey", "try", "missing.toml"},
       .err = "error: {dir}/missing.toml: No such file or directory (os error 2)\n",
       .exit_code = 1,
       .files = {{".corvane/base.json", "{"}}},
      {.name = "from layers/, ../journeys/a.toml is checked as journeys/a.toml",
       .args = {"journey", "try", "../journeys/a.toml"},
       .replies = {{200, R"({"result":"passed"})"}},
       .sent = {{"POST /api/v1/tools/journeys/try", try_body("journeys/a.toml", kBrowser)}},
       .out = "-: passed in 0 ms on -\n",
       .files = {{".corvane/base.json", kBase}, {"journeys/a.toml", kBrowser}, {"layers/keep", ""}},
       .cwd = "layers"},
  });
}

// The request body starts from the journey file, if one is given. --allow hosts are appended after
// the journey's hosts. A URL argument replaces its start URL. --viewport replaces its viewport and
// also accepts "800X600". --app drops start_url in favour of app. screenshot is false without
// --screenshot. The text view prints a session line only when the answer has a session, then the
// result, or "error: message" for an error result. After that comes a page or app line, then the
// marker and the snapshot. An error result exits 3. Nothing to open exits 1, and a bad viewport
// exits 2, both before any request.
TEST(JourneyCommand, ExploreStart) {
  // A full answer with a session and a screenshot. Without --screenshot nothing is written, and in
  // JSON the screenshot key is removed.
  const char* opened = R"({"session":{"id":"s-1","runner":{"name":"lab-1"},"expires_at":"2024-05-01T13:00:00Z"},
      "result":"passed","url":"https://shop.test/","title":"Shop","snapshot":"Welcome\n","screenshot":"UE5H"})";
  // The desktop case shows that a journey's app alone makes an app request with no viewport. The
  // last case shows an error result still prints the page line and the marker.
  check_command_cases({
      {.name = "from a journey: its hosts first, then --allow, and its viewport",
       .args = {"journey", "explore", "start", "--journey", "j.toml", "--allow", "extra.test"},
       .replies = {{200, opened}},
       .sent = {{"POST /api/v1/explore-sessions",
                 R"({"allow_hosts":["shop.test","cdn.test","extra.test"],"screenshot":false,
                     "start_url":"https://shop.test/","viewport":{"width":1024,"height":768}})"}},
       .out = "session s-1 on lab-1 (until 2024-05-01T13:00:00Z)\npassed\npage: https://shop.test/ \"Shop\"\n" +
              kMarker + "Welcome\n",
       .files = {{"j.toml", kBrowser}}},
      {.name = "URL, --viewport and --runner override the journey",
       .args = {"journey", "explore", "start", "https://other.test/", "--journey", "j.toml", "--viewport", "800X600",
                "--runner", "lab-2"},
       .replies = {{200, R"({"result":"passed"})"}},
       .sent = {{"POST /api/v1/explore-sessions",
                 R"({"allow_hosts":["shop.test","cdn.test"],"screenshot":false,"start_url":"https://other.test/",
                     "viewport":{"width":800,"height":600},"runner":"lab-2"})"}},
       .out = "passed\npage:  \"\"\n" + kMarker,
       .files = {{"j.toml", kBrowser}}},
      {.name = "a desktop journey starts its app",
       .args = {"journey", "explore", "start", "--journey", "calc.toml"},
       .replies = {{200, R"({"result":"passed","app":"calc","title":"Calculator"})"}},
       .sent = {{"POST /api/v1/explore-sessions", R"({"allow_hosts":[],"app":"calc","screenshot":false})"}},
       .out = "passed\napp: calc, window \"Calculator\"\n" + kMarker,
       .files = {{"calc.toml", kDesktop}}},
      {.name = "--app replaces a journey's start URL",
       .args = {"journey", "explore", "start", "--journey", "j.toml", "--app", "notes"},
       .replies = {{200, R"({"result":"passed"})"}},
       .sent = {{"POST /api/v1/explore-sessions",
                 R"({"allow_hosts":["shop.test","cdn.test"],"app":"notes","screenshot":false,
                     "viewport":{"width":1024,"height":768}})"}},
       .out = "passed\npage:  \"\"\n" + kMarker,
       .files = {{"j.toml", kBrowser}}},
      {.name = "a URL alone sends no viewport; the screenshot is dropped from the JSON without --screenshot",
       .args = {"-o", "json", "journey", "explore", "start", "https://x.test"},
       .replies = {{200, R"({"result":"error","screenshot":"UE5H"})"}},
       .sent = {{"POST /api/v1/explore-sessions", R"({"allow_hosts":[],"screenshot":false,"start_url":"https://x.test"})"}},
       .out = pretty(R"({"result":"error"})"),
       .exit_code = 3},
      {.name = "only --allow: nothing to open, nothing sent",
       .args = {"journey", "explore", "start", "--allow", "a.test"},
       .err = "error: journey explore start needs URL, --app NAME or --journey FILE\n",
       .exit_code = 1},
      {.name = "a bad viewport sends nothing",
       .args = {"journey", "explore", "start", "https://x.test", "--viewport", "1280x"},
       .err = "error: --viewport \"1280x\": expected WIDTHxHEIGHT\n",
       .exit_code = 2},
      {.name = "a journey file that does not check",
       .args = {"journey", "explore", "start", "--journey", "web.toml"},
       .err = "error: web.toml: a Layer must live under layers/\n",
       .exit_code = 1,
       .files = {{"web.toml", kLayer}}},
      {.name = "an error result prints its report and exits 3",
       .args = {"journey", "explore", "start", "https://x.test"},
       .replies = {{200, R"({"result":"error","message":"page did not load","url":"https://x.test"})"}},
       .sent = {{"POST /api/v1/explore-sessions"}},
       .out = "error: page did not load\npage: https://x.test \"\"\n" + kMarker,
       .exit_code = 3},
  });
}

TEST(JourneyCommand, ExploreSessions) {
  // Exactly one open session, so do and stop act on s-1.
  const char* one = R"({"items":[{"id":"s-1"}]})";
  // The answer has no title, so the page line shows an empty quoted title.
  const char* acted = R"({"result":"passed","url":"u","snapshot":"text"})";
  // do --file sends the file text verbatim, trailing newline included. snapshot is a do with an
  // empty script, and its failed result exits 3. list makes a single request with no paging and
  // cuts fractional seconds from expires_at.
  check_command_cases({
      {.name = "do in the one open session",
       .args = {"journey", "explore", "do", "app.click()"},
       .replies = {{200, one}, {200, acted}},
       .sent = {{"GET /api/v1/explore-sessions"},
                {"POST /api/v1/explore-sessions/s-1/do", R"j({"script":"app.click()","screenshot":false})j"}},
       .out = "passed\npage: u \"\"\n" + kMarker + "text"},
      {.name = "do from a file in a named session: no list asked",
       .args = {"journey", "explore", "do", "--file", "frag.js", "--session", "s 1"},
       .replies = {{200, acted}},
       .sent = {{"POST /api/v1/explore-sessions/s%201/do", R"({"script":"app.press(\"Enter\");\n","screenshot":false})"}},
       .out = "passed\npage: u \"\"\n" + kMarker + "text",
       .files = {{"frag.js", "app.press(\"Enter\");\n"}}},
      {.name = "two open sessions",
       .args = {"journey", "explore", "do", "app.click()"},
       .replies = {{200, R"({"items":[{"id":"s-1"},{"id":"s-2"}]})"}},
       .sent = {{"GET /api/v1/explore-sessions"}},
       .err = "error: 2 open exploration sessions: pass --session (journey explore list)\n",
       .exit_code = 1},
      {.name = "no open session",
       .args = {"journey", "explore", "snapshot"},
       .replies = {{200, R"({"items":"none"})"}},
       .sent = {{"GET /api/v1/explore-sessions"}},
       .err = "error: no open exploration session: journey explore start URL\n",
       .exit_code = 1},
      {.name = "the one session has no id: no request with an empty id",
       .args = {"journey", "explore", "stop"},
       .replies = {{200, R"({"items":[{"id":7}]})"}},
       .sent = {{"GET /api/v1/explore-sessions"}},
       .err = "error: the open exploration session has no id: pass --session\n",
       .exit_code = 1},
      {.name = "do with both a script and a file",
       .args = {"journey", "explore", "do", "app.click()", "--file", "frag.js"},
       .err = "error: journey explore do needs SCRIPT or --file F\n",
       .exit_code = 1},
      {.name = "do with neither",
       .args = {"journey", "explore", "do", "--session", "s-1"},
       .err = "error: journey explore do needs SCRIPT or --file F\n",
       .exit_code = 1},
      {.name = "do with a missing file",
       .args = {"journey", "explore", "do", "--file", "frag.js", "--session", "s-1"},
       .err = "error: {dir}/frag.js: No such file or directory (os error 2)\n",
       .exit_code = 1},
      {.name = "snapshot sends the empty script",
       .args = {"journey", "explore", "snapshot", "--session", "s-1"},
       .replies = {{200, R"({"result":"failed","line":2})"}},
       .sent = {{"POST /api/v1/explore-sessions/s-1/do", R"({"script":"","screenshot":false})"}},
       .out = "failed\npage:  \"\"\n" + kMarker,
       .exit_code = 3},
      {.name = "stop",
       .args = {"journey", "explore", "stop"},
       .replies = {{200, one}, {204, ""}},
       .sent = {{"GET /api/v1/explore-sessions"}, {"DELETE /api/v1/explore-sessions/s-1"}},
       .out = "stopped s-1\n"},
      {.name = "stop shows the server's id by the one rule: no escape sequence, no reversed text",
       .args = {"journey", "explore", "stop"},
       .replies = {{200, R"({"items":[{"id":"s\u001b]52;c;eA==\u0007\u001b[2J\u202e1\u3164\""}]})"}, {204, ""}},
       .sent = {{"GET /api/v1/explore-sessions"},
                {"DELETE /api/v1/explore-sessions/s%1B%5D52%3Bc%3BeA%3D%3D%07%1B%5B2J%E2%80%AE1%E3%85%A4%22"}},
       .out = "stopped s\\u{1b}]52;c;eA==\\u{7}\\u{1b}[2J\\u{202e}1\\u{3164}\\\"\n"},
      {.name = "stop in JSON prints nothing",
       .args = {"-o", "json", "journey", "explore", "stop", "--session", "s-1"},
       .replies = {{200, R"({"ok":true})"}},
       .sent = {{"DELETE /api/v1/explore-sessions/s-1"}}},
      {.name = "list: one request, no paging",
       .args = {"journey", "explore", "list"},
       .replies = {{200, R"({"items":[{"id":"s-1","runner":{"name":"lab-1"},"start_url":"https://shop.test/",
           "expires_at":"2024-05-01T13:00:00.5Z"}]})"}},
       .sent = {{"GET /api/v1/explore-sessions"}},
       .out = "SESSION  RUNNER  START URL           UNTIL\n"
              "s-1      lab-1   https://shop.test/  2024-05-01T13:00:00Z\n"},
      {.name = "runners",
       .args = {"-o", "json", "journey", "explore", "runners"},
       .replies = {{200, R"({"items":[{"name":"lab-1"}]})"}},
       .sent = {{"GET /api/v1/explore-runners"}},
       .out = pretty(R"({"items":[{"name":"lab-1"}]})")},
      {.name = "pair",
       .args = {"journey", "explore", "pair"},
       .replies = {{201, R"({"expires_at":"2024-05-01T13:00:00Z","command":"corvane-agent explore --code 12"})"}},
       .sent = {{"POST /api/v1/explore-pairings", "{}"}},
       .out = "Run on the computer to lend (until 2024-05-01T13:00:00Z; the code works once):\n\n"
              "  corvane-agent explore --code 12\n\nIt serves your exploration sessions until stopped with Ctrl-C.\n"},
  });
}

}  // namespace cmds_journey_test
}  // namespace cv::commands
