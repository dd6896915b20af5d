/*
 * Drives the working-copy commands end to end and checks what they print, the exit codes, the
 * requests sent and the files left on disk. Most tests run the whole program through `run`, with a
 * FakeTransport standing in for the server and a private HOME. Others call run_*_command directly
 * with a CapturedContext and a FileOps subclass that records staging writes, fires hooks at chosen
 * steps, or fails every operation after a point. `make_working_copy` writes a copy by hand,
 * `pulled_r10` gets one from a real pull, and `serving` answers the latest revision and one
 * archive. Its `meanwhile` hook lets a test edit files or run `status` while the download is
 * pending.
 */
#include "cv-commands/cmds/workcopy.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/tar_gz.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"
#include "support/working_copy.hpp"
#include "cv-commands/workcopy/update.hpp"
#include "cv-core/file_write.hpp"

namespace cv::commands {
namespace workcopy_cmd_test {

namespace fs = std::filesystem;
using cv::testing::FakeTransport;
using cv::testing::TempDir;

using cv::testing::put;

// Reads the whole file as bytes. When the file cannot be opened, the stream reads nothing and the
// result is an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A working copy at `root` on revision `revision` whose snapshot is `base`
// and whose working files are `working`.
void make_working_copy(const fs::path& root, std::int64_t revision, const SpecTree& base, const SpecTree& working,
                       std::string_view change_set = "") {
  // The change-set text is spliced in raw, so callers pass it with a leading comma: `,
  // "change_set": {...}` gives `{"revision": 3, "change_set": {...}}`. The one-line form differs
  // from the indented form the commands write, so a test can tell whether base.json was rewritten.
  put(root / ".corvane/base.json", fmt::format("{{\"revision\": {}{}}}\n", revision, change_set));
  // The snapshot mirrors the working paths under the metadata directory's `base` subtree, while
  // working files go straight under the root.
  for (const auto& [path, text] : base) put(root / ".corvane/base" / path, text);
  for (const auto& [path, text] : working) put(root / path, text);
}

// Keeps the transport next to the CLI result so a test can inspect the requests the run sent.
struct Run {
  cv::testing::CliRun run;
  std::shared_ptr<FakeTransport> transport;
};

// The whole program in `cwd`, answered by the transport.
Run run(const std::vector<std::string>& args, const fs::path& cwd, std::shared_ptr<FakeTransport> transport = nullptr) {
  // One static home serves every run in the process. The config variable points at a file no test
  // creates.
  static TempDir home;
  // Without a transport the run gets one with no routes; refusal tests then check that its request
  // list stayed empty.
  if (!transport) transport = std::make_shared<FakeTransport>();
  cv::testing::CliOptions o;
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "missing.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "cvk_test"}};
  o.cwd = cwd;
  o.sleeper = std::make_shared<cv::testing::FakeSleeper>();
  // The factory ignores its three arguments and returns the one shared transport, so every request
  // of the run lands on it.
  o.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                 std::optional<fs::path>) -> core::Result<TransportHandle> { return transport; };
  // The transport is returned alongside the result, even when it was created here, so callers can
  // read its request log.
  return {cv::testing::run_cli(args, std::move(o)), transport};
}

// Serves the latest revision's number and a revision's archive; when the
// archive is asked for, `meanwhile` runs first (the user at work while the
// download waits).
std::shared_ptr<FakeTransport> serving(std::int64_t latest, std::int64_t revision, const SpecTree& tree,
                                       std::function<void()> meanwhile = {}) {
  auto t = std::make_shared<FakeTransport>();
  if (meanwhile)
    t->handle([meanwhile = std::move(meanwhile)](const ApiRequest& r) -> std::optional<FakeTransport::Answer> {
      // The hook only reacts to the archive request and returns nullopt, so the request still
      // falls through to the routes below and gets its archive.
      if (r.path.ends_with("/archive")) meanwhile();
      return std::nullopt;
    });
  // Pull without `--revision`, and rebase, ask for the latest revision first; `latest` and
  // `revision` may differ, so a test can serve an explicit revision whose number is not the
  // latest.
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/latest", 200, fmt::format("{{\"revision\":{}}}", latest));
  // The archive is a tar.gz built from the tree's entries, one archive entry per path.
  t->route(ApiMethod::GET, fmt::format("/api/v1/spec/revisions/{}/archive", revision), 200,
           cv::testing::make_tar_gz({tree.begin(), tree.end()}));
  return t;
}

// ---- spec pull ---------------------------------------------------------------

TEST(SpecPull, IntoANewDirectoryAndAgain) {
  TempDir dir;
  SpecTree tree{{"a.toml", "a = 1\n"}, {"l/b.toml", "b = 2\n"}};
  // Neither `new` nor `new/wc` exists yet, so the pull has to create both levels before writing r7
  // into them.
  auto r = run({"spec", "pull", "new/wc"}, dir.path(), serving(7, 7, tree));
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.run.out, fmt::format("r7: 2 files in {}\n", (dir.path() / "new/wc").string()));
  EXPECT_EQ(r.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/spec/revisions/7/archive"}));
  EXPECT_EQ(read(dir.path() / "new/wc/l/b.toml"), "b = 2\n");
  EXPECT_EQ(read(dir.path() / "new/wc/.corvane/base/a.toml"), "a = 1\n");
  // Unlike the one-line form `make_working_copy` writes, the command writes base.json indented by
  // two spaces.
  EXPECT_EQ(read(dir.path() / "new/wc/.corvane/base.json"), "{\n  \"revision\": 7\n}\n");

  // Another revision into the clean copy: files it lacks go, directories too.
  put(dir.path() / "new/wc/README", "mine");
  // An explicit `--revision 8` skips the request for the latest revision (see the request list
  // below), so the served latest of 9 is never read. The cwd is `new`, so the target `wc` names
  // the same copy.
  auto again = run({"--output", "json", "spec", "pull", "--revision", "8", "wc"}, dir.path() / "new",
                   serving(9, 8, {{"a.toml", "a = 3\n"}}));
  EXPECT_EQ(again.run.exit_code, 0) << again.run.err;
  EXPECT_EQ(again.run.out, fmt::format("{{\n  \"dir\": \"{}\",\n  \"files\": 1,\n  \"revision\": 8\n}}\n",
                                       (dir.path() / "new/wc").string()));
  EXPECT_EQ(again.transport->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/revisions/8/archive"}));
  EXPECT_FALSE(fs::exists(dir.path() / "new/wc/l"));
  EXPECT_EQ(read(dir.path() / "new/wc/a.toml"), "a = 3\n");
  // README was in no revision, so the pull leaves it alone even though the copy is replaced
  // wholesale.
  EXPECT_EQ(read(dir.path() / "new/wc/README"), "mine");
}

TEST(SpecPull, ChangeSetKeptOnlyWhileTheServerHasItOpen) {
  // Each case is a change-set answer and whether the recorded change set should survive the pull:
  // only an open one does, while a merged one or a 404 drops it.
  for (auto [status, body, kept] : {std::tuple{200, R"({"state":"open"})", true},
                                    std::tuple{200, R"({"state":"merged"})", false},
                                    std::tuple{404, R"({})", false}}) {
    TempDir dir;
    // The change-set id holds a space, so the route below expects it percent-encoded as `cs%201`.
    make_working_copy(dir.path(), 3, {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}},
                      R"(, "change_set": {"id": "cs 1", "number": 4})");
    auto t = serving(3, 3, {{"a.toml", "a\n"}});
    t->route(ApiMethod::GET, "/api/v1/change-sets/cs%201", static_cast<std::uint16_t>(status), body);
    auto r = run({"spec", "pull"}, dir.path(), t);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    // With no directory argument the target is the cwd, printed as the joined path ending in "/.".
    EXPECT_EQ(r.run.out, fmt::format("r3: 1 files in {}\n", (dir.path() / ".").string()));
    EXPECT_EQ(read(dir.path() / ".corvane/base.json"),
              kept ? "{\n  \"revision\": 3,\n  \"change_set\": {\n    \"id\": \"cs 1\",\n    \"number\": 4\n  }\n}\n"
                   : "{\n  \"revision\": 3\n}\n")
        << body;
  }
}

TEST(SpecPull, RefusalsSendNothing) {
  TempDir dir;
  // The working tree is empty while the base holds a.toml, which is what makes this copy unclean
  // for the first case.
  make_working_copy(dir.path() / "wc", 3, {{"a.toml", "a\n"}}, {});  // a.toml deleted locally
  // This makes `wc/sub` a directory inside the copy; the second case targets it and is refused as
  // nested.
  put(dir.path() / "wc/sub/x.txt", "x");
  // A directory that is no working copy but already holds a file under `layers` is the third
  // refusal.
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
  // Every refusal exits 1 and sends no request, so all three checks come before any contact with
  // the server.
  for (const auto& c : cases) {
    auto r = run(c.args, dir.path());
    EXPECT_EQ(r.run.err, c.err);
    EXPECT_EQ(r.run.exit_code, 1);
    EXPECT_TRUE(r.transport->requests.empty());
  }
}

TEST(SpecPull, ATargetIsResolvedBeforeTheSearchForAWorkingCopy) {
  TempDir dir;
  make_working_copy(dir.path() / "wc", 3, {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}});
  fs::create_directories(dir.path() / "wc/layers");
  // A sibling of the working copy, named through it.
  auto r = run({"spec", "pull", "../../other"}, dir.path() / "wc/layers", serving(7, 7, {{"b.toml", "b\n"}}));
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  // The printed directory is the joined path with its ".." parts left as typed, not a normalized
  // one.
  EXPECT_EQ(r.run.out, fmt::format("r7: 1 files in {}\n", (dir.path() / "wc/layers/../../other").string()));
  EXPECT_EQ(read(dir.path() / "other/b.toml"), "b\n");
  EXPECT_EQ(read(dir.path() / "other/.corvane/base.json"), "{\n  \"revision\": 7\n}\n");
  // Inside it, named with "..": still inside.
  auto inside = run({"spec", "pull", "../x"}, dir.path() / "wc/layers");
  EXPECT_EQ(inside.run.err, fmt::format("error: {} is inside the working copy {}\n",
                                        (dir.path() / "wc/layers/../x").string(), (dir.path() / "wc").string()));
  EXPECT_TRUE(inside.transport->requests.empty());
}

