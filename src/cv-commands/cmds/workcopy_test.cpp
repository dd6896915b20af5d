#include "cv-commands/cmds/workcopy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/tar_gz.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace workcopy_cmd_test {

namespace fs = std::filesystem;
using cv::testing::FakeTransport;
using cv::testing::TempDir;

void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A working copy at `root` on revision `revision` whose snapshot is `base`
// and whose working files are `working`.
void make_working_copy(const fs::path& root, std::int64_t revision, const SpecTree& base, const SpecTree& working,
                       std::string_view change_set = "") {
  put(root / ".corvane/base.json", fmt::format("{{\"revision\": {}{}}}\n", revision, change_set));
  for (const auto& [path, text] : base) put(root / ".corvane/base" / path, text);
  for (const auto& [path, text] : working) put(root / path, text);
}

struct Run {
  cv::testing::CliRun run;
  std::shared_ptr<FakeTransport> transport;
};

// The whole program in `cwd`, answered by the transport.
Run run(const std::vector<std::string>& args, const fs::path& cwd, std::shared_ptr<FakeTransport> transport = nullptr) {
  static TempDir home;
  if (!transport) transport = std::make_shared<FakeTransport>();
  cv::testing::CliOptions o;
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "missing.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "cvk_test"}};
  o.cwd = cwd;
  o.sleeper = std::make_shared<cv::testing::FakeSleeper>();
  o.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                 std::optional<fs::path>) -> core::Result<TransportHandle> { return transport; };
  return {cv::testing::run_cli(args, std::move(o)), transport};
}

std::shared_ptr<FakeTransport> serving(std::int64_t latest, std::int64_t revision, const SpecTree& tree) {
  auto t = std::make_shared<FakeTransport>();
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/latest", 200, fmt::format("{{\"revision\":{}}}", latest));
  t->route(ApiMethod::GET, fmt::format("/api/v1/spec/revisions/{}/archive", revision), 200,
           cv::testing::make_tar_gz({tree.begin(), tree.end()}));
  return t;
}

// ---- spec pull ---------------------------------------------------------------

TEST(SpecPull, IntoANewDirectoryAndAgain) {
  TempDir dir;
  SpecTree tree{{"a.toml", "a = 1\n"}, {"l/b.toml", "b = 2\n"}};
  auto r = run({"spec", "pull", "new/wc"}, dir.path(), serving(7, 7, tree));
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.run.out, fmt::format("r7: 2 files in {}\n", (dir.path() / "new/wc").string()));
  EXPECT_EQ(r.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/spec/revisions/7/archive"}));
  EXPECT_EQ(read(dir.path() / "new/wc/l/b.toml"), "b = 2\n");
  EXPECT_EQ(read(dir.path() / "new/wc/.corvane/base/a.toml"), "a = 1\n");
  EXPECT_EQ(read(dir.path() / "new/wc/.corvane/base.json"), "{\n  \"revision\": 7\n}\n");

  // Another revision into the clean copy: files it lacks go, directories too.
  put(dir.path() / "new/wc/README", "mine");
  auto again = run({"--output", "json", "spec", "pull", "--revision", "8", "wc"}, dir.path() / "new",
                   serving(9, 8, {{"a.toml", "a = 3\n"}}));
  EXPECT_EQ(again.run.exit_code, 0) << again.run.err;
  EXPECT_EQ(again.run.out, fmt::format("{{\n  \"dir\": \"{}\",\n  \"files\": 1,\n  \"revision\": 8\n}}\n",
                                       (dir.path() / "new/wc").string()));
  EXPECT_EQ(again.transport->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/revisions/8/archive"}));
  EXPECT_FALSE(fs::exists(dir.path() / "new/wc/l"));
  EXPECT_EQ(read(dir.path() / "new/wc/a.toml"), "a = 3\n");
  EXPECT_EQ(read(dir.path() / "new/wc/README"), "mine");
}

TEST(SpecPull, ChangeSetKeptOnlyWhileTheServerHasItOpen) {
  for (auto [status, body, kept] : {std::tuple{200, R"({"state":"open"})", true},
                                    std::tuple{200, R"({"state":"merged"})", false},
                                    std::tuple{404, R"({})", false}}) {
    TempDir dir;
    make_working_copy(dir.path(), 3, {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}},
                      R"(, "change_set": {"id": "cs 1", "number": 4})");
    auto t = serving(3, 3, {{"a.toml", "a\n"}});
    t->route(ApiMethod::GET, "/api/v1/change-sets/cs%201", static_cast<std::uint16_t>(status), body);
    auto r = run({"spec", "pull"}, dir.path(), t);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_EQ(r.run.out, fmt::format("r3: 1 files in {}\n", (dir.path() / ".").string()));
    EXPECT_EQ(read(dir.path() / ".corvane/base.json"),
              kept ? "{\n  \"revision\": 3,\n  \"change_set\": {\n    \"id\": \"cs 1\",\n    \"number\": 4\n  }\n}\n"
                   : "{\n  \"revision\": 3\n}\n")
        << body;
  }
}