// The archive goes to staging as it is read, in batches of a few MiB, never
// held whole: the entries of a full batch are on disk before the next ones
// are read. A failure removes the staging, and a new directory is not made.
TEST(SpecPull, TheArchiveIsStagedAsItIsReadAndAFailureLeavesANewDirectoryUnmade) {
  // Records every file written while staging, relative to the staging directory, so the order of
  // writes shows how the entries were batched.
  class Recorded final : public FileOps {
   public:
    std::vector<std::string> written;
    fs::path staging;
    core::Status write_new_unflushed(const Below& at, std::string_view b,
                                     const std::optional<core::FileAttributes>& a) override {
      // Paths relative to the staging directory come out as "base/…" or "files/…", showing that
      // staging keeps a snapshot tree and a working tree side by side.
      written.push_back(at.path().lexically_relative(staging).string());
      return FileOps::write_new_unflushed(at, b, a);
    }
    void staging_started(const fs::path& dir) override { staging = dir; }
  };
  // Two entries fill a batch; the fifth entry's path is refused.
  const std::string half(StagedUpdate::kBatchBytes / 2 + 1, 'x');
  TempDir dir;
  Recorded ops;
  cv::commands::testing::CapturedContext captured;
  captured.ctx.cwd = dir.path();
  captured.ctx.transport = serving(
      3, 3, {{"a.toml", half}, {"b.toml", half}, {"c.toml", half}, {"d.toml", half}, {"z/.hidden.toml", "z\n"}});
  // Called directly so the recording FileOps sees every write; the target is a two-level directory
  // that does not exist yet.
  auto pulled = run_spec_command(SpecCommand{spec_cmd::Pull{PullArgs{fs::path("new/wc"), std::nullopt}}}, captured.ctx, ops);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), "archive contains an invalid path \"z/.hidden.toml\"");
  // Within each batch, all snapshot copies are written before the working copies. The invalid
  // entry never appears, so nothing of its batch reached disk.
  EXPECT_EQ(ops.written, (std::vector<std::string>{"base/a.toml", "base/b.toml", "files/a.toml", "files/b.toml",
                                                   "base/c.toml", "base/d.toml", "files/c.toml", "files/d.toml"}));
  // Not even the outer `new` level remains, so the failed pull undid every directory it made.
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

const SpecTree kR10{{"layers/web/base.toml", "a = 1\n"}, {"routes/r.toml", "r = 1\n"}};
// Against kR10, r12 changes base.toml, adds pipelines/p.toml in a new directory and keeps
// routes/r.toml as it is.
const SpecTree kR12{{"layers/web/base.toml", "a = 2\n"}, {"pipelines/p.toml", "p = 1\n"}, {"routes/r.toml", "r = 1\n"}};

// A working copy "wc" pulled at r10 by the program itself.
fs::path pulled_r10(const TempDir& dir) {
  // The copy comes from a real pull rather than `make_working_copy`, so its metadata is exactly
  // what the program writes. EXPECT is used because the helper returns a value.
  auto r = run({"spec", "pull", "wc", "--revision", "10"}, dir.path(), serving(10, 10, kR10));
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  return dir.path() / "wc";
}

// A file where the update needs a directory is the user's: the files below
// it are kept and named like files found changed, and the rest of the
// update goes in (pull fails, rebase lists a conflict), leaving nothing to
// replay.
TEST(WorkingCopyUpdates, AFileWhereADirectoryMustBeIsKeptAndTheRestGoesIn) {
  const std::string kept = "left pipelines/p.toml out: a file or a link stands where its directory must be\n";
  // The same scenario runs through both commands, since each one applies an update to the working
  // files.
  for (const char* command : {"pull", "rebase"}) {
    TempDir dir;
    fs::path root = pulled_r10(dir);
    // A plain file named `pipelines` stands where r12 needs the directory holding p.toml.
    put(root / "pipelines", "a plain file where r12 needs a directory");
    const bool pull = std::string(command) == "pull";
    auto ran = pull ? run({"spec", "pull", "wc", "--revision", "12"}, dir.path(), serving(12, 12, kR12))
                    : run({"rebase"}, root, serving(12, 12, kR12));
    // Pull reports the kept file as an unmerged change and exits 1. Rebase treats it as a conflict
    // and exits 3, its conflict code, as in ConflictsWrittenBaseMovedExitThree.
    EXPECT_EQ(ran.run.exit_code, pull ? 1 : 3) << command;
    EXPECT_EQ(ran.run.err, pull ? kept + "error: 1 file(s) changed while the pull ran and could not be merged "
                                         "cleanly (named above); `corvctl status` shows them\n"
                                : kept)
        << command;
    // Pull still counts all 3 files of r12. Rebase counts only base.toml as updated and lists
    // p.toml as its conflict.
    EXPECT_EQ(ran.run.out, pull ? fmt::format("r12: 3 files in {}\n", root.string())
                                : "rebased:       r10 \u2192 r12\nfiles updated: 1\nconflict: pipelines/p.toml\n")
        << command;
    // Neither the update record nor its scratch directory is left behind, so no later command will
    // try to replay this update.
    EXPECT_FALSE(fs::exists(root / ".corvane/update.json")) << command;
    EXPECT_FALSE(fs::exists(root / ".corvane/update")) << command;
    EXPECT_EQ(read(root / "layers/web/base.toml"), "a = 2\n") << command;
    EXPECT_EQ(read(root / "pipelines"), "a plain file where r12 needs a directory") << command;
    // The base moves to r12 even though p.toml never reached the working tree.
    EXPECT_EQ(read(root / ".corvane/base.json"), "{\n  \"revision\": 12\n}\n") << command;

    // The user moves the blocker away and looks: r12's file is missing.
    fs::remove(root / "pipelines");
    // With the blocker gone, p.toml is in the r12 base but not in the working tree, so status
    // shows it deleted.
    auto status = run({"status"}, root);
    EXPECT_EQ(status.run.exit_code, 0) << command;
    EXPECT_EQ(status.run.err, "") << command;
    EXPECT_EQ(status.run.out, "base r12\nD pipelines/p.toml\n") << command;
  }
}

// The real file operations until the update's record is committed; there
// the process dies, and nothing after reaches the disk.
class KilledAfterCommit final : public FileOps {
 public:
  core::Result<core::DirBelow> open_dir(const Below& at, bool create) override {
    if (!alive()) return dead();
    return FileOps::open_dir(at, create);
  }
  core::Status replace_flushed(const Below& at, std::string_view b) override {
    if (!alive()) return dead();
    auto done = FileOps::replace_flushed(at, b);
    // The flag flips only after the record's write has returned, so the record itself is on disk
    // and every later operation fails. The match is on the file name alone.
    if (at.path().filename() == "update.json") killed_ = true;
    return done;
  }
  core::Status write_new_unflushed(const Below& at, std::string_view b,
                                   const std::optional<core::FileAttributes>& a) override {
    return alive() ? FileOps::write_new_unflushed(at, b, a) : dead();
  }
  core::Result<core::HeldTemp> write_temp(const core::Dir& dir, std::string_view b, const core::FileAttributes& a,
                                          core::Flush flush) override {
    if (!alive()) return dead();
    return FileOps::write_temp(dir, b, a, flush);
  }
  core::Status remove(const Below& at) override { return alive() ? FileOps::remove(at) : dead(); }
  core::Status remove_all(const Below& at) override { return alive() ? FileOps::remove_all(at) : dead(); }
  core::Result<core::RenameResult> rename(const Below& a, const Below& b, core::RenameMode mode) override {
    if (!alive()) return dead();
    return FileOps::rename(a, b, mode);
  }
  // This operation reports a bool rather than a status, so a dead process answers false.
  bool remove_empty_directory(const Below& at) override { return alive() && FileOps::remove_empty_directory(at); }
  core::Status sync(const core::Dir& dir) override { return alive() ? FileOps::sync(dir) : dead(); }
  // Even looking at the disk fails once killed, so the dead run cannot inspect what it left.
  core::Result<Look> look(const Below& at, Reading reading) override {
    if (!alive()) return dead();
    return FileOps::look(at, reading);
  }

 private:
  bool alive() const { return !killed_; }
  // One failure value serves every override, because std::unexpected converts to each Result and
  // Status return type.
  static std::unexpected<core::Error> dead() { return core::fail("killed"); }
  bool killed_ = false;
};

TEST(WorkingCopyUpdates, AnEditAfterAKilledPullIsMergedAndReported) {
  TempDir dir;
  fs::path root = pulled_r10(dir);
  {
    // The exclusive lock is taken as an update would take it and is held for the block, so the
    // write below runs under it.
    auto lock = lock_working_copy(root, LockMode::exclusive, {});
    ASSERT_TRUE(lock);
    KilledAfterCommit ops;
    // The write fails at the first step after the record is committed, leaving the update recorded
    // but unapplied (see the next line).
    ASSERT_FALSE(cv::testing::write_working_copy(*lock, BaseInfo{12, std::nullopt}, kR12, {}, ops));
  }
  ASSERT_TRUE(fs::exists(root / ".corvane/update.json"));
  // The edit is saved after the record was written. r12 changes this file's only line from 1 to 2,
  // so the edit to 5 collides with r12's change.
  put(root / "layers/web/base.toml", "a = 5\n");
  // Run from a subdirectory, status first finishes the recorded update (the notices on stderr) and
  // then reports against the new base.
  auto status = run({"status"}, root / "layers");
  EXPECT_EQ(status.run.exit_code, 0);
  EXPECT_EQ(status.run.err, fmt::format("merged layers/web/base.toml with the changes saved to it after an interrupted "
                                        "update was recorded: it holds conflict markers\n"
                                        "finished an interrupted update of {}\n",
                                        root.string()));
  // The conflict markers are not a valid spec document, so the spec check counts one syntax error
  // for the file.
  EXPECT_EQ(status.run.out, "base r12\nM layers/web/base.toml  (1 syntax error(s))\n");
  EXPECT_EQ(read(root / "layers/web/base.toml"), "<<<<<<< working copy\na = 5\n=======\na = 2\n>>>>>>> r12\n");
  // The rest of the update, the new pipelines file included, went in when the recorded update was
  // finished.
  EXPECT_EQ(read(root / "pipelines/p.toml"), "p = 1\n");
  EXPECT_FALSE(fs::exists(root / ".corvane/update.json"));
  // A second status prints nothing on stderr: the record is gone, so finishing the update happens
  // once.
  EXPECT_EQ(run({"status"}, root).run.err, "");  // settled once
}

TEST(WorkingCopyUpdates, ConcurrentPullsIntoOneNewDirectoryLeaveOneWholeRevision) {
  // Each tree has 12 files under layers/r0 or layers/r1, by the revision's parity, plus one file
  // named after the revision. Revision 11, for example, gives layers/r1/f0…f11 holding "v = 11"
  // and only11.toml. A mix of two revisions would show as extra files or wrong values.
  auto tree_of = [](int revision) {
    SpecTree tree;
    for (int i = 0; i < 12; ++i) tree.emplace(fmt::format("layers/r{}/f{}.toml", revision % 2, i), fmt::format("v = {}\n", revision));
    tree.emplace(fmt::format("only{}.toml", revision), "o = 1\n");
    return tree;
  };
  TempDir dir;
  std::vector<workcopy_cmd_test::Run> runs(4);
  std::vector<std::thread> threads;
  // Four threads pull r10 to r13 into the same new directory at once, each with its own transport.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      const int revision = 10 + i;
      runs[i] = run({"spec", "pull", "new", "--revision", std::to_string(revision)}, dir.path(),
                    serving(revision, revision, tree_of(revision)));
    });
  for (auto& t : threads) t.join();
  // Every pull succeeds; none is refused, even though the others create the same directory.
  for (const auto& r : runs) EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  fs::path root = dir.path() / "new";
  auto base = read_working_copy_at(root);
  ASSERT_TRUE(base && *base);
  // Whichever revision base.json ends up naming, both the working tree and the snapshot must equal
  // exactly that revision's tree.
  const SpecTree want = tree_of(static_cast<int>((*base)->base.revision));
  EXPECT_EQ(*read_spec_tree(root), want);
  EXPECT_EQ(*read_spec_tree(root / ".corvane/base"), want);
  EXPECT_FALSE(fs::exists(root / ".corvane/update.json"));
}

// ---- edits saved while an update runs ------------------------------------------