TEST(SpecPull, RefusalsSendNothing) {
  TempDir dir;
  make_working_copy(dir.path() / "wc", 3, {{"a.toml", "a\n"}}, {});  // a.toml deleted locally
  put(dir.path() / "wc/sub/x.txt", "x");
  put(dir.path() / "other/layers/c.toml", "c");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"spec", "pull", "wc"},
       "error: the working copy has 1 changed file(s); submit them, or use `corvctl rebase`\n"},
      {{"spec", "pull", "wc/sub"},
       fmt::format("error: {} is inside the working copy {}\n", (dir.path() / "wc/sub").string(),
                   (dir.path() / "wc/sub").parent_path().string())},
      {{"spec", "pull", "other"}, fmt::format("error: {} already contains spec files\n", (dir.path() / "other").string())},
  };
  for (const auto& c : cases) {
    auto r = run(c.args, dir.path());
    EXPECT_EQ(r.run.err, c.err);
    EXPECT_EQ(r.run.exit_code, 1);
    EXPECT_TRUE(r.transport->requests.empty());
  }
}

// ---- status and diff -------------------------------------------------------------

const SpecTree kBase{{"gone.toml", "g\n"}, {"layers/a.toml", "a\nb\nc\n"}, {"layers/b.toml", "x = 1\n"}};
const SpecTree kWorking{{"layers/a.toml", "a\nB\nc\n"}, {"layers/b.toml", "x = 1\n"}, {"new.toml", "n\n"}};

TEST(Status, TextAndJson) {
  TempDir dir;
  make_working_copy(dir.path(), 12, kBase, kWorking, R"(, "change_set": {"id": "c", "number": 7, "state": "open"})");
  auto text = run({"status"}, dir.path() / "layers");
  // The files are not spec documents: the spec-file check counts one syntax error each.
  EXPECT_EQ(text.run.out,
            "base r12, change set CS-7 (open when last submitted)\nD gone.toml\n"
            "M layers/a.toml  (1 syntax error(s))\nA new.toml  (1 syntax error(s))\n");
  auto json = run({"--output", "json", "status"}, dir.path());
  EXPECT_EQ(json.run.out, fmt::format(R"({{
  "base_revision": 12,
  "change_set": {{
    "id": "c",
    "number": 7,
    "state": "open"
  }},
  "files": [
    {{
      "change": "deleted",
      "path": "gone.toml"
    }},
    {{
      "change": "modified",
      "path": "layers/a.toml"
    }},
    {{
      "change": "added",
      "path": "new.toml"
    }}
  ],
  "root": "{}"
}}
)",
                                      dir.path().string()));
  TempDir clean;
  make_working_copy(clean.path(), 2, {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}});
  EXPECT_EQ(run({"status"}, clean.path()).run.out, "base r2\nno changes\n");
  TempDir none;
  auto outside = run({"status"}, none.path());
  EXPECT_EQ(outside.run.err, "error: not in a working copy (run `corvctl spec pull` first)\n");
  EXPECT_EQ(outside.run.exit_code, 1);
}