const SpecTree kR1{{"layers/a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 1\n"}};
// r2 changes a.toml and c.toml, not b.toml.
const SpecTree kR2{{"layers/a.toml", "a = 2\n"}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 2\n"}};
// The same with a.toml of three lines, r2 changing the first: an edit to
// another line merges cleanly.
const SpecTree kM1{{"layers/a.toml", "x = 1\ny = 1\nz = 1\n"}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 1\n"}};
// r2 changes only the first line of a.toml and the only line of c.toml.
const SpecTree kM2{{"layers/a.toml", "x = 2\ny = 1\nz = 1\n"}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 2\n"}};

// Appends by reading the file and rewriting it whole, so the save replaces the file's contents
// rather than writing in place.
void append(const fs::path& file, std::string_view line) { put(file, read(file) + std::string(line)); }

// The stderr notice the update prints for a merged file; `conflict` adds the suffix used when
// markers were left.
std::string merged_notice(std::string_view path, bool conflict) {
  return fmt::format("merged {} with the changes saved to it while the update ran{}\n", path,
                     conflict ? ": it holds conflict markers" : "");
}

// The closing error a pull prints when at least one merged file kept conflict markers; the cases
// below use it to predict exit code 1.
const std::string kPullUnmerged =
    "error: 1 file(s) changed while the pull ran and could not be merged cleanly (named above); `corvctl status` shows "
    "them\n";

// A file edited while the pull downloads holds the edit merged with r2: the
// base moves to r2 and `diff` shows the edit alone, never r2's change
// undone. An edit r2 cannot merge cleanly is a conflict, and the pull
// fails once it has written everything.
TEST(WorkingCopyUpdates, APullMergesWhatChangedWhileItDownloadedAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> edit;
    std::string err;
    SpecTree after;  // the working files, as the user then finds them
    std::string status;
  };
  // The working side's changed first line against r2's, with the untouched lines following the
  // block.
  const std::string conflict = "<<<<<<< working copy\nx = 9\n=======\nx = 2\n>>>>>>> r2\ny = 1\nz = 1\n";
  // A deleted file merged with r2's change puts the whole r2 text against a "# (deleted)"
  // placeholder for the working side.
  const std::string deleted = "<<<<<<< working copy\n# (deleted)\n=======\nx = 2\ny = 1\nz = 1\n>>>>>>> r2\n";
  const Case cases[] = {
      {"an edit apart from r2's change, and one to a file r2 does not change",
       [](const fs::path& r) {
         // The appended line is far from r2's change to the first line, so the merge is clean.
         // b.toml is not changed by r2, so its edit stays without a notice.
         append(r / "layers/a.toml", "w = 1\n");
         append(r / "layers/b.toml", "# mine\n");
       },
       merged_notice("layers/a.toml", false),
       {{"layers/a.toml", "x = 2\ny = 1\nz = 1\nw = 1\n"}, {"layers/b.toml", "b = 1\n# mine\n"}, {"layers/c.toml", "c = 2\n"}},
       "base r2\nM layers/a.toml  (1 syntax error(s))\nM layers/b.toml  (1 syntax error(s))\n"},
      {"an edit to the line r2 changes", [](const fs::path& r) { put(r / "layers/a.toml", "x = 9\ny = 1\nz = 1\n"); },
       merged_notice("layers/a.toml", true) + kPullUnmerged,
       {{"layers/a.toml", conflict}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 2\n"}},
       "base r2\nM layers/a.toml  (1 syntax error(s))\n"},
      {"a file r2 changes, deleted", [](const fs::path& r) { fs::remove(r / "layers/a.toml"); },
       merged_notice("layers/a.toml", true) + kPullUnmerged,
       {{"layers/a.toml", deleted}, {"layers/b.toml", "b = 1\n"}, {"layers/c.toml", "c = 2\n"}},
       "base r2\nM layers/a.toml  (1 syntax error(s))\n"},
      {"a file r2 does not change, deleted", [](const fs::path& r) { fs::remove(r / "layers/b.toml"); }, "",
       {{"layers/a.toml", "x = 2\ny = 1\nz = 1\n"}, {"layers/c.toml", "c = 2\n"}}, "base r2\nD layers/b.toml\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto first = run({"spec", "pull", "wc", "--revision", "1"}, dir.path(), serving(1, 1, kM1));
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    const fs::path root = dir.path() / "wc";
    // Status runs inside the archive hook before the edit, so it must report the old base r1 as
    // clean.
    std::optional<workcopy_cmd_test::Run> status_meanwhile;
    auto pull = run({"spec", "pull", "wc"}, dir.path(), serving(2, 2, kM2, [&] {
                      // A local read does not wait for the download.
                      status_meanwhile = run({"status"}, root);
                      c.edit(root);
                    }));
    ASSERT_TRUE(status_meanwhile) << c.name;
    EXPECT_EQ(status_meanwhile->run.exit_code, 0) << c.name;
    EXPECT_EQ(status_meanwhile->run.err, "") << c.name;
    EXPECT_EQ(status_meanwhile->run.out, "base r1\nno changes\n") << c.name;

    EXPECT_EQ(pull.run.out, fmt::format("r2: 3 files in {}\n", root.string())) << c.name;
    EXPECT_EQ(pull.run.err, c.err) << c.name;
    // The exit code is 1 exactly when the case expects the closing unmerged error, and 0
    // otherwise.
    EXPECT_EQ(pull.run.exit_code, c.err.ends_with(kPullUnmerged) ? 1 : 0) << c.name;
    EXPECT_EQ(*read_spec_tree(root), c.after) << c.name;
    // Whatever the edit, the snapshot holds r2 exactly; only the working files carry the edit.
    EXPECT_EQ(*read_spec_tree(root / ".corvane/base"), kM2) << c.name;
    EXPECT_EQ(run({"status"}, root).run.out, c.status) << c.name;
  }
  // Nothing of r2 is undone: the diff of a cleanly merged file is the edit.
  TempDir dir;
  ASSERT_EQ(run({"spec", "pull", "wc", "--revision", "1"}, dir.path(), serving(1, 1, kM1)).run.exit_code, 0);
  const fs::path root = dir.path() / "wc";
  // A single clean edit made during the download, to check that the following diff shows only that
  // edit.
  auto pull = run({"spec", "pull", "wc"}, dir.path(),
                  serving(2, 2, kM2, [&] { append(root / "layers/a.toml", "w = 1\n"); }));
  ASSERT_EQ(pull.run.exit_code, 0) << pull.run.err;
  // Against the new base r2, the diff shows only the appended line; r2's first line reads as
  // unchanged context.
  EXPECT_EQ(run({"diff"}, root).run.out,
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,4 @@\n x = 2\n y = 1\n z = 1\n+w = 1\n");
  // The latest revision equals the base, so rebase reports it is already there.
  auto rebase = run({"rebase"}, root, serving(2, 2, {}));
  EXPECT_EQ(rebase.run.out, "already at the latest revision r2\n");
}

// Watches the store's file operations: `on_read` runs when the command has
// read a working file to decide on it, `on_staging` when it starts staging,
// `on_placed` when the update has put its file in place and not yet looked
// at what it displaced.
class Watched final : public FileOps {
 public:
  // A hook left empty does nothing; each test sets only the one it needs.
  std::function<void(const fs::path&)> on_read, on_staging, on_placed;
  void file_read(const fs::path& path) override {
    if (on_read) on_read(path);
  }
  void staging_started(const fs::path& dir) override {
    if (on_staging) on_staging(dir);
  }
  void file_placed(const fs::path& path) override {
    if (on_placed) on_placed(path);
  }
};

// When an editor saves layers/a.toml (in place, or writing a new file and
// renaming it over): right after the pull's clean check read it, once
// staging began, right after the update put r2's text there. Before the
// update's exchange the edit is merged with r2; after it, the save lands on
// r2's file and is the user's: never is it lost.
TEST(WorkingCopyUpdates, APullNeverLosesAFileSavedAtAnyStep) {
  // The three steps at which the save is injected, in the order the pull reaches them.
  enum class At : std::uint8_t { read, staging, placed };
  struct Case {
    At at;
    bool renamed;
    std::string text;  // layers/a.toml afterwards
    std::string err;
  };
  // `saved` is the r1 text plus one line. `merged` is the same line added to r2's text, which is
  // what a merge of the two must give.
  const std::string saved = "x = 1\ny = 1\nz = 1\nw = 1\n", merged = "x = 2\ny = 1\nz = 1\nw = 1\n";
  const Case cases[] = {
      {At::read, false, merged, merged_notice("layers/a.toml", false)},
      {At::read, true, merged, merged_notice("layers/a.toml", false)},
      {At::staging, false, merged, merged_notice("layers/a.toml", false)},
      {At::staging, true, merged, merged_notice("layers/a.toml", false)},
      {At::placed, false, saved, ""},
      {At::placed, true, saved, ""},
  };
  for (const auto& c : cases) {
    // The step number printed is the enum's value, from 0 for `read` to 2 for `placed`.
    const std::string where = fmt::format("step {}, {}", static_cast<int>(c.at), c.renamed ? "renamed" : "in place");
    TempDir dir;
    ASSERT_EQ(run({"spec", "pull", "wc", "--revision", "1"}, dir.path(), serving(1, 1, kM1)).run.exit_code, 0);
    const fs::path root = dir.path() / "wc", file = root / "layers/a.toml";
    bool saved_once = false;
    auto save = [&] {
      // std::exchange makes the save happen once, even if the hook fires again for the same path.
      if (std::exchange(saved_once, true)) return;
      // The two ways an editor saves: truncating and rewriting the same file, or writing a swap
      // file and renaming it over the target, which replaces the file entry itself.
      if (!c.renamed) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << saved;
        return;
      }
      put(root / "layers/.a.toml.swp", saved);
      fs::rename(root / "layers/.a.toml.swp", file);
    };
    Watched ops;
    // The read and placed hooks fire for every file, so they are filtered to a.toml; staging
    // starts once, so its hook saves unconditionally.
    if (c.at == At::read) ops.on_read = [&](const fs::path& path) { if (path == file) save(); };
    if (c.at == At::staging) ops.on_staging = [&](const fs::path&) { save(); };
    if (c.at == At::placed) ops.on_placed = [&](const fs::path& path) { if (path == file) save(); };
    cv::commands::testing::CapturedContext captured;
    captured.ctx.cwd = dir.path();
    captured.ctx.transport = serving(2, 2, kM2);
    auto pulled = run_spec_command(SpecCommand{spec_cmd::Pull{PullArgs{fs::path("wc"), std::nullopt}}}, captured.ctx, ops);
    ASSERT_TRUE(pulled) << where << ": " << pulled.error().full();
    // The save really happened at the chosen step, so the expectations below are not met
    // trivially.
    EXPECT_TRUE(saved_once) << where;
    EXPECT_EQ(captured.err->text(), c.err) << where;
    // At the `placed` step the save lands on top of r2's file and stays as saved, with no notice.
    // At earlier steps it is merged with r2.
    EXPECT_EQ(read(file), c.text) << where;
    EXPECT_EQ(read(root / "layers/c.toml"), "c = 2\n") << where;
    // In every case the snapshot holds r2's text, so a save kept after placement shows as the
    // user's own change against r2.
    EXPECT_EQ(read(root / ".corvane/base/layers/a.toml"), kM2.at("layers/a.toml")) << where;
  }
}

// A rebase merges what it read; a file saved (or deleted) after that is
// merged again from what the update then finds there: cleanly, or with
// conflict markers, which make it a conflict.
TEST(WorkingCopyUpdates, ARebaseMergesAFileChangedAfterItWasRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::optional<std::string> left;
    bool conflict;
  };
  const Case cases[] = {
      {"saved with one more line", [](const fs::path& f) { append(f, "w = 1\n"); }, "x = 2\ny = 1\nz = 1\nw = 1\n",
       false},
      {"saved with the line r2 changes changed",
       [](const fs::path& f) { put(f, "x = 9\ny = 1\nz = 1\n"); },
       "<<<<<<< working copy\nx = 9\n=======\nx = 2\n>>>>>>> r2\ny = 1\nz = 1\n", true},
      {"deleted", [](const fs::path& f) { fs::remove(f); },
       "<<<<<<< working copy\n# (deleted)\n=======\nx = 2\ny = 1\nz = 1\n>>>>>>> r2\n", true},
  };
  // Each case runs with text and with JSON output, since the two report the changed files and
  // conflicts differently.
  for (bool json : {false, true}) {
    for (const auto& c : cases) {
      TempDir dir;
      make_working_copy(dir.path(), 1, kM1, kM1);
      Watched ops;
      // The change happens right after the rebase has read a.toml, so what it read is already
      // stale.
      ops.on_read = [&](const fs::path& path) {
        if (path == dir.path() / "layers/a.toml") c.change(path);
      };
      std::optional<workcopy_cmd_test::Run> status_meanwhile;
      cv::commands::testing::CapturedContext captured(json);
      captured.ctx.cwd = dir.path();
      // Status runs while the archive is requested; its clean r1 result shows a.toml had not yet
      // been read and changed at that point.
      captured.ctx.transport = serving(2, 2, kM2, [&] { status_meanwhile = run({"status"}, dir.path()); });
      auto rebased = run_rebase_command(captured.ctx, ops);
      ASSERT_TRUE(rebased) << c.name << ": " << rebased.error().full();
      // Rebase exits 3 when a conflict is left and 0 when everything merged.
      EXPECT_EQ(*rebased, c.conflict ? 3 : 0) << c.name;
      EXPECT_EQ(captured.err->text(), merged_notice("layers/a.toml", c.conflict)) << c.name;
      // The JSON `conflicts` array is empty unless a.toml kept markers.
      const std::string conflicts = c.conflict ? "\n    \"layers/a.toml\"\n  " : "";
      if (json)
        EXPECT_EQ(captured.text(), fmt::format("{{\n  \"changed\": [\n    \"layers/a.toml\",\n    \"layers/c.toml\"\n  ],\n"
                                               "  \"conflicts\": [{}],\n  \"from\": 1,\n  \"revision\": 2\n}}\n",
                                               conflicts))
            << c.name;
      else
        EXPECT_EQ(captured.text(), std::string("rebased:       r1 \u2192 r2\nfiles updated: 2\n") +
                                       (c.conflict ? "conflict: layers/a.toml\n" : ""))
            << c.name;
      const SpecTree working = *read_spec_tree(dir.path());
      // a.toml is compared as optional so an absent file would show as a mismatch. Even the
      // deleted case leaves a file, holding conflict markers.
      EXPECT_EQ(working.contains("layers/a.toml") ? std::optional(working.at("layers/a.toml")) : std::nullopt, c.left)
          << c.name;
      EXPECT_EQ(working.at("layers/c.toml"), "c = 2\n") << c.name;
      EXPECT_EQ(read(dir.path() / ".corvane/base.json"), "{\n  \"revision\": 2\n}\n") << c.name;
      ASSERT_TRUE(status_meanwhile) << c.name;
      EXPECT_EQ(status_meanwhile->run.err, "") << c.name;
      EXPECT_EQ(status_meanwhile->run.out, "base r1\nno changes\n") << c.name;
    }
  }
}

// The staging of a pull is a directory of its own: one left by a killed
// pull, or held by a command that still runs, is never taken over, even by
// a command of the same process id (a fresh process namespace gives every
// run the same one): the working copy then holds r2 alone, none of r3.
TEST(WorkingCopyUpdates, AStagingOfTheSameProcessIdIsNeverTakenOver) {
  // A fresh process of id 4; `killed`: dies when its staging is to become
  // the update's scratch, so that its staging stays.
  class Pid4 final : public FileOps {
   public:
    explicit Pid4(bool killed) : killed_(killed) {}
    fs::path staging;
    // Every instance draws names with id 4, so two instances pick the same first name,
    // `.corvctl-4-0.tmp` under the metadata directory (see `left`).
    core::TempNames& temp_names() override { return names_; }
    void staging_started(const fs::path& dir) override { staging = dir; }
    // In the killed variant, renaming and removing both fail, so its staging can neither become
    // the update's scratch nor be removed, and stays as a killed pull would leave it.
    core::Result<core::RenameResult> rename(const Below& from, const Below& to, core::RenameMode mode) override {
      if (killed_) return core::fail("killed");
      return FileOps::rename(from, to, mode);
    }
    core::Status remove_all(const Below& at) override {
      if (killed_) return core::fail("killed");
      return FileOps::remove_all(at);
    }

   private:
    core::TempNames names_{4};
    bool killed_;
  };
  SpecTree r3 = kR2;
  // r3 adds a file in a new directory, so any part of an r3 staging that leaked into the result
  // would show as nd/x.toml.
  r3.emplace("nd/x.toml", "x = 3\n");
  auto pull = [](const fs::path& cwd, std::int64_t revision, const SpecTree& tree, FileOps& ops) {
    cv::commands::testing::CapturedContext captured;
    captured.ctx.cwd = cwd;
    captured.ctx.transport = serving(revision, revision, tree);
    return run_spec_command(SpecCommand{spec_cmd::Pull{PullArgs{fs::path("wc"), std::nullopt}}}, captured.ctx, ops);
  };
  for (bool holder_runs : {false, true}) {
    TempDir dir;
    ASSERT_EQ(run({"spec", "pull", "wc", "--revision", "1"}, dir.path(), serving(1, 1, kR1)).run.exit_code, 0);
    const fs::path root = dir.path() / "wc", left = root / ".corvane/.corvctl-4-0.tmp";
    std::optional<core::HeldTemp> holder;
    // A live holder creates the same first name through its own TempNames(4) and fills it as a
    // staging would, with an r3 file under `files`.
    if (holder_runs) {
      core::TempNames names(4);
      auto held = core::create_temp_directory(root / ".corvane", names);
      ASSERT_TRUE(held);
      ASSERT_EQ(held->path(), left);
      put(left / "files/nd/x.toml", "x = 3\n");
      holder.emplace(std::move(*held));
    } else {
      Pid4 killed(true);
      // The killed pull of r3 fails, and its staging sits at the very name the next pull of id 4
      // would try first.
      ASSERT_FALSE(pull(dir.path(), 3, r3, killed));
      ASSERT_EQ(killed.staging, left);
    }
    ASSERT_TRUE(fs::exists(left / "files/nd/x.toml"));
    Pid4 next(false);
    auto pulled = pull(dir.path(), 2, kR2, next);
    ASSERT_TRUE(pulled) << pulled.error().full();
    // The next pull staged under another name rather than reusing the one left by the killed or
    // still-running command.
    EXPECT_NE(next.staging, left) << holder_runs;
    EXPECT_EQ(*read_spec_tree(root), kR2) << holder_runs;
    EXPECT_EQ(*read_spec_tree(root / ".corvane/base"), kR2) << holder_runs;
    EXPECT_EQ(run({"status"}, root).run.out, "base r2\nno changes\n") << holder_runs;
    if (holder_runs) {
      // The live holder's contents are untouched, so the later pull neither used nor removed them.
      EXPECT_EQ(read(left / "files/nd/x.toml"), "x = 3\n");
    }
  }
}

// What a killed command left in a directory (temporaries of a process that
// is gone) goes with the next write there, whatever command makes it.
TEST(WorkingCopyUpdates, TheTemporariesOfAKilledCommandGoWithTheNextWriteInTheirDirectory) {
  TempDir dir;
  make_working_copy(dir.path(), 1, kR1, kR1);
  const fs::path layers = dir.path() / "layers";
  // Counts the entries in `layers` whose names carry the temporary prefix.
  auto temporaries = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(layers)) n += entry.path().filename().string().starts_with(".corvctl-");
    return n;
  };
  // The child is a separate process, so once it has exited, its temporaries belong to a process
  // that is gone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 3; ++i)
      if (!core::write_temp_file(layers, "half a layer", core::FileAttributes{}, core::Flush::now)) ::_exit(1);
    ::_exit(0);  // killed before its renames
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit status 0 means all three writes succeeded before the child left.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(temporaries(), 3);
  // r2 changes a.toml and c.toml, so the rebase writes into `layers`, and that write is what
  // clears the three temporaries.
  auto rebased = run({"rebase"}, dir.path(), serving(2, 2, kR2));
  EXPECT_EQ(rebased.run.exit_code, 0) << rebased.run.err;
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(*read_spec_tree(dir.path()), kR2);
}

// A comment the canonical form drops is no change for status, but a pull
// would lose it: the pull refuses the file as local work.
TEST(WorkingCopyUpdates, APullRefusesAnEditThatOnlyTheCanonicalFormHides) {
  const std::string commented =
      "apiVersion = \"v1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"web\"\nowner = \"ops\"\n\n[spec]\n"
      "precedence = 10\nagentKind = \"vector\"\nselector = {}\n\n[spec.instances.\"sources.logs\".options]\n"
      "type = \"file\"\ninclude = [\n  \"/var/log/web.log\", # keep me\n]\n";
  // Calls the real check directly to get the canonical text of a file that holds a comment.
  auto checked = spec_file_check().checked("layers/web.toml", commented);
  ASSERT_TRUE(checked.canonical) << checked.diagnostics;
  ASSERT_EQ(checked.canonical->find("keep me"), std::string::npos) << "the canonical form keeps the comment";
  TempDir dir;
  // The base holds the canonical text and the working file the commented original, so the two
  // differ only by what the canonical form drops.
  const SpecTree base{{"layers/web.toml", *checked.canonical}};
  make_working_copy(dir.path(), 1, base, {{"layers/web.toml", commented}});
  // Status compares through the canonical form, so it finds no change.
  EXPECT_EQ(run({"status"}, dir.path()).run.out, "base r1\nno changes\n");
  // The incoming text differs from the base, so the pull would have to replace the working file,
  // and with it the comment.
  auto pull = run({"spec", "pull"}, dir.path(), serving(2, 2, {{"layers/web.toml", *checked.canonical + "\n"}}));
  EXPECT_EQ(pull.run.exit_code, 1);
  EXPECT_EQ(pull.run.err, "error: the working copy has 1 changed file(s); submit them, or use `corvctl rebase`\n");
  EXPECT_TRUE(pull.transport->requests.empty());
  // The refused pull left the commented file exactly as it was.
  EXPECT_EQ(read(dir.path() / "layers/web.toml"), commented);
}

// ---- status and diff -------------------------------------------------------------

const SpecTree kBase{{"gone.toml", "g\n"}, {"layers/a.toml", "a\nb\nc\n"}, {"layers/b.toml", "x = 1\n"}};
// Against kBase, gone.toml is deleted, a.toml has its middle line changed, b.toml is unchanged and
// new.toml is added.
const SpecTree kWorking{{"layers/a.toml", "a\nB\nc\n"}, {"layers/b.toml", "x = 1\n"}, {"new.toml", "n\n"}};

TEST(Status, TextAndJson) {
  TempDir dir;
  make_working_copy(dir.path(), 12, kBase, kWorking, R"(, "change_set": {"id": "c", "number": 7, "state": "open"})");
  // Run from `layers`, status still lists every file of the copy, with paths relative to the root.
  // The recorded state "open" is shown as the state at the last submit.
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
  // A copy whose working files equal its base reports "no changes" under the base line.
  EXPECT_EQ(run({"status"}, clean.path()).run.out, "base r2\nno changes\n");
  TempDir none;
  // A directory with no working copy above it is an error with exit code 1.
  auto outside = run({"status"}, none.path());
  EXPECT_EQ(outside.run.err, "error: not in a working copy (run `corvctl spec pull` first)\n");
  EXPECT_EQ(outside.run.exit_code, 1);
}

TEST(Status, SuffixAndCanonicalFormComeFromTheSpecCheck) {
  TempDir dir;
  make_working_copy(dir.path(), 1, {{"a.toml", "a = 1\n"}}, {{"a.toml", "a=1\n"}, {"bad.toml", "= ="}});
  // "a=1" canonicalizes to the base's exact text, so a.toml counts as unchanged. Every other text
  // has no canonical form; "= =" reports two findings.
  SpecFileCheck check{[](std::string_view, std::string_view text) -> SpecFileCheck::Checked {
    if (text == "a=1\n") return {std::string("a = 1\n"), 0};
    return {std::nullopt, text == "= =" ? 2u : 0u};
  }};
  cv::commands::testing::CapturedContext captured;
  captured.ctx.cwd = dir.path();
  ASSERT_TRUE(run_status_command(captured.ctx, check));
  EXPECT_EQ(captured.text(), "base r1\nA bad.toml  (2 syntax error(s))\n");
}

TEST(Status, AChangedFileIsCheckedOnce) {
  TempDir dir;
  make_working_copy(dir.path(), 1, {{"m.toml", "m = 1\n"}, {"f.toml", "f = 1\n"}},
                    {{"m.toml", "= ="}, {"f.toml", "f=1\n"}, {"n.toml", "= = ="}});
  std::map<std::string, int> checked_calls;
  // m.toml's text has no canonical form and counts 2. f.toml canonicalizes to its base and so is
  // unchanged. n.toml, which is added, counts 3.
  SpecFileCheck check{[&](std::string_view path, std::string_view text) -> SpecFileCheck::Checked {
    ++checked_calls[std::string(path)];
    if (text == "f=1\n") return {std::string("f = 1\n"), 0};
    return {std::nullopt, text == "= =" ? 2u : 3u};
  }};
  cv::commands::testing::CapturedContext captured;
  captured.ctx.cwd = dir.path();
  ASSERT_TRUE(run_status_command(captured.ctx, check));
  // m.toml: compared and counted by one check; n.toml (added) was never
  // compared, so it is checked for its count alone.
  EXPECT_EQ(captured.text(), "base r1\nM m.toml  (2 syntax error(s))\nA n.toml  (3 syntax error(s))\n");
  // Each file is checked exactly once; the check that compared m.toml also supplied its count.
  EXPECT_EQ(checked_calls, (std::map<std::string, int>{{"f.toml", 1}, {"m.toml", 1}, {"n.toml", 1}}));
}

TEST(Status, AFileWhoseCanonicalTextWouldBeHugeIsAFinding) {
  // 998 KB naming one long option key over 4,900 sub-tables: its canonical
  // text, a header per sub-table, would take 4.4 GB.
  std::string text =
      "apiVersion = \"v1\"\nkind = \"Layer\"\n[metadata]\nname = \"big\"\nowner = \"ops\"\n[spec]\n"
      "precedence = 1\nagentKind = \"telegraf\"\nselector = {}\n[spec.instances.\"inputs.cpu\".options.\"" +
      std::string(940'000, 'k') + "\"]\n";
  // Each of the 4,900 lines opens a sub-table beneath the table named by the long key.
  for (int i = 0; i < 4'900; ++i) text += fmt::format("s{}.a = {{}}\n", i);
  TempDir dir;
  make_working_copy(dir.path(), 2, {}, {{"layers/big.toml", text}});
  auto status = run({"status"}, dir.path());
  EXPECT_EQ(status.run.exit_code, 0) << status.run.err;
  // Status exits 0 and reports the file as added with a single finding.
  EXPECT_EQ(status.run.out, "base r2\nA layers/big.toml  (1 syntax error(s))\n");
}

TEST(Diff, UnifiedStatJsonAndFilters) {
  TempDir dir;
  make_working_copy(dir.path(), 12, kBase, kWorking);
  auto unified = run({"diff"}, dir.path());
  // One block per file in path order. A deleted file's hunk is "@@ -1 +0,0 @@" and an added file's
  // is "@@ -0,0 +1 @@".
  EXPECT_EQ(unified.run.out,
            "--- a/gone.toml\n+++ b/gone.toml\n@@ -1 +0,0 @@\n-g\n"
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"
            "--- a/new.toml\n+++ b/new.toml\n@@ -0,0 +1 @@\n+n\n");
  // "." from `layers` filters to that directory, so only layers/a.toml is shown.
  auto filtered = run({"diff", "."}, dir.path() / "layers");
  EXPECT_EQ(filtered.run.out, "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  auto stat = run({"diff", "--stat"}, dir.path());
  // The paths are padded to the longest, "layers/a.toml" (13 columns). "gone.toml" (9 columns)
  // gets 4 pad spaces plus the separator space, so every "|" lines up.
  EXPECT_EQ(stat.run.out,
            " gone.toml     | +0 -1 (deleted)\n layers/a.toml | +1 -1\n new.toml      | +1 -0 (added)\n"
            " 3 file(s) changed\n");
  // With JSON and `--stat`, each file still carries its unified text, and "from" gives the base
  // revision.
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
  // A filter outside the root is refused with exit 1 and printed as typed.
  auto outside = run({"diff", "../elsewhere"}, dir.path());
  EXPECT_EQ(outside.run.err, fmt::format("error: ../elsewhere is outside the working copy {}\n", dir.path().string()));
  EXPECT_EQ(outside.run.exit_code, 1);
}

// Mends: a path that names nothing of the working copy (a typing error)
// printed nothing with exit code 0. A file or directory there, or one that
// was deleted from it, is a filter as before.
TEST(Diff, APathThatDoesNotExistIsAnError) {
  TempDir dir;
  make_working_copy(dir.path(), 12, kBase, kWorking);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"diff", "nosuch.toml"}, 2, "", "error: nosuch.toml does not exist in the working copy\n"},
      {{"diff", "layers/a.toml", "layers/nosuch"}, 2, "", "error: layers/nosuch does not exist in the working copy\n"},
      {{"diff", "--stat", "gone.tom"}, 2, "", "error: gone.tom does not exist in the working copy\n"},
      {{"diff", "gone.toml"}, 0, "--- a/gone.toml\n+++ b/gone.toml\n@@ -1 +0,0 @@\n-g\n", ""},
      {{"diff", "layers/b.toml"}, 0, "", ""},  // there, unchanged
      {{"diff", "--stat", "layers"}, 0, " layers/a.toml | +1 -1\n 1 file(s) changed\n", ""},
  };
  // A path naming nothing in either tree exits 2. gone.toml is still a valid filter because the
  // base holds it, but the prefix "gone.tom" matches nothing. An unchanged file prints nothing and
  // exits 0.
  for (const auto& c : cases) {
    auto r = run(c.args, dir.path());
    EXPECT_EQ(r.run.exit_code, c.exit_code) << c.args.back();
    EXPECT_EQ(r.run.out, c.out) << c.args.back();
    EXPECT_EQ(r.run.err, c.err) << c.args.back();
  }
}

// A pipe (or any entry that is no regular file) at a spec path is never
// opened: reading it would wait for a writer for good, holding the lock.
TEST(Status, AnEntryThatIsNoRegularFileIsNeverOpened) {
  TempDir dir;
  // The base has a.toml and q.toml. FIFOs are then placed at p.toml, which no base holds, and at
  // q.toml, which replaces the base's file.
  make_working_copy(dir.path(), 2, {{"layers/a.toml", "a\n"}, {"layers/q.toml", "q\n"}},
                    {{"layers/a.toml", "a\n"}});
  for (const char* fifo : {"layers/p.toml", "layers/q.toml"}) ASSERT_EQ(::mkfifo((dir.path() / fifo).c_str(), 0644), 0);
  // Should a command open a pipe, this writer answers it (so the test fails
  // instead of hanging) and the pipe reads as holding a text.
  auto writers = [&] {
    std::vector<std::thread> out;
    for (const char* fifo : {"layers/p.toml", "layers/q.toml"})
      out.emplace_back([path = dir.path() / fifo] {
        int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        (void)::write(fd, "opened\n", 7);
        ::close(fd);
      });
    return out;
  };
  // Opened for reading and writing, a pipe never blocks its opener and lets
  // a waiting writer go on.
  auto release = [&](std::vector<std::thread>& threads) {
    std::vector<int> fds;
    // These read-write opens let any writer still waiting finish its open and write, so the
    // threads can be joined.
    for (const char* fifo : {"layers/p.toml", "layers/q.toml"}) fds.push_back(::open((dir.path() / fifo).c_str(), O_RDWR));
    for (auto& t : threads) t.join();
    for (int fd : fds) ::close(fd);
  };
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"status"}, "base r2\nD layers/q.toml\n"},
      {{"diff"}, "--- a/layers/q.toml\n+++ b/layers/q.toml\n@@ -1 +0,0 @@\n-q\n"},
  };
  for (const auto& c : cases) {
    auto threads = writers();
    auto r = run(c.args, dir.path());
    // Released after the command has finished, so any open by the command would have been answered
    // by a writer and shown in its output.
    release(threads);
    EXPECT_EQ(r.run.exit_code, 0) << c.args[0] << ": " << r.run.err;
    EXPECT_EQ(r.run.out, c.out) << c.args[0];
  }
}

// File names come from the server's archive: a bidi override, a zero-width
// space or a filler in one is a valid spec path and is kept, but every line
// that shows it (pull's notices, status, diff, restore) shows it by the one
// rule, so that no file poses as another. JSON keeps the names as they are.
TEST(Status, FileNamesFromTheArchiveShowByTheOneRule) {
  const std::string rlo = "layers/a\u202e\"gnp.toml", zwsp = "layers/b\u200b.toml", filler = "layers/c\u3164.toml";
  const std::string rlo_shown = "layers/a\\u{202e}\\\"gnp.toml", zwsp_shown = "layers/b\\u{200b}.toml";
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  auto first =
      run({"spec", "pull", "wc"}, dir.path(), serving(3, 3, {{rlo, "x = 1\n"}, {zwsp, "y = 1\n"}, {filler, "z\n"}}));
  ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
  EXPECT_EQ(first.run.out, fmt::format("r3: 3 files in {}\n", root.string()));
  EXPECT_EQ(read(root / filler), "z\n");

  // An edit made while the next pull downloads is merged, and named.
  auto second = run({"spec", "pull", "wc"}, dir.path(),
                    serving(4, 4, {{rlo, "x = 2\n"}, {zwsp, "y = 1\n"}, {filler, "z\n"}},
                            [&] { append(root / rlo, "# \u202emine\n"); }));
  EXPECT_EQ(second.run.err, "merged " + rlo_shown +
                                " with the changes saved to it while the update ran: it holds conflict markers\n"
                                "error: 1 file(s) changed while the pull ran and could not be merged cleanly (named "
                                "above); `corvctl status` shows them\n");
  // Removing one file makes status and diff show a deleted name alongside the modified one.
  fs::remove(root / zwsp);

  EXPECT_EQ(run({"status"}, root).run.out,
            "base r4\nM " + rlo_shown + "  (1 syntax error(s))\nD " + zwsp_shown + "\n");
  EXPECT_EQ(run({"diff"}, root).run.out,
            "--- a/" + rlo_shown + "\n+++ b/" + rlo_shown +
                "\n@@ -1 +1,6 @@\n+<<<<<<< working copy\n+x = 1\n+# \\u{202e}mine\n+=======\n x = 2\n+>>>>>>> r4\n"
            "--- a/" + zwsp_shown + "\n+++ b/" + zwsp_shown + "\n@@ -1 +0,0 @@\n-y = 1\n");
  EXPECT_EQ(run({"diff", "--stat"}, root).run.out,
            " " + rlo_shown + " | +5 -0\n " + zwsp_shown + std::string(rlo_shown.size() - zwsp_shown.size(), ' ') +
                " | +0 -1 (deleted)\n 2 file(s) changed\n");
  // JSON holds the names as they are, their invisible characters as JSON
  // escapes.
  const std::string json = run({"--output", "json", "status"}, root).run.out;
  // JSON keeps the raw name, with only JSON's own escapes for the invisible character and the
  // quote.
  EXPECT_NE(json.find("\"path\": \"layers/a\\u202e\\\"gnp.toml\""), std::string::npos) << json;

  auto t = std::make_shared<FakeTransport>();
  // The request names the file by its raw bytes, percent-encoded, while the printed line below
  // uses the shown form.
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/4/files?path=layers%2Fa%E2%80%AE%22gnp.toml", 200, "x = 2\n");
  auto restored = run({"restore", "--revision", "4", rlo}, root, t);
  EXPECT_EQ(restored.run.out, "restored " + rlo_shown + " from r4\n") << restored.run.err;
}