TEST(Status, SuffixAndCanonicalFormComeFromTheSpecCheck) {
  TempDir dir;
  make_working_copy(dir.path(), 1, {{"a.toml", "a = 1\n"}}, {{"a.toml", "a=1\n"}, {"bad.toml", "= ="}});
  SpecFileCheck check{[](std::string_view, std::string_view text) -> std::optional<std::string> {
                        if (text == "a=1\n") return std::string("a = 1\n");
                        return std::nullopt;
                      },
                      [](std::string_view, std::string_view text) -> std::size_t { return text == "= =" ? 2 : 0; }};
  cv::commands::testing::CapturedContext captured;
  captured.ctx.cwd = dir.path();
  ASSERT_TRUE(run_status_command(captured.ctx, check));
  EXPECT_EQ(captured.text(), "base r1\nA bad.toml  (2 syntax error(s))\n");
}

TEST(Diff, UnifiedStatJsonAndFilters) {
  TempDir dir;
  make_working_copy(dir.path(), 12, kBase, kWorking);
  auto unified = run({"diff"}, dir.path());
  EXPECT_EQ(unified.run.out,
            "--- a/gone.toml\n+++ b/gone.toml\n@@ -1 +0,0 @@\n-g\n"
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"
            "--- a/new.toml\n+++ b/new.toml\n@@ -0,0 +1 @@\n+n\n");
  auto filtered = run({"diff", "."}, dir.path() / "layers");
  EXPECT_EQ(filtered.run.out, "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  auto stat = run({"diff", "--stat"}, dir.path());
  EXPECT_EQ(stat.run.out,
            " gone.toml | +0 -1 (deleted)\n layers/a.toml | +1 -1\n new.toml | +1 -0 (added)\n 3 file(s) changed\n");
  auto json = run({"--output", "json", "diff", "--stat", "layers/a.toml"}, dir.path());
  EXPECT_EQ(json.run.out, R"({
  "files": [
    {
      "change": "modified",
      "path": "layers/a.toml",
      "unified": "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"
    }
  ],
  "from": 12
}
)");
  auto outside = run({"diff", "../elsewhere"}, dir.path());
  EXPECT_EQ(outside.run.err, fmt::format("error: ../elsewhere is outside the working copy {}\n", dir.path().string()));
  EXPECT_EQ(outside.run.exit_code, 1);
}

TEST(Diff, RepeatedReplacementsAcrossFilesOnly) {
  SpecTree base{{"a.toml", "x\nA \n"}, {"b.toml", "A\ny\n"}, {"c.toml", "A\nz\nA\n"}};
  TreeChanges selected{{"a.toml", "x\nB\n"}, {"b.toml", "B\t\ny\n"}, {"c.toml", "Q\nz\nQ\n"}, {"d.toml", "1\n2\n3\n"}};
  EXPECT_EQ(print_overlay_diff(base, selected),
            " a.toml | +1 -1\n b.toml | +1 -1\n c.toml | +2 -2\n d.toml | +3 -0 (added)\n 4 file(s) changed\n"
            "repeated replacements:\n 2 files:\n   -A\n   +B\n");
  EXPECT_EQ(print_overlay_diff({}, {}), " 0 file(s) changed\n");
}

// ---- log ---------------------------------------------------------------------------

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(Log, PathIsRelativeToTheRootInsideAndAsTypedOutside) {
  TempDir dir;
  make_working_copy(dir.path() / "wc", 1, {}, {});
  fs::create_directories(dir.path() / "wc/layers");
  const char* answer = R"({"items":[{"revision":3,"created_at":null,"created_by":"ann","change_set":null,"change":"modified","message":"m"}]})";
  auto t = std::make_shared<FakeTransport>();
  t->reply(200, answer).reply(200, answer).reply(200, answer);
  auto inside = run({"log", "a.toml"}, dir.path() / "wc/layers", t);
  EXPECT_EQ(inside.run.exit_code, 0) << inside.run.err;
  EXPECT_EQ(count_of(inside.run.out, "CHANGE"), 2u);  // CHANGE SET and CHANGE
  run({"log", "layers/x.toml", "--limit", "5"}, dir.path(), t);
  auto whole = run({"log"}, dir.path() / "wc", t);
  EXPECT_EQ(count_of(whole.run.out, "CHANGE"), 1u);
  EXPECT_EQ(t->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/history?path=layers%2Fa.toml&limit=20",
                                                          "GET /api/v1/spec/history?path=layers%2Fx.toml&limit=5",
                                                          "GET /api/v1/spec/revisions?limit=20"}));
}

// ---- restore -----------------------------------------------------------------------

TEST(Restore, WritesRemovesAndRefuses) {
  TempDir dir;
  make_working_copy(dir.path(), 5, {{"a.toml", "a\n"}}, {{"a.toml", "edited\n"}, {"l/x/b.toml", "b\n"}});
  auto t = std::make_shared<FakeTransport>();
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=a.toml", 200, "old a\n");
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=l%2Fx%2Fb.toml", 404, "{}");
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3", 200, R"({"revision":3})");
  auto r = run({"restore", "--revision", "3", "a.toml", "l/x/b.toml"}, dir.path(), t);
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.run.out, "restored a.toml from r3\nremoved (absent at) l/x/b.toml from r3\n");
  EXPECT_EQ(FakeTransport::header(t->requests[0], "accept"), std::optional<std::string>("application/toml"));
  EXPECT_EQ(read(dir.path() / "a.toml"), "old a\n");
  EXPECT_FALSE(fs::exists(dir.path() / "l"));
  EXPECT_EQ(read(dir.path() / ".corvane/base/a.toml"), "a\n");

  auto json = run({"--output", "json", "restore", "--revision", "3", "a.toml"}, dir.path(), t);
  EXPECT_EQ(json.run.out, "{\n  \"items\": [\n    {\n      \"deleted\": false,\n      \"path\": \"a.toml\",\n"
                          "      \"revision\": 3\n    }\n  ]\n}\n");

  auto missing = std::make_shared<FakeTransport>();
  missing->reply(404, "{}").reply(404, "{}");
  auto no_revision = run({"restore", "--revision", "99", "a.toml"}, dir.path(), missing);
  EXPECT_EQ(no_revision.run.err, "error: revision 99 does not exist\n");
  EXPECT_EQ(no_revision.run.exit_code, 1);

  // Files no revision holds are refused before any request.
  for (const char* path : {".corvane/base.json", "README", "."}) {
    auto refused = run({"restore", "--revision", "3", "a.toml", path}, dir.path());
    EXPECT_EQ(refused.run.err, fmt::format("error: {} is not a spec file of the working copy\n", path));
    EXPECT_EQ(refused.run.exit_code, 2);
    EXPECT_TRUE(refused.transport->requests.empty());
  }
  EXPECT_TRUE(fs::exists(dir.path() / ".corvane/base.json"));
}

// ---- rebase ------------------------------------------------------------------------