TEST(Diff, RepeatedReplacementsAcrossFilesOnly) {
  // a.toml and b.toml each replace one line with B, with trailing blanks that the expected listing
  // leaves out. c.toml replaces A twice, but within one file only, so its pair is not listed.
  // d.toml is added.
  SpecTree base{{"a.toml", "x\nA \n"}, {"b.toml", "A\ny\n"}, {"c.toml", "A\nz\nA\n"}};
  TreeChanges selected{{"a.toml", "x\nB\n"}, {"b.toml", "B\t\ny\n"}, {"c.toml", "Q\nz\nQ\n"}, {"d.toml", "1\n2\n3\n"}};
  EXPECT_EQ(print_overlay_diff(base, selected),
            " a.toml | +1 -1\n b.toml | +1 -1\n c.toml | +2 -2\n d.toml | +3 -0 (added)\n 4 file(s) changed\n"
            "repeated replacements:\n 2 files:\n   -A\n   +B\n");
  // Two empty trees give only the count line, showing zero files.
  EXPECT_EQ(print_overlay_diff({}, {}), " 0 file(s) changed\n");
  // The files' lines show by the one rule.
  EXPECT_EQ(print_overlay_diff({{"a.toml", "\x1b[2J\n"}, {"b.toml", "\x1b[2J\n"}},
                               {{"a.toml", "k\n"}, {"b.toml", "k\n"}}),
            " a.toml | +1 -1\n b.toml | +1 -1\n 2 file(s) changed\nrepeated replacements:\n 2 files:\n"
            "   -\\u{1b}[2J\n   +k\n");
}