TEST(Rebase, PlanTable) {
  const std::string kConflictW = "<<<<<<< working copy\nw\n=======\n# (deleted)\n>>>>>>> r9\n";
  const std::string kConflictN = "<<<<<<< working copy\n# (deleted)\n=======\nn\n>>>>>>> r9\n";
  SpecTree base{{"bwn-same.toml", "b\n"},  {"bwn-up.toml", "b\n"},   {"bwn-local.toml", "b\n"},
                {"bwn-both.toml", "a\nb\nc\nd\n"}, {"bw-clean.toml", "b\n"}, {"bw-edit.toml", "b\n"},
                {"bn-keep.toml", "b\n"}, {"bn-edit.toml", "b\n"}, {"b-only.toml", "b\n"},
                {"bwn-fmt.toml", "a = 1\n"}};
  SpecTree working{{"bwn-same.toml", "b\n"}, {"bwn-up.toml", "b\n"}, {"bwn-local.toml", "w\n"},
                   {"bwn-both.toml", "a\nB\nc\nd\n"}, {"bw-clean.toml", "b\n"}, {"bw-edit.toml", "w"},
                   {"wn-same.toml", "s\n"}, {"wn-diff.toml", "w\n"}, {"w-only.toml", "w\n"},
                   {"bwn-fmt.toml", "a=1 # note\n"}};
  SpecTree incoming{{"bwn-same.toml", "b\n"}, {"bwn-up.toml", "n\n"}, {"bwn-local.toml", "b\n"},
                    {"bwn-both.toml", "a\nb\nc\nD\n"}, {"bn-keep.toml", "b\n"}, {"bn-edit.toml", "n"},
                    {"wn-same.toml", "s\n"}, {"wn-diff.toml", "n\n"}, {"n-only.toml", "n\n"},
                    {"bwn-fmt.toml", "a = 2\n"}};
  RebaseOutcome want;
  want.changed = {{"bn-edit.toml", kConflictN},
                  {"bw-clean.toml", std::nullopt},
                  {"bw-edit.toml", kConflictW},
                  {"bwn-both.toml", "a\nB\nc\nD\n"},
                  {"bwn-fmt.toml", "<<<<<<< working copy\na=1 # note\n=======\na = 2\n>>>>>>> r9\n"},
                  {"bwn-up.toml", "n\n"},
                  {"n-only.toml", "n\n"},
                  {"wn-diff.toml", "<<<<<<< working copy\nw\n=======\nn\n>>>>>>> r9\n"}};
  want.conflicts = {"bn-edit.toml", "bw-edit.toml", "bwn-fmt.toml", "wn-diff.toml"};
  EXPECT_EQ(rebase_working_copy(base, working, incoming, 9), want);
}

TEST(Rebase, ConflictsWrittenBaseMovedExitThree) {
  TempDir dir;
  make_working_copy(dir.path(), 4, {{"a.toml", "a\nb\n"}, {"k.toml", "k\n"}}, {{"a.toml", "a\nmine\n"}, {"k.toml", "k\n"}},
                    R"(, "change_set": {"id": "c1", "number": 2})");
  auto t = serving(6, 6, {{"a.toml", "a\ntheirs\n"}, {"k.toml", "K\n"}});
  t->route(ApiMethod::GET, "/api/v1/change-sets/c1", 200, R"({"state":"closed"})");
  auto r = run({"rebase"}, dir.path(), t);
  EXPECT_EQ(r.run.exit_code, 3) << r.run.err;
  EXPECT_EQ(r.run.out, "rebased:       r4 \u2192 r6\nfiles updated: 2\nconflict: a.toml\n");
  EXPECT_EQ(t->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/change-sets/c1",
                                                          "GET /api/v1/spec/revisions/6/archive"}));
  EXPECT_EQ(read(dir.path() / "a.toml"), "a\n<<<<<<< working copy\nmine\n=======\ntheirs\n>>>>>>> r6\n");
  EXPECT_EQ(read(dir.path() / "k.toml"), "K\n");
  EXPECT_EQ(read(dir.path() / ".corvane/base/a.toml"), "a\ntheirs\n");
  EXPECT_EQ(read(dir.path() / ".corvane/base.json"), "{\n  \"revision\": 6\n}\n");

  auto again = run({"--output", "json", "rebase"}, dir.path(), serving(6, 6, {}));
  EXPECT_EQ(again.run.exit_code, 0);
  EXPECT_EQ(again.run.out, "{\n  \"changed\": [],\n  \"conflicts\": [],\n  \"revision\": 6\n}\n");
}

}  // namespace workcopy_cmd_test
}  // namespace cv::commands