// A tab in a file's line is the file's own layout: the diff shows it as a
// tab, as `diff -u` does (every other control still escaped); the
// summary's "|" stands in one column whatever the paths, a wide character
// counted as two columns.
TEST(Diff, TabsStayTabsAndTheStatColumnAligns) {
  TempDir dir;
  // The working line adds a control byte after the value; the diff escapes it while keeping the
  // tabs as they are.
  make_working_copy(dir.path(), 3, {{"layers/a.toml", "k =\t1\n-m2\t\n"}},
                    {{"layers/a.toml", "k =\t2\x1b[2J\n-m2\t\n"}});
  auto unified = run({"diff"}, dir.path());
  EXPECT_EQ(unified.run.out,
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,2 +1,2 @@\n-k =\t1\n+k =\t2\\u{1b}[2J\n -m2\t\n");

  SpecTree base{{"layers/a.toml", "a\tb\n"}, {"x.toml", "a\tb\n"}};
  // The new file's name starts with three wide characters, each counted as two columns, so the
  // name is 6 + 5 = 11 columns. Against the 13 of "layers/a.toml" it gets 2 pad spaces plus the
  // separator, the three spaces before its "|".
  TreeChanges selected{{"layers/a.toml", "c\n"}, {"x.toml", "c\n"}, {"\u6771\u4eac\u90fd.toml", "1\n"}};
  EXPECT_EQ(print_overlay_diff(base, selected),
            " layers/a.toml | +1 -1\n"
            " x.toml        | +1 -1\n"
            " \u6771\u4eac\u90fd.toml   | +1 -0 (added)\n"
            " 3 file(s) changed\n"
            "repeated replacements:\n 2 files:\n   -a\tb\n   +c\n");
}

// ---- log ---------------------------------------------------------------------------

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  // Counts occurrences of `word`, overlapping ones included, since each search restarts one byte
  // after the last match.
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(Log, PathIsRelativeToTheRootInsideAndAsTypedOutside) {
  TempDir dir;
  make_working_copy(dir.path() / "wc", 1, {}, {});
  fs::create_directories(dir.path() / "wc/layers");
  const char* answer = R"({"items":[{"revision":3,"created_at":null,"created_by":"ann","change_set":null,"change":"modified","message":"m"}]})";
  auto t = std::make_shared<FakeTransport>();
  // Three queued replies answer the next three requests in order, one for each log run below.
  t->reply(200, answer).reply(200, answer).reply(200, answer);
  // From wc/layers, "a.toml" becomes layers/a.toml relative to the root, and the default limit of
  // 20 is sent. A per-file log has two column headers containing CHANGE.
  auto inside = run({"log", "a.toml"}, dir.path() / "wc/layers", t);
  EXPECT_EQ(inside.run.exit_code, 0) << inside.run.err;
  EXPECT_EQ(count_of(inside.run.out, "CHANGE"), 2u);  // CHANGE SET and CHANGE
  // From outside the copy the path is sent as typed; `--limit 5` replaces the default.
  run({"log", "layers/x.toml", "--limit", "5"}, dir.path(), t);
  // Without a path, the whole log asks the revision list rather than a file's history, and its
  // table has one CHANGE column.
  auto whole = run({"log"}, dir.path() / "wc", t);
  EXPECT_EQ(count_of(whole.run.out, "CHANGE"), 1u);
  EXPECT_EQ(t->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/history?path=layers%2Fa.toml&limit=20",
                                                          "GET /api/v1/spec/history?path=layers%2Fx.toml&limit=5",
                                                          "GET /api/v1/spec/revisions?limit=20"}));

  // The whole log never waits for a working copy another command holds.
  auto held = lock_working_copy(dir.path() / "wc", LockMode::exclusive, {});
  ASSERT_TRUE(held);
  // One more reply is queued for the log run under the lock.
  t->reply(200, answer);
  auto busy = run({"log"}, dir.path() / "wc", t);
  EXPECT_EQ(busy.run.exit_code, 0) << busy.run.err;
  EXPECT_EQ(busy.run.err, "");
}

// ---- restore -----------------------------------------------------------------------

TEST(Restore, WritesRemovesAndRefuses) {
  TempDir dir;
  // The base is r5 with a.toml. Working has a.toml edited and l/x/b.toml added, which r3 does not
  // hold.
  make_working_copy(dir.path(), 5, {{"a.toml", "a\n"}}, {{"a.toml", "edited\n"}, {"l/x/b.toml", "b\n"}});
  auto t = std::make_shared<FakeTransport>();
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=a.toml", 200, "old a\n");
  // A 404 for the file together with the revision lookup succeeding means the file was absent at
  // r3, so it is removed.
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=l%2Fx%2Fb.toml", 404, "{}");
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3", 200, R"({"revision":3})");
  auto r = run({"restore", "--revision", "3", "a.toml", "l/x/b.toml"}, dir.path(), t);
  EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.run.out, "restored a.toml from r3\nremoved (absent at) l/x/b.toml from r3\n");
  // The file request asks for TOML content.
  EXPECT_EQ(FakeTransport::header(t->requests[0], "accept"), std::optional<std::string>("application/toml"));
  EXPECT_EQ(read(dir.path() / "a.toml"), "old a\n");
  // Removing l/x/b.toml left l/x and l empty, and both went with it.
  EXPECT_FALSE(fs::exists(dir.path() / "l"));
  // The snapshot is untouched: restore changes only working files and keeps the base.
  EXPECT_EQ(read(dir.path() / ".corvane/base/a.toml"), "a\n");

  auto json = run({"--output", "json", "restore", "--revision", "3", "a.toml"}, dir.path(), t);
  EXPECT_EQ(json.run.out, "{\n  \"items\": [\n    {\n      \"deleted\": false,\n      \"path\": \"a.toml\",\n"
                          "      \"revision\": 3\n    }\n  ]\n}\n");

  auto missing = std::make_shared<FakeTransport>();
  // Both the file and the revision lookup get 404, which is reported as a missing revision.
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

// Each line is printed, through the buffered standard output, as soon as
// its file is written: a restore interrupted later has named what it did.
TEST(Restore, EachLineAsSoonAsItsFileIsWritten) {
  TempDir dir;
  make_working_copy(dir.path(), 5, {{"a.toml", "a\n"}, {"b.toml", "b\n"}}, {{"a.toml", "A\n"}, {"b.toml", "B\n"}});
  const fs::path out = dir.path() / "stdout";
  // A real file behind a buffered writer, so reading it shows only what was actually flushed.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  cv::commands::testing::CapturedContext captured;
  captured.ctx.cwd = dir.path();
  captured.ctx.stdout_writer = std::make_unique<core::FdWriter>(fd, /*buffered=*/true);
  auto t = std::make_shared<FakeTransport>();
  std::string printed_before_b;
  t->handle([&](const ApiRequest& r) -> std::optional<FakeTransport::Answer> {
    // When b.toml is requested, the handler captures what is on disk so far, then answers b
    // itself.
    if (r.path.ends_with("path=b.toml")) {
      printed_before_b = read(out);
      return ApiResponse{200, {}, "b3\n"};
    }
    return std::nullopt;
  });
  t->route(ApiMethod::GET, "/api/v1/spec/revisions/3/files?path=a.toml", 200, "a3\n");
  captured.ctx.transport = t;
  auto restored = run_restore_command(RestoreArgs{3, {"a.toml", "b.toml"}}, captured.ctx);
  ASSERT_TRUE(restored) << restored.error().full();
  // a.toml's line was flushed before b.toml's download began.
  EXPECT_EQ(printed_before_b, "restored a.toml from r3\n");
  EXPECT_EQ(read(out), "restored a.toml from r3\nrestored b.toml from r3\n");
  // The writer is dropped before the descriptor it writes to is closed.
  captured.ctx.stdout_writer.reset();
  ::close(fd);
}

// Restore downloads holding no lock, so that `status` goes on meanwhile,
// and replaces only what it saw: a file saved while its content downloads
// is kept and named, and so is a directory at a path it restores (never
// removed with what it holds); the others are restored.
TEST(Restore, DownloadsHoldingNoLockAndKeepsAFileSavedMeanwhile) {
  TempDir dir;
  make_working_copy(dir.path(), 5, {{"a.toml", "a\n"}, {"b.toml", "b\n"}}, {{"a.toml", "A\n"}, {"b.toml", "B\n"}});
  // c.toml is a directory holding a user file, at a path the restore would write.
  put(dir.path() / "c.toml/mine.txt", "mine");
  auto t = std::make_shared<FakeTransport>();
  std::vector<std::string> blocked;
  t->handle([&](const ApiRequest& r) -> std::optional<FakeTransport::Answer> {
    // Each request tries a shared lock with a no-op sleep; a failure records the request's path.
    auto reader = lock_working_copy(dir.path(), LockMode::shared,
                                    LockWait{.sleep = [](std::chrono::milliseconds) {}, .limit = {}});
    if (!reader) blocked.push_back(r.path);
    // a.toml is saved during its own download, after the restore saw its earlier contents.
    if (r.path.ends_with("path=a.toml")) put(dir.path() / "a.toml", "saved meanwhile\n");
    return std::nullopt;
  });
  for (const char* name : {"a", "b", "c"})
    t->route(ApiMethod::GET, fmt::format("/api/v1/spec/revisions/3/files?path={}.toml", name), 200,
             fmt::format("{}3\n", name));
  auto r = run({"restore", "--revision", "3", "a.toml", "b.toml", "c.toml"}, dir.path(), t);
  // No request failed to get the shared lock, so the restore held no lock while downloading.
  EXPECT_EQ(blocked, std::vector<std::string>());
  EXPECT_EQ(r.run.exit_code, 1);
  EXPECT_EQ(r.run.out, "restored b.toml from r3\n");
  EXPECT_EQ(r.run.err,
            "kept a.toml as it is: it changed while the update ran, so the update left it\n"
            "kept c.toml as it is: it changed while the update ran, so the update left it\n"
            "error: 2 file(s) changed while the restore ran and were kept as they are; `corvctl status` shows them\n");
  EXPECT_EQ(read(dir.path() / "a.toml"), "saved meanwhile\n");
  EXPECT_EQ(read(dir.path() / "b.toml"), "b3\n");
  EXPECT_EQ(read(dir.path() / "c.toml/mine.txt"), "mine");
  // base.json keeps the one-line form `make_working_copy` wrote, so restore never rewrote it.
  EXPECT_EQ(read(dir.path() / ".corvane/base.json"), "{\"revision\": 5}\n");
  EXPECT_EQ(read(dir.path() / ".corvane/base/a.toml"), "a\n");
}

// ---- rebase ------------------------------------------------------------------------

TEST(Rebase, PlanTable) {
  // The working side's edit against a deletion in r9; the working "w" had no final newline, yet
  // the block holds "w\n".
  const std::string kConflictW = "<<<<<<< working copy\nw\n=======\n# (deleted)\n>>>>>>> r9\n";
  // A local deletion against r9's new text; r9's "n" had no final newline, and the block adds one.
  const std::string kConflictN = "<<<<<<< working copy\n# (deleted)\n=======\nn\n>>>>>>> r9\n";
  // The name prefixes give which trees hold the file: b for base, w for working, n for incoming.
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
  // Files not listed stay as they are. bwn-same and bn-keep did not change upstream, and bwn-local
  // keeps its local edit. b-only is gone from both sides. wn-same was added identically, and
  // w-only is a local addition.
  want.changed = {{"bn-edit.toml", kConflictN},
                  {"bw-clean.toml", std::nullopt},
                  {"bw-edit.toml", kConflictW},
                  {"bwn-both.toml", "a\nB\nc\nD\n"},
                  {"bwn-fmt.toml", "<<<<<<< working copy\na=1 # note\n=======\na = 2\n>>>>>>> r9\n"},
                  {"bwn-up.toml", "n\n"},
                  {"n-only.toml", "n\n"},
                  {"wn-diff.toml", "<<<<<<< working copy\nw\n=======\nn\n>>>>>>> r9\n"}};
  // Conflicts are listed in path order.
  want.conflicts = {"bn-edit.toml", "bw-edit.toml", "bwn-fmt.toml", "wn-diff.toml"};
  EXPECT_EQ(rebase_working_copy(base, working, incoming, 9), want);
}

TEST(Rebase, ConflictsWrittenBaseMovedExitThree) {
  TempDir dir;
  // r4 with a recorded change set; a.toml has a local edit to its second line and k.toml is clean.
  make_working_copy(dir.path(), 4, {{"a.toml", "a\nb\n"}, {"k.toml", "k\n"}}, {{"a.toml", "a\nmine\n"}, {"k.toml", "k\n"}},
                    R"(, "change_set": {"id": "c1", "number": 2})");
  auto t = serving(6, 6, {{"a.toml", "a\ntheirs\n"}, {"k.toml", "K\n"}});
  // A closed change set is dropped, so the rewritten base.json below has no change_set.
  t->route(ApiMethod::GET, "/api/v1/change-sets/c1", 200, R"({"state":"closed"})");
  auto r = run({"rebase"}, dir.path(), t);
  EXPECT_EQ(r.run.exit_code, 3) << r.run.err;
  EXPECT_EQ(r.run.out, "rebased:       r4 \u2192 r6\nfiles updated: 2\nconflict: a.toml\n");
  // The requests run in this order: latest revision, then the change set, then the archive.
  EXPECT_EQ(t->request_lines(), (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/change-sets/c1",
                                                          "GET /api/v1/spec/revisions/6/archive"}));
  // The markers cover only the differing line, and the shared first line stays outside the block.
  EXPECT_EQ(read(dir.path() / "a.toml"), "a\n<<<<<<< working copy\nmine\n=======\ntheirs\n>>>>>>> r6\n");
  EXPECT_EQ(read(dir.path() / "k.toml"), "K\n");
  // The snapshot takes r6's text, not the merged one, so the conflict shows as a local change.
  EXPECT_EQ(read(dir.path() / ".corvane/base/a.toml"), "a\ntheirs\n");
  EXPECT_EQ(read(dir.path() / ".corvane/base.json"), "{\n  \"revision\": 6\n}\n");

  // Latest equals the base, so nothing changes. The JSON has empty lists and, unlike a real
  // rebase, no "from".
  auto again = run({"--output", "json", "rebase"}, dir.path(), serving(6, 6, {}));
  EXPECT_EQ(again.run.exit_code, 0);
  EXPECT_EQ(again.run.out, "{\n  \"changed\": [],\n  \"conflicts\": [],\n  \"revision\": 6\n}\n");
}

TEST(Rebase, ARecordedChangeSetGoesOnlyWhenTheServerFinishedIt) {
  struct Case {
    std::uint16_t status;
    const char* body;
    bool kept;
  };
  // Unlike pull, rebase keeps the change set on a 404 as well as on open; merged and closed drop
  // it.
  const Case cases[] = {{404, "{}", true}, {200, R"({"state":"open"})", true}, {200, R"({"state":"merged"})", false},
                        {200, R"({"state":"closed"})", false}};
  for (const auto& c : cases) {
    // Latest 4 equals the base, yet base.json is still rewritten in the indented form.
    for (int latest : {4, 5}) {  // already there, and moving on
      TempDir dir;
      make_working_copy(dir.path(), 4, {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}},
                        R"(, "change_set": {"id": "c1", "number": 2})");
      auto t = serving(latest, latest, {{"a.toml", "A\n"}});
      t->route(ApiMethod::GET, "/api/v1/change-sets/c1", c.status, c.body);
      auto r = run({"rebase"}, dir.path(), t);
      EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
      const std::string revision = fmt::format("{{\n  \"revision\": {}", latest);
      EXPECT_EQ(read(dir.path() / ".corvane/base.json"),
                revision + (c.kept ? ",\n  \"change_set\": {\n    \"id\": \"c1\",\n    \"number\": 2\n  }\n}\n" : "\n}\n"))
          << c.status << " " << c.body << " r" << latest;
    }
  }
}

TEST(Rebase, StatusDuringRebasesSeesTheOldOrTheNewWorkingCopy) {
  // Ten files carry the revision's value, and even revisions add one more file, so each rebase
  // both rewrites files and adds or removes one.
  auto tree_of = [](int revision) {
    SpecTree tree;
    for (int i = 0; i < 10; ++i) tree.emplace(fmt::format("layers/f{}.toml", i), fmt::format("v = {}\n", revision));
    if (revision % 2 == 0) tree.emplace("layers/new.toml", "n = 1\n");
    return tree;
  };
  TempDir dir;
  make_working_copy(dir.path(), 1, tree_of(1), tree_of(1));
  std::atomic<bool> done = false;
  // Seven rebases in sequence, r2 to r8, while the main thread keeps running status.
  std::thread rebaser([&] {
    for (int revision = 2; revision <= 8; ++revision) {
      auto r = run({"rebase"}, dir.path(), serving(revision, revision, tree_of(revision)));
      EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    }
    done = true;
  });
  int looks = 0;
  // The loop runs at least once even if the rebaser finishes first.
  while (!done || looks == 0) {
    auto status = run({"status"}, dir.path());
    ++looks;
    EXPECT_EQ(status.run.exit_code, 0) << status.run.err;
    // Each status must see a whole revision with no changes; a half-applied rebase would list
    // modified, added or deleted files.
    EXPECT_TRUE(status.run.out.starts_with("base r") && status.run.out.ends_with("\nno changes\n")) << status.run.out;
  }
  rebaser.join();
  // After all rebases the copy is clean at r8.
  EXPECT_EQ(run({"status"}, dir.path()).run.out, "base r8\nno changes\n");
}

}  // namespace workcopy_cmd_test
}  // namespace cv::commands
