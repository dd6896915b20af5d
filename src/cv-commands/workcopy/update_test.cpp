#include "cv-commands/workcopy/update.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cv-core/file_write.hpp"
#include "cv-core/text.hpp"
#include "support/temp_dir.hpp"
#include "support/working_copy.hpp"

namespace cv::commands {
namespace workcopy_update_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

using cv::testing::put;

std::string read(const fs::path& p) { return cv::testing::read_whole_file(p); }

// The real operations without waiting for the disk: what they leave is the
// same, and a test runs hundreds of updates.
class Unflushed : public FileOps {
 public:
  core::Status replace_flushed(const Below& at, std::string_view bytes) override {
    const auto [dir, name] = core::split_last(at.rel);
    core::DirBelow parent = CV_TRY(FileOps::open_dir(Below{at.dir, std::string(dir)}, false));
    if (parent.way != core::Way::open) return core::failf("writing {}: no directory", at.path().string());
    core::HeldTemp temp = CV_TRY(core::write_temp_file(parent.dir, bytes, core::FileAttributes{}, core::Flush::later));
    CV_TRY(FileOps::rename(Below{parent.dir, temp.path().filename().string()}, Below{parent.dir, std::string(name)},
                           core::RenameMode::replace));
    return {};
  }
  core::Status sync(const core::Dir&) override { return {}; }
};

// What happens at the k-th file operation: the process dies there (that
// call and every later one fail: nothing it does afterwards reaches the
// disk), only that call fails (with an error that names its path, as the
// real operations do), or nothing but the stop's action.
enum class Strike : std::uint8_t { kill, fail, none };

// File operations that go wrong at the k-th call, reads too, as `strike`
// says. `at_stop` runs right before the k-th call: the user saving an edit
// (or swapping a directory for a link) at that moment; `at_commit` right
// after the update's record is written.
class Faulty final : public Unflushed {
 public:
  Faulty(int k, Strike strike, std::function<void()> at_stop = {}, std::function<void()> at_commit = {})
      : left_(k), strike_(strike), at_stop_(std::move(at_stop)), at_commit_(std::move(at_commit)) {}
  core::Result<core::DirBelow> open_dir(const Below& at, bool create) override {
    return run(at, [&] { return Unflushed::open_dir(at, create); });
  }
  core::Status replace_flushed(const Below& at, std::string_view b) override {
    CV_TRY(run(at, [&] { return Unflushed::replace_flushed(at, b); }));
    if (at.path().filename() == "update.json" && at_commit_) std::exchange(at_commit_, nullptr)();
    return {};
  }
  core::Status write_new_unflushed(const Below& at, std::string_view b,
                                   const std::optional<core::FileAttributes>& a) override {
    return run(at, [&] { return Unflushed::write_new_unflushed(at, b, a); });
  }
  core::Result<core::HeldTemp> write_temp(const core::Dir& dir, std::string_view b, const core::FileAttributes& a,
                                          core::Flush flush) override {
    return run(Below{dir, ""}, [&] { return Unflushed::write_temp(dir, b, a, flush); });
  }
  core::Status remove(const Below& at) override { return run(at, [&] { return Unflushed::remove(at); }); }
  core::Status remove_all(const Below& at) override { return run(at, [&] { return Unflushed::remove_all(at); }); }
  core::Result<core::RenameResult> rename(const Below& a, const Below& b, core::RenameMode mode) override {
    return run(b, [&] { return Unflushed::rename(a, b, mode); });
  }
  bool remove_empty_directory(const Below& at) override {
    return static_cast<bool>(run(at, [&]() -> core::Status {
      if (Unflushed::remove_empty_directory(at)) return {};
      return core::fail("not removed");
    }));
  }
  core::Status sync(const core::Dir& dir) override { return run(Below{dir, ""}, [&] { return Unflushed::sync(dir); }); }
  core::Result<Look> look(const Below& at, Reading reading) override {
    return run(at, [&] { return Unflushed::look(at, reading); });
  }

  void file_placed(const fs::path& p) override {
    if (on_placed) on_placed(p);
  }
  // From the next call on, every call fails: the process died here.
  void die() {
    strike_ = Strike::kill;
    left_ = -1;
  }

  bool struck() const { return left_ < 0; }
  std::function<void(const fs::path&)> on_placed;

 private:
  template <class F>
  auto run(const Below& at, F op) -> decltype(op()) {
    const bool strike = strike_ != Strike::none && (left_ == 0 || (strike_ == Strike::kill && left_ < 0));
    if (left_ == 0 && at_stop_) at_stop_();
    --left_;
    if (strike) return core::failf("{}: injected failure", at.path().string());
    return op();
  }
  int left_;
  Strike strike_;
  std::function<void()> at_stop_, at_commit_;
};

core::Result<WorkingCopyLock> lock(const fs::path& root) { return lock_working_copy(root, LockMode::exclusive, {}); }

// What a user sees of a working copy: base.json, snapshot, working tree,
// and the other files of the directory.
struct State {
  std::optional<std::string> base_json;
  SpecTree snapshot, working;
  std::vector<std::string> others;
  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  *os << "base.json " << (s.base_json ? *s.base_json : "(none)") << "snapshot";
  for (const auto& [path, text] : s.snapshot) *os << " " << path << "=" << ::testing::PrintToString(text);
  *os << "; working";
  for (const auto& [path, text] : s.working) *os << " " << path << "=" << ::testing::PrintToString(text);
  *os << "; others";
  for (const auto& path : s.others) *os << " " << path;
}

State state_of(const fs::path& root) {
  State s;
  if (fs::exists(root / ".corvane/base.json")) s.base_json = read(root / ".corvane/base.json");
  s.snapshot = *read_spec_tree(root / ".corvane/base");
  s.working = *read_spec_tree(root);
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      auto rel = e.path().lexically_relative(root).string();
      if (!rel.starts_with(".corvane") && !rel.ends_with(".toml") && e.is_regular_file()) s.others.push_back(rel);
    }
  std::sort(s.others.begin(), s.others.end());
  return s;
}

// An update as a command decides it: the working files it writes (a text)
// or removes (nothing), each decided on what `old_working` holds there.
struct Scenario {
  const char* name;
  SpecTree old_snapshot, old_working;  // no old working copy when both are empty
  std::map<std::string, std::optional<std::string>> writes;
  SpecTree snapshot;
  BaseInfo base;
  OnFailure on_failure;
  const char* edited;  // the file a user edits at a stop of the update
};

TreeUpdate update_of(const Scenario& s) {
  TreeUpdate update{{}, s.snapshot, s.base, s.on_failure};
  for (const auto& [path, text] : s.writes) {
    auto old = s.old_working.find(path);
    update.files.emplace(path, FileWrite{text ? std::optional<std::string_view>(*text) : std::nullopt,
                                         old == s.old_working.end() ? FileBasis() : basis_of(old->second)});
  }
  return update;
}

void prepare(const fs::path& root, const Scenario& s) {
  if (s.old_snapshot.empty() && s.old_working.empty()) return;
  Unflushed ops;
  {
    auto held = lock(root);
    ASSERT_TRUE(held);
    ASSERT_TRUE(cv::testing::write_working_copy(*held, BaseInfo{1, ChangeSetRef{"cs", 4, "open"}}, s.old_snapshot, {}, ops));
  }
  for (const auto& [path, text] : s.old_snapshot) {
    if (!s.old_working.contains(path)) {
      ASSERT_TRUE(fs::remove(root / path));
    }
  }
  for (const auto& [path, text] : s.old_working) put(root / path, text);
  put(root / "README", "kept");
}

State new_state_of(const State& old_state, const Scenario& scenario) {
  State s = old_state;
  s.base_json = base_info_text(scenario.base);
  s.snapshot = scenario.snapshot;
  for (const auto& [path, text] : scenario.writes) {
    if (text) {
      s.working[path] = *text;
    } else {
      s.working.erase(path);
    }
  }
  return s;
}

const Scenario kScenarios[] = {
    {"first pull into a new directory", {}, {},
     {{"a.toml", "a\n"}, {"l/b.toml", "b\n"}},
     {{"a.toml", "a\n"}, {"l/b.toml", "b\n"}},
     BaseInfo{5, std::nullopt},
     OnFailure::restore_old_files,
     "l/b.toml"},
    {"pull of the same revision", {{"a.toml", "a\n"}}, {{"a.toml", "a = 1\n"}},
     {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}}, BaseInfo{1, ChangeSetRef{"cs", 4, "open"}}, OnFailure::restore_old_files,
     "a.toml"},
    {"pull of another revision",
     {{"a.toml", "a\n"}, {"x/y/gone.toml", "g\n"}, {"z/k.toml", "k\n"}},
     {{"a.toml", "a\n"}, {"x/y/gone.toml", "g\n"}, {"z/k.toml", "k\n"}},
     {{"a.toml", "A\n"}, {"x/y/gone.toml", std::nullopt}, {"n.toml", "n\n"}, {"nd/e/m.toml", "m\n"}, {"z/k.toml", "K\n"},
      {"z/new.toml", "new\n"}},
     {{"a.toml", "A\n"}, {"n.toml", "n\n"}, {"nd/e/m.toml", "m\n"}, {"z/k.toml", "K\n"}, {"z/new.toml", "new\n"}},
     BaseInfo{2, std::nullopt},
     OnFailure::restore_old_files,
     "x/y/gone.toml"},
    {"pull that empties a directory and adds one beside it", {{"l/r0/a.toml", "a\n"}}, {{"l/r0/a.toml", "a\n"}},
     {{"l/r0/a.toml", std::nullopt}, {"l/r1/b.toml", "b\n"}}, {{"l/r1/b.toml", "b\n"}}, BaseInfo{2, std::nullopt},
     OnFailure::restore_old_files, "l/r0/a.toml"},
    {"rebase with a conflict and a deletion",
     {{"a.toml", "a\n"}, {"d.toml", "d\n"}, {"k.toml", "k\n"}},
     {{"a.toml", "mine\n"}, {"d.toml", "d\n"}, {"k.toml", "k\n"}, {"local.toml", "l\n"}},
     {{"a.toml", "<<<<<<< working copy\nmine\n=======\ntheirs\n>>>>>>> r3\n"}, {"d.toml", std::nullopt}},
     {{"a.toml", "theirs\n"}, {"k.toml", "k\n"}},
     BaseInfo{3, ChangeSetRef{"cs", 4, "open"}},
     OnFailure::keep_written_files,
     "a.toml"},
};

void expect_settled(const fs::path& root, const std::string& where) {
  EXPECT_FALSE(fs::exists(root / ".corvane/update.json")) << where;
  EXPECT_FALSE(fs::exists(root / ".corvane/update")) << where;
}

// At every stop the user saves an edit to one file the update writes, and
// then the command dies: once settled, the working copy is the old one or
// the new one, and the edit is there, whenever it was made.
TEST(UpdateKill, EveryStopLeavesTheOldOrTheNewStateOnceSettledAndTheEditThere) {
  for (const auto& s : kScenarios) {
    const TreeUpdate update = update_of(s);
    for (int k = 0;; ++k) {
      const std::string where = fmt::format("{}, killed at operation {}", s.name, k);
      TempDir dir;
      fs::path root = dir.path() / "wc";
      prepare(root, s);
      fs::create_directories(root);
      State old_state = state_of(root);
      std::optional<std::string> edit;  // the edited file's text, once edited
      auto save_edit = [&] {
        const fs::path file = root / s.edited;
        std::string text = fs::exists(file) ? read(file) : "";
        put(file, text + "# saved at the stop\n");
        edit = read(file);
      };
      bool finished = false;
      {
        auto held = lock(root);
        ASSERT_TRUE(held);
        Faulty ops(k, Strike::kill, save_edit);
        auto result = update_working_copy(*held, update, {}, ops);
        finished = !ops.struck();
        if (finished) {
          ASSERT_TRUE(result) << where << ": " << result.error().full();
          EXPECT_TRUE(result->empty()) << where;
        }
      }
      // The next command settles the working copy first.
      std::vector<std::string> notices;
      {
        auto held = lock(root);
        ASSERT_TRUE(held);
        Unflushed ops;
        auto settled =
            finish_interrupted_update(*held, [&](std::string_view line) { notices.emplace_back(line); }, ops);
        ASSERT_TRUE(settled) << where << ": " << settled.error().full();
      }
      for (const auto& line : notices)
        EXPECT_TRUE((!line.starts_with("kept") && !line.starts_with("merged")) ||
                    line.starts_with(fmt::format("kept {} as it is", s.edited)) ||
                    line.starts_with(fmt::format("merged {} with", s.edited)))
            << where << ": " << line;
      State after = state_of(root);
      State new_state = new_state_of(old_state, s);
      if (finished) {
        EXPECT_EQ(after, new_state) << s.name;
        EXPECT_FALSE(fs::exists(root / "x")) << "emptied directories are pruned";
        expect_settled(root, where);
        break;
      }
      ASSERT_TRUE(edit) << where;
      // The edit is there as it was saved, or, on the new base, merged with
      // the update's text as a rebase merges.
      State merged_state = new_state;
      const auto text_of = [](const SpecTree& tree, const char* path) {
        auto it = tree.find(path);
        return it == tree.end() ? nullptr : &it->second;
      };
      FileRebase merged = rebase_file(text_of(old_state.snapshot, s.edited), &*edit,
                                      text_of(new_state.snapshot, s.edited), fmt::format("r{}", s.base.revision));
      merged_state.working[s.edited] = merged.change && merged.text ? *merged.text : *edit;
      if (merged.change && !merged.text) merged_state.working.erase(s.edited);
      for (State* state : {&old_state, &new_state}) state->working[s.edited] = *edit;
      EXPECT_TRUE(after == old_state || after == new_state || after == merged_state) << where;
      expect_settled(root, where);
    }
  }
}

TEST(UpdateError, EveryFailureSettlesBeforeItReturns) {
  for (const auto& s : kScenarios) {
    for (int k = 0;; ++k) {
      const std::string where = fmt::format("{}, failing operation {}", s.name, k);
      TempDir dir;
      fs::path root = dir.path() / "wc";
      prepare(root, s);
      fs::create_directories(root);
      State old_state = state_of(root);
      State new_state = new_state_of(old_state, s);
      auto held = lock(root);
      ASSERT_TRUE(held);
      Faulty ops(k, Strike::fail);
      auto result = update_working_copy(*held, update_of(s), {}, ops);
      if (!ops.struck()) {
        ASSERT_TRUE(result) << where;
        break;
      }
      expect_settled(root, where);
      State after = state_of(root);
      if (result || after == new_state) {
        // A failed removal of an emptied directory is no error; a failure
        // in the last clean-up leaves the update done.
        EXPECT_EQ(after, new_state) << where;
        continue;
      }
      EXPECT_NE(result.error().full().find(root.string()), std::string::npos) << where << ": " << result.error().full();
      if (s.on_failure == OnFailure::restore_old_files) {
        EXPECT_EQ(after, old_state) << where;
        continue;
      }
      // A rebase keeps the working files written so far, on the old base.
      EXPECT_EQ(after.base_json, old_state.base_json) << where;
      EXPECT_EQ(after.snapshot, old_state.snapshot) << where;
      EXPECT_EQ(after.others, old_state.others) << where;
      for (const auto& [path, text] : s.writes) {
        auto was = old_state.working.find(path);
        auto now = after.working.find(path);
        auto same = [](auto it, auto end, const std::optional<std::string_view>& want) {
          return want ? it != end && it->second == *want : it == end;
        };
        EXPECT_TRUE(same(now, after.working.end(),
                         was == old_state.working.end() ? std::nullopt
                                                        : std::optional<std::string_view>(was->second)) ||
                    same(now, after.working.end(), text ? std::optional<std::string_view>(*text) : std::nullopt))
            << where << ": " << path;
      }
    }
  }
}

// The scenario's update in a new working copy at root, killed at operation
// k; whether the kill came before the update was done.
bool killed_at(const fs::path& root, const Scenario& s, int k) {
  prepare(root, s);
  auto held = lock(root);
  Faulty ops(k, Strike::kill);
  (void)update_working_copy(*held, update_of(s), {}, ops);
  return ops.struck();
}

// The stop right after the record commits, before any working file moves.
int stop_after_commit(const Scenario& s) {
  for (int k = 0;; ++k) {
    TempDir dir;
    fs::path root = dir.path() / "wc";
    const bool struck = killed_at(root, s, k);
    if (has_interrupted_update(root)) return k;
    if (!struck) return -1;
  }
}

// What the notice says of a file found changed (nothing for one left as
// it was), `when` that was.
std::vector<std::string> notice_of(const char* path, const char* fate, std::string_view when) {
  if (!fate) return {};
  if (std::string_view(fate) == "kept")
    return {fmt::format("kept {} as it is: it changed {}, so the update left it", path, when)};
  if (std::string_view(fate) == "blocked")
    return {fmt::format("left {} out: a file or a link stands where its directory must be", path)};
  return {fmt::format("merged {} with the changes saved to it {}{}", path, when,
                      std::string_view(fate) == "conflict" ? ": it holds conflict markers" : "")};
}

FileFate fate_named(const char* fate) {
  const std::string_view name = fate ? fate : "left";
  if (name == "blocked") return FileFate::blocked;
  return name == "kept" ? FileFate::kept : name == "merged" ? FileFate::merged
                                     : name == "conflict" ? FileFate::conflict
                                                          : FileFate::left;
}

std::string conflict_block(std::string_view ours, std::string_view theirs) {
  return fmt::format("<<<<<<< working copy\n{}=======\n{}>>>>>>> r2\n", ours, theirs);
}

// Killed after the record committed, the user changes a file before the
// next command: that one finishes the update, merging the file as a rebase
// would (the base moves), and says so.
TEST(UpdateKill, ReplayMergesFilesChangedAfterTheKill) {
  const Scenario& s = kScenarios[2];  // pull of another revision
  const int k = stop_after_commit(s);
  ASSERT_GE(k, 0);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    const char* path;                 // the file found changed
    std::optional<std::string> text;  // what it then holds
    const char* fate;                 // "merged", "conflict", "kept", or nothing (left as it is)
  };
  const Case cases[] = {
      {"an edit of a file the update writes", [](const fs::path& r) { put(r / "a.toml", "my edit\n"); }, "a.toml",
       conflict_block("my edit\n", "A\n"), "conflict"},
      {"the update's own text, saved by the user", [](const fs::path& r) { put(r / "a.toml", "A\n"); }, "a.toml",
       "A\n", nullptr},
      {"a file the update removes, edited", [](const fs::path& r) { put(r / "x/y/gone.toml", "still mine\n"); },
       "x/y/gone.toml", conflict_block("still mine\n", "# (deleted)\n"), "conflict"},
      {"a file the update adds, made by the user", [](const fs::path& r) { put(r / "n.toml", "my own n\n"); },
       "n.toml", conflict_block("my own n\n", "n\n"), "conflict"},
      {"a file the update writes, deleted by the user", [](const fs::path& r) { fs::remove(r / "a.toml"); },
       "a.toml", conflict_block("# (deleted)\n", "A\n"), "conflict"},
      {"a file the update adds in a new directory, made by the user",
       [](const fs::path& r) { put(r / "nd/e/m.toml", "my own m\n"); }, "nd/e/m.toml",
       conflict_block("my own m\n", "m\n"), "conflict"},
      {"a directory the update writes in, removed by the user", [](const fs::path& r) { fs::remove_all(r / "z"); },
       "z/k.toml", conflict_block("# (deleted)\n", "K\n"), "conflict"},
      {"a directory where the update writes a file",
       [](const fs::path& r) {
         fs::remove(r / "a.toml");
         fs::create_directories(r / "a.toml/inside");
       },
       "a.toml", std::nullopt, "kept"},
      {"another file of the user's in that new directory",
       [](const fs::path& r) { put(r / "nd/e/own.toml", "own\n"); }, nullptr, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path root = dir.path() / "wc";
    prepare(root, s);
    State old_state = state_of(root);
    {
      auto held = lock(root);
      Faulty ops(k, Strike::kill);
      ASSERT_FALSE(update_working_copy(*held, update_of(s), {}, ops));
    }
    ASSERT_TRUE(has_interrupted_update(root)) << c.name;
    c.change(root);
    State edited = state_of(root);
    std::vector<std::string> notices;
    auto held = open_working_copy(root / "x", LockMode::shared, LockWait{.notice = [&](std::string_view line) {
                                    notices.emplace_back(line);
                                  }});
    ASSERT_TRUE(held && *held) << c.name;
    EXPECT_EQ((*held)->lock.mode(), LockMode::shared);
    EXPECT_EQ((*held)->wc.base.revision, 2) << "base.json is read after the update is finished";
    std::vector<std::string> want_notices =
        c.path ? notice_of(c.path, c.fate, "after an interrupted update was recorded") : std::vector<std::string>();
    want_notices.push_back(fmt::format("finished an interrupted update of {}", root.string()));
    EXPECT_EQ(notices, want_notices) << c.name;
    // The user's other files stay; everything else is the update's.
    State want = new_state_of(old_state, s);
    for (const auto& [path, text] : edited.working)
      if (!s.writes.contains(path)) want.working[path] = text;
    if (c.path) {
      if (c.text)
        want.working[c.path] = *c.text;
      else
        want.working.erase(c.path);
    }
    EXPECT_EQ(state_of(root), want) << c.name;
    expect_settled(root, c.name);
  }
}

// The real operations (unflushed) with the working copy changed right after
// the update's record commits: after the command decided, before it writes.
// `exchange_refused`: a file system that refuses RENAME_EXCHANGE and
// RENAME_NOREPLACE (EINVAL), where the check is a look before the rename.
class ChangedAtCommit final : public Unflushed {
 public:
  ChangedAtCommit(std::function<void()> change, bool exchange_refused)
      : change_(std::move(change)), exchange_refused_(exchange_refused) {}
  core::Status replace_flushed(const Below& at, std::string_view bytes) override {
    CV_TRY(Unflushed::replace_flushed(at, bytes));
    if (at.path().filename() == "update.json" && change_) std::exchange(change_, nullptr)();
    return {};
  }
  core::Result<core::RenameResult> rename(const Below& a, const Below& b, core::RenameMode mode) override {
    if (exchange_refused_ && mode != core::RenameMode::replace) return core::RenameResult::unsupported;
    return Unflushed::rename(a, b, mode);
  }

 private:
  std::function<void()> change_;
  bool exchange_refused_;
};

// Scenario 2 with a file of three lines, so that an edit and the update's
// change to another line merge cleanly.
Scenario with_lines(Scenario s) {
  s.old_snapshot["a.toml"] = s.old_working["a.toml"] = "a\nb\nc\n";
  s.writes["a.toml"] = s.snapshot["a.toml"] = "A\nb\nc\n";
  return s;
}

// The update was decided on the scenario's old working files; the user
// changed one since. The update merges it with its own text as a rebase
// would (the base moves): a clean merge, or one with conflict markers, is
// written; a file that cannot be merged is kept as it is. Each is named and
// given back; every other file is the update's, whatever the file system
// does with the exchange.
TEST(UpdateBasis, AFileFoundChangedIsMergedOrKeptAndNamed) {
  const Scenario s = with_lines(kScenarios[2]);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    const char* path;
    std::optional<std::string> text;
    const char* fate;
  };
  const Case cases[] = {
      {"a file it writes, edited apart from its change",
       [](const fs::path& r) { put(r / "a.toml", "a\nb\nc\n# mine\n"); }, "a.toml", "A\nb\nc\n# mine\n", "merged"},
      {"a file it writes, edited on the line it changes", [](const fs::path& r) { put(r / "a.toml", "a = 1\nb\nc\n"); },
       "a.toml", conflict_block("a = 1\n", "A\n") + "b\nc\n", "conflict"},
      {"a file it writes, deleted", [](const fs::path& r) { fs::remove(r / "a.toml"); }, "a.toml",
       conflict_block("# (deleted)\n", "A\nb\nc\n"), "conflict"},
      {"a file it writes, already holding the new text", [](const fs::path& r) { put(r / "a.toml", "A\nb\nc\n"); },
       "a.toml", "A\nb\nc\n", nullptr},
      {"a file it removes, edited", [](const fs::path& r) { put(r / "x/y/gone.toml", "g\n# mine\n"); },
       "x/y/gone.toml", conflict_block("g\n# mine\n", "# (deleted)\n"), "conflict"},
      {"a file it adds, made by the user", [](const fs::path& r) { put(r / "n.toml", "n = 'mine'\n"); }, "n.toml",
       conflict_block("n = 'mine'\n", "n\n"), "conflict"},
      {"a file it adds, made by the user with its text", [](const fs::path& r) { put(r / "n.toml", "n\n"); },
       "n.toml", "n\n", nullptr},
      {"a file it writes, now a link",
       [](const fs::path& r) {
         fs::remove(r / "z/k.toml");
         fs::create_symlink("../README", r / "z/k.toml");
       },
       "z/k.toml", std::nullopt, "kept"},
      {"a directory where it writes a file",
       [](const fs::path& r) {
         fs::remove(r / "z/k.toml");
         fs::create_directories(r / "z/k.toml/mine");
       },
       "z/k.toml", std::nullopt, "kept"},
      {"a directory where it adds a file", [](const fs::path& r) { fs::create_directories(r / "n.toml"); }, "n.toml",
       std::nullopt, "kept"},
      {"a file where it makes a directory", [](const fs::path& r) { put(r / "nd", "mine"); }, "nd/e/m.toml",
       std::nullopt, "blocked"},
      {"files of the user's where it makes a directory", [](const fs::path& r) { put(r / "nd/e/own.toml", "own\n"); },
       nullptr, std::nullopt, nullptr},
  };
  for (bool exchange_refused : {false, true}) {
    for (const auto& c : cases) {
      const std::string where = fmt::format("{}{}", c.name, exchange_refused ? " (no exchange)" : "");
      TempDir dir;
      fs::path root = dir.path() / "wc";
      prepare(root, s);
      State want = new_state_of(state_of(root), s);
      std::vector<std::string> notices;
      FileFates fates;
      {
        auto held = lock(root);
        ASSERT_TRUE(held);
        ChangedAtCommit ops([&] { c.change(root); }, exchange_refused);
        auto applied = update_working_copy(
            *held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
        ASSERT_TRUE(applied) << where << ": " << applied.error().full();
        fates = *applied;
      }
      const State edited = state_of(root);
      for (const auto& [path, text] : edited.working)
        if (!s.writes.contains(path)) want.working[path] = text;
      want.others = edited.others;  // the user's own (a file named nd)
      FileFates want_fates;
      if (c.path) {
        if (c.text)
          want.working[c.path] = *c.text;
        else
          want.working.erase(c.path);
        want_fates[c.path] = fate_named(c.fate);
      }
      EXPECT_EQ(fates, want_fates) << where;
      EXPECT_EQ(notices, c.path ? notice_of(c.path, c.fate, "while the update ran") : std::vector<std::string>())
          << where;
      EXPECT_EQ(edited, want) << where;
      if (std::string_view(c.name).ends_with("link")) {
        EXPECT_TRUE(fs::is_symlink(root / "z/k.toml"));
      }
      expect_settled(root, where);
    }
  }
}

// A directory on the way made a link once the update decided: nothing is
// written, moved or removed through it, outside the working copy; the
// files it would write there are kept (named), the rest is the update's.
TEST(UpdateBasis, ALinkOnTheWayIsNeverFollowed) {
  const Scenario& s = kScenarios[2];
  TempDir dir, outside;
  const fs::path root = dir.path() / "wc";
  prepare(root, s);
  auto to_link = [&](const char* name) {
    fs::rename(root / name, outside.path() / name);
    fs::create_directory_symlink(outside.path() / name, root / name);
  };
  auto held = lock(root);
  ASSERT_TRUE(held);
  ChangedAtCommit ops([&] {
    to_link("z");  // holds k.toml, which the update writes, and gets new.toml
    to_link("x");  // holds y/gone.toml, which the update removes
  }, /*exchange_refused=*/false);
  std::vector<std::string> notices;
  auto fates = update_working_copy(*held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
  ASSERT_TRUE(fates) << fates.error().full();
  EXPECT_EQ(*fates, (FileFates{{"z/k.toml", FileFate::blocked}, {"z/new.toml", FileFate::blocked}}));
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_EQ(read(outside.path() / "z/k.toml"), "k\n");
  EXPECT_FALSE(fs::exists(outside.path() / "z/new.toml"));
  EXPECT_EQ(read(outside.path() / "x/y/gone.toml"), "g\n");
  EXPECT_EQ(read(root / "a.toml"), "A\n");
  EXPECT_EQ(read(root / "nd/e/m.toml"), "m\n");
  expect_settled(root, "links");
}

// Where in the checked replacement of one working file the user saves.
enum class Step : std::uint8_t {
  before,   // right before the exchange (the move aside, the no-replace rename)
  placed,   // right after it, before the update looks at what it displaced
  checked,  // once the update has looked (at its next file operation)
};

// The real operations (unflushed), with `save` run at `step` of `file`.
class SavedAt final : public Unflushed {
 public:
  SavedAt(fs::path file, Step step, std::function<void()> save)
      : file_(std::move(file)), step_(step), save_(std::move(save)) {}
  core::Result<core::DirBelow> open_dir(const Below& at, bool create) override {
    return next([&] { return Unflushed::open_dir(at, create); });
  }
  core::Status write_new_unflushed(const Below& at, std::string_view b,
                                   const std::optional<core::FileAttributes>& a) override {
    return next([&] { return Unflushed::write_new_unflushed(at, b, a); });
  }
  core::Status replace_flushed(const Below& at, std::string_view b) override {
    return next([&] { return Unflushed::replace_flushed(at, b); });
  }
  core::Status remove(const Below& at) override { return next([&] { return Unflushed::remove(at); }); }
  core::Status remove_all(const Below& at) override { return next([&] { return Unflushed::remove_all(at); }); }
  core::Result<core::RenameResult> rename(const Below& a, const Below& b, core::RenameMode mode) override {
    if (step_ == Step::before && mode != core::RenameMode::replace && (a.path() == file_ || b.path() == file_)) save();
    return next([&] { return Unflushed::rename(a, b, mode); });
  }
  void file_placed(const fs::path& p) override {
    if (p != file_) return;
    if (step_ == Step::placed) save();
    if (step_ == Step::checked) armed_ = true;
  }

 private:
  void save() {
    if (save_) std::exchange(save_, nullptr)();
  }
  // The next operation that changes the disk (not a look).
  template <class F>
  auto next(F op) -> decltype(op()) {
    if (std::exchange(armed_, false)) save();
    return op();
  }
  fs::path file_;
  Step step_;
  std::function<void()> save_;
  bool armed_ = false;
};

// How the user saves: through a descriptor opened before the update began
// (an editor that keeps the file open), in place by name, by writing a
// new file and renaming it over, by deleting, or by making a directory.
enum class Save : std::uint8_t { held, in_place, renamed, deleted, directory };

// An edit saved at each step of the replacement of a file the update
// writes (a.toml), one it removes (x/y/gone.toml) and one it adds
// (n.toml), in each way a program saves. Before the step the edit is
// found and merged (or kept); after it, it lands on the update's file (or
// makes one where the update removed it) and is the user's later save; a
// write into the file the update displaced is caught at the end. Never is
// the edit lost.
TEST(UpdateRace, AnEditSavedAtAnyStepOfTheReplacementIsNeverLost) {
  const Scenario s = with_lines(kScenarios[2]);
  const std::string a_saved = "a\nb\nc\n# mine\n", a_merged = "A\nb\nc\n# mine\n";
  const std::string gone_saved = "g\n# mine\n", gone_conflict = conflict_block(gone_saved, "# (deleted)\n");
  const std::string n_saved = "# mine\n", n_conflict = conflict_block(n_saved, "n\n");
  struct Case {
    const char* path;
    Step step;
    Save save;
    std::optional<std::string> text;  // what the file then holds
    const char* fate;                 // what the update says of it
  };
  const Case cases[] = {
      {"a.toml", Step::before, Save::held, a_merged, "merged"},
      {"a.toml", Step::before, Save::in_place, a_merged, "merged"},
      {"a.toml", Step::before, Save::renamed, a_merged, "merged"},
      {"a.toml", Step::before, Save::deleted, conflict_block("# (deleted)\n", "A\nb\nc\n"), "conflict"},
      {"a.toml", Step::placed, Save::held, a_merged, "merged"},
      {"a.toml", Step::placed, Save::in_place, a_saved, nullptr},
      {"a.toml", Step::placed, Save::renamed, a_saved, nullptr},
      {"a.toml", Step::placed, Save::deleted, std::nullopt, nullptr},
      {"a.toml", Step::checked, Save::held, a_merged, "merged"},
      {"a.toml", Step::checked, Save::in_place, a_saved, nullptr},
      {"a.toml", Step::checked, Save::renamed, a_saved, nullptr},
      {"a.toml", Step::checked, Save::deleted, std::nullopt, nullptr},
      {"x/y/gone.toml", Step::before, Save::held, gone_conflict, "conflict"},
      {"x/y/gone.toml", Step::before, Save::in_place, gone_conflict, "conflict"},
      {"x/y/gone.toml", Step::before, Save::renamed, gone_conflict, "conflict"},
      {"x/y/gone.toml", Step::before, Save::deleted, std::nullopt, nullptr},
      {"x/y/gone.toml", Step::placed, Save::held, gone_conflict, "conflict"},
      {"x/y/gone.toml", Step::placed, Save::in_place, gone_saved, nullptr},
      {"x/y/gone.toml", Step::placed, Save::renamed, gone_saved, nullptr},
      {"x/y/gone.toml", Step::checked, Save::held, gone_conflict, "conflict"},
      {"x/y/gone.toml", Step::checked, Save::renamed, gone_saved, nullptr},
      {"n.toml", Step::before, Save::in_place, n_conflict, "conflict"},
      {"n.toml", Step::before, Save::renamed, n_conflict, "conflict"},
      {"n.toml", Step::before, Save::directory, std::nullopt, "kept"},
      {"n.toml", Step::placed, Save::in_place, n_saved, nullptr},
      {"n.toml", Step::placed, Save::renamed, n_saved, nullptr},
  };
  for (const auto& c : cases) {
    const std::string where = fmt::format("{} at step {}, save {}", c.path, static_cast<int>(c.step),
                                          static_cast<int>(c.save));
    TempDir dir;
    const fs::path root = dir.path() / "wc";
    prepare(root, s);
    State want = new_state_of(state_of(root), s);
    const fs::path file = root / c.path;
    auto it = s.old_working.find(c.path);
    const std::string saved = (it == s.old_working.end() ? "" : it->second) + "# mine\n";
    int held_fd = c.save == Save::held ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ASSERT_TRUE(c.save != Save::held || held_fd >= 0) << where;
    auto save = [&] {
      switch (c.save) {
        case Save::held:
          ASSERT_EQ(::ftruncate(held_fd, 0), 0);
          ASSERT_EQ(::pwrite(held_fd, saved.data(), saved.size(), 0), static_cast<ssize_t>(saved.size()));
          break;
        case Save::in_place: {
          std::ofstream out(file, std::ios::binary | std::ios::trunc);
          out << saved;
          break;
        }
        case Save::renamed:
          put(file.parent_path() / ".edit.swp", saved);
          fs::rename(file.parent_path() / ".edit.swp", file);
          break;
        case Save::deleted:
          fs::remove(file);
          break;
        case Save::directory:
          fs::create_directories(file);
          break;
      }
    };
    std::vector<std::string> notices;
    FileFates fates;
    {
      auto held = lock(root);
      ASSERT_TRUE(held);
      SavedAt ops(file, c.step, save);
      auto applied =
          update_working_copy(*held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
      ASSERT_TRUE(applied) << where << ": " << applied.error().full();
      fates = *applied;
    }
    if (held_fd >= 0) ::close(held_fd);
    if (c.text)
      want.working[c.path] = *c.text;
    else
      want.working.erase(c.path);
    FileFates want_fates;
    if (c.fate) want_fates[c.path] = fate_named(c.fate);
    EXPECT_EQ(fates, want_fates) << where;
    EXPECT_EQ(notices, notice_of(c.path, c.fate, "while the update ran")) << where;
    EXPECT_EQ(state_of(root), want) << where;
    expect_settled(root, where);
  }
}

// Killed after files were moved in, the user puts one back as it was and
// removes a directory the update added: the replay keeps both as the user
// left them instead of failing on staged files that are gone.
TEST(UpdateKill, ReplayKeepsFilesPutBackAfterTheyWereMovedIn) {
  const Scenario& s = kScenarios[2];  // pull of another revision
  for (int k = stop_after_commit(s);; ++k) {
    ASSERT_GE(k, 0);
    TempDir dir;
    fs::path root = dir.path() / "wc";
    ASSERT_TRUE(killed_at(root, s, k)) << "no kill point after both moves";
    if (state_of(root).working["a.toml"] != "A\n" || !fs::exists(root / "nd/e/m.toml")) continue;
    ASSERT_TRUE(has_interrupted_update(root));
    put(root / "a.toml", "a\n");
    fs::remove_all(root / "nd");
    std::vector<std::string> notices;
    auto held = open_working_copy(root, LockMode::shared,
                                  LockWait{.notice = [&](std::string_view line) { notices.emplace_back(line); }});
    ASSERT_TRUE(held && *held) << (held ? "" : held.error().full());
    const State after = state_of(root);
    EXPECT_EQ(after.working.at("a.toml"), "a\n");
    EXPECT_FALSE(after.working.contains("nd/e/m.toml"));
    EXPECT_EQ(after.working.at("z/new.toml"), "new\n");
    for (const char* path : {"a.toml", "nd/e/m.toml"})
      EXPECT_NE(std::find_if(notices.begin(), notices.end(),
                             [&](const std::string& n) { return n.starts_with(fmt::format("kept {} as it is", path)); }),
                notices.end())
          << path;
    expect_settled(root, "put back");
    break;
  }
}

// A file or a link where the update needs a directory, there before the
// command or made while it ran: the files below it are kept (named) like
// files found changed, the rest of the update goes in, and nothing is
// written through the link.
TEST(UpdateBasis, AFileOrALinkWhereADirectoryMustBeIsKeptAndTheRestGoesIn) {
  const Scenario& s = kScenarios[2];
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& outside)> block;
    bool at_commit;  // made once the update decided, else before the command
  };
  const Case cases[] = {
      {"a file, before", [](const fs::path& r, const fs::path&) { put(r / "n", "a blocker"); }, false},
      {"a link, before", [](const fs::path& r, const fs::path& o) { fs::create_directory_symlink(o, r / "n"); },
       false},
      {"a file, while it ran", [](const fs::path& r, const fs::path&) { put(r / "n", "a blocker"); }, true},
      {"a link, while it ran", [](const fs::path& r, const fs::path& o) { fs::create_directory_symlink(o, r / "n"); },
       true},
  };
  for (const auto& c : cases) {
    TempDir dir, outside;
    fs::path root = dir.path() / "wc";
    prepare(root, s);
    TreeUpdate update = update_of(s);
    update.files.emplace("n/deep/c.toml", FileWrite{"c\n", FileBasis()});
    update.snapshot.emplace("n/deep/c.toml", "c\n");
    if (!c.at_commit) c.block(root, outside.path());
    std::vector<std::string> notices;
    FileFates fates;
    {
      auto held = lock(root);
      ChangedAtCommit ops([&] { if (c.at_commit) c.block(root, outside.path()); }, /*exchange_refused=*/false);
      auto result = update_working_copy(*held, update, [&](std::string_view line) { notices.emplace_back(line); }, ops);
      ASSERT_TRUE(result) << c.name << ": " << result.error().full();
      fates = *result;
    }
    EXPECT_EQ(fates, (FileFates{{"n/deep/c.toml", FileFate::blocked}})) << c.name;
    EXPECT_EQ(notices, notice_of("n/deep/c.toml", "blocked", "while the update ran")) << c.name;
    const State after = state_of(root);
    EXPECT_EQ(after.snapshot, update.snapshot) << c.name;
    EXPECT_EQ(read(root / "a.toml"), "A\n") << c.name;
    EXPECT_EQ(read(root / "nd/e/m.toml"), "m\n") << c.name;
    EXPECT_FALSE(after.working.contains("n/deep/c.toml")) << c.name;
    EXPECT_TRUE(fs::is_empty(outside.path())) << c.name;
    expect_settled(root, c.name);
  }
}

TEST(UpdateKill, AReplacedFileKeepsItsModeANewOneFollowsTheUmask) {
  TempDir dir;
  fs::path root = dir.path() / "wc";
  prepare(root, kScenarios[2]);
  fs::permissions(root / "a.toml", fs::perms(0600));
  const mode_t umask_was = ::umask(027);
  {
    auto held = lock(root);
    ASSERT_TRUE(held);
    ASSERT_TRUE(update_working_copy(*held, update_of(kScenarios[2])));
  }
  ::umask(umask_was);
  EXPECT_EQ(read(root / "a.toml"), "A\n");
  EXPECT_EQ(fs::status(root / "a.toml").permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(fs::status(root / "n.toml").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(fs::status(root / "nd/e/m.toml").permissions() & fs::perms::all, fs::perms(0640));
}

TEST(UpdateError, AnUpdateNeedsTheExclusiveLockAndNoPendingRecord) {
  TempDir dir;
  fs::path root = dir.path() / "wc";
  prepare(root, kScenarios[1]);
  auto shared = lock_working_copy(root, LockMode::shared, {});
  ASSERT_TRUE(shared);
  auto refused = update_working_copy(*shared, update_of(kScenarios[1]));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full(), fmt::format("the working copy {} is changed only under its exclusive lock", root.string()));
}

// A record is replayed only when it has the shape record_text gives it;
// anything else is refused and left where it is.
TEST(UpdateRecord, OnlyItsOwnShapeIsReplayed) {
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  const fs::path record = root / ".corvane/update.json";
  put(root / ".corvane/base.json", "{\n  \"revision\": 1\n}\n");
  const std::string refused[] = {
      R"([])",
      R"({"files":[]})",
      R"({"base":1,"files":[]})",
      R"({"base":"b"})",
      R"({"base":"b","files":{}})",
      R"({"base":"b","files":[["layers/a.toml",null]]})",
      R"({"base":"b","files":[["layers/a.toml",null,null,null]]})",
      R"({"base":"b","files":[{"path":"layers/a.toml","found":null,"written":null}]})",
      R"({"base":"b","files":[["layers/a.toml",5,null]]})",
      R"({"base":"b","files":[[1,null,null]]})",
      R"({"base":"b","files":[["../a.toml",null,null]]})",
  };
  for (const std::string& text : refused) {
    put(record, text);
    auto held = lock(root);
    ASSERT_TRUE(held);
    auto finished = finish_interrupted_update(*held, {});
    ASSERT_FALSE(finished) << text;
    EXPECT_EQ(finished.error().full(), "reading " + record.string() + ": not an update record of this corvctl") << text;
    EXPECT_EQ(read(record), text);
  }

  // Members it does not know are passed over. The file below was never
  // moved in and is not there: it is named, and base.json is written.
  put(record, R"({"base":"{\"revision\":2}","x":[1],"files":[["layers/a.toml",null,"ab"]]})");
  auto held = lock(root);
  ASSERT_TRUE(held);
  std::vector<std::string> notices;
  ASSERT_TRUE(finish_interrupted_update(*held, [&](std::string_view line) { notices.emplace_back(line); }));
  EXPECT_EQ(read(root / ".corvane/base.json"), R"({"revision":2})");
  EXPECT_FALSE(fs::exists(record));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[0].starts_with("kept layers/a.toml as it is: ")) << notices[0];
}

// --- the invariant ------------------------------------------------------------------

// The files of the recovery place below `root`, by path relative to it, and
// their texts.
std::map<std::string, std::string> recovered_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  const fs::path place = root / ".corvane/recovered";
  if (!fs::exists(place)) return out;
  for (const auto& e : fs::recursive_directory_iterator(place))
    if (e.is_regular_file()) out.emplace(e.path().lexically_relative(root).string(), read(e.path()));
  return out;
}

// Whether every file of the recovery place was named in a notice.
void expect_recovered_named(const fs::path& root, const std::vector<std::string>& notices, const std::string& where) {
  for (const auto& [path, text] : recovered_of(root)) {
    const bool named = std::any_of(notices.begin(), notices.end(), [&](const std::string& line) {
      return line.find(" in " + path + ":") != std::string::npos;
    });
    EXPECT_TRUE(named) << where << ": " << path << " is not named";
  }
}

// The user saves `marker` to one file: appended to what it holds, or a new
// file holding it.
void save_line(const fs::path& file, std::string_view marker) {
  const std::string text = fs::is_regular_file(file) ? read(file) : "";
  put(file, text + std::string(marker));
}

// The invariant, on every path of the update (a file it writes, with an
// edit it merges cleanly or with conflict markers; one it removes; one it
// adds) and every call, reads included, killed or failing there: the user
// saves a line right after the update committed (so that it merges the
// file at write time) and another at the stop. Once settled, every line the
// user saved is in the working file, in a merge, or in a file of the
// recovery place that a notice named.
TEST(UpdateInvariant, EveryTextTheUserSavedSurvivesAKillOrAFailureAtEveryCall) {
  const std::string first = "# first save\n", second = "# second save\n";
  for (const char* path : {"a.toml", "z/k.toml", "x/y/gone.toml", "n.toml"}) {
    // The update of that file, and of a file it adds after it: the files
    // that go in after a merge are where a later write lands.
    Scenario s = with_lines(kScenarios[2]);
    std::erase_if(s.writes, [&](const auto& w) { return w.first != path && w.first != "z/new.toml"; });
    for (Strike strike : {Strike::kill, Strike::fail}) {
      const bool kill = strike == Strike::kill;
      for (int k = 0;; ++k) {
        const std::string where = fmt::format("{}, {} at call {}", path, kill ? "killed" : "failing", k);
        TempDir dir;
        const fs::path root = dir.path() / "wc", file = root / path;
        prepare(root, s);
        std::vector<std::string> saved;
        auto save = [&](const std::string& marker) {
          save_line(file, marker);
          saved.push_back(marker);
        };
        std::vector<std::string> notices;
        const Notice notice = [&](std::string_view line) { notices.emplace_back(line); };
        bool struck = false;
        {
          auto held = lock(root);
          ASSERT_TRUE(held);
          Faulty ops(k, strike, [&] { save(second); }, [&] { save(std::string(path) == "z/k.toml" ? "k = 1\n" : first); });
          auto result = update_working_copy(*held, update_of(s), notice, ops);
          struck = ops.struck();
          if (!struck) {
            ASSERT_TRUE(result) << where << ": " << result.error().full();
          }
        }
        if (kill && struck) {
          auto settled = open_working_copy(root, LockMode::exclusive, LockWait{.notice = notice});
          ASSERT_TRUE(settled) << where << ": " << settled.error().full();
        }
        expect_settled(root, where);
        expect_recovered_named(root, notices, where);
        std::string kept = fs::is_regular_file(file) ? read(file) : "";
        for (const auto& [recovered, text] : recovered_of(root)) kept += text;
        for (const auto& marker : saved)
          EXPECT_NE(kept.find(std::string(core::trim_line_end(marker))), std::string::npos)
              << where << ": " << marker << "is lost";
        if (!struck) break;
      }
    }
  }
}

// The real operations (unflushed) with the user at work at given moments:
// right after the record commits, right before a rename (of a slot into
// place, say) and when the update has put a file in place and not yet
// looked at what it displaced; and the first read of `read_fails` failing,
// as an I/O error would.
class Hooked final : public Unflushed {
 public:
  std::function<void(const Below& from, const Below& to, core::RenameMode mode)> before_rename;
  std::function<void(const fs::path&)> on_placed;
  std::function<void()> at_commit;
  fs::path read_fails;
  core::Result<Look> look(const Below& at, Reading reading) override {
    if (!read_fails.empty() && at.path() == read_fails) {
      read_fails.clear();
      return core::failf("reading {}: injected failure", at.path().string());
    }
    return Unflushed::look(at, reading);
  }
  core::Status replace_flushed(const Below& at, std::string_view bytes) override {
    CV_TRY(Unflushed::replace_flushed(at, bytes));
    if (at.path().filename() == "update.json" && at_commit) std::exchange(at_commit, nullptr)();
    return {};
  }
  core::Result<core::RenameResult> rename(const Below& from, const Below& to, core::RenameMode mode) override {
    if (before_rename) before_rename(from, to, mode);
    return Unflushed::rename(from, to, mode);
  }
  void file_placed(const fs::path& p) override {
    if (on_placed) on_placed(p);
  }
};

// Saves `text` as the whole file by writing a new one and renaming it over,
// as editors do.
void save_renamed(const fs::path& file, std::string_view text) {
  put(file.parent_path() / ".edit.swp", text);
  fs::rename(file.parent_path() / ".edit.swp", file);
}

// What a step displaced and could not put back, because a newer save took
// its place meanwhile, goes to the recovery place and is named; the newest
// save is in the working file.
TEST(UpdateInvariant, TheOlderOfTwoSavesGoesToTheRecoveryPlaceNamed) {
  const Scenario s = with_lines(kScenarios[2]);
  struct Case {
    const char* name;
    const char* path;
    std::string first;                    // saved right after the commit
    std::function<void(Hooked&, const fs::path& root)> then;  // the second save, and when
    bool killed;                          // the process dies right after the file is placed
    std::string working;                  // the working file then
    std::vector<std::string> fates;       // notices naming the file, in order
  };
  const std::string later = "A\nb\nc\n# second\n";
  const Case cases[] = {
      {"a save over the update's text before it put back the displaced one", "a.toml", "a\nb\nc\n# first\n",
       [&](Hooked& ops, const fs::path& root) {
         ops.on_placed = [&, root, saved = false](const fs::path& p) mutable {
           if (p == root / "a.toml" && !std::exchange(saved, true)) save_renamed(p, later);
         };
       },
       false, later, {"kept an earlier text of a.toml in"}},
      {"a file made where the update put a removed one back", "x/y/gone.toml", "g\n# first\n",
       [&](Hooked& ops, const fs::path& root) {
         ops.on_placed = [root, saved = false](const fs::path& p) mutable {
           if (p == root / "x/y/gone.toml" && !std::exchange(saved, true)) put(p, "# second\n");
         };
       },
       false, conflict_block("# second\n", "# (deleted)\n"),
       {"kept an earlier text of x/y/gone.toml in",
        "merged x/y/gone.toml with the changes saved to it while the update ran: it holds conflict markers"}},
      {"a kill between the exchange and its put back, then an edit", "a.toml", "a\nb\nc\n# first\n", nullptr, true,
       later, {"kept an earlier text of a.toml in"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path root = dir.path() / "wc", file = root / c.path;
    prepare(root, s);
    std::vector<std::string> notices;
    const Notice notice = [&](std::string_view line) { notices.emplace_back(line); };
    {
      auto held = lock(root);
      ASSERT_TRUE(held);
      if (c.killed) {
        Faulty ops(-1, Strike::none, {}, [&] { put(file, c.first); });
        ops.on_placed = [&](const fs::path& p) {
          if (p == file) ops.die();
        };
        ASSERT_FALSE(update_working_copy(*held, update_of(s), {}, ops)) << c.name;
      } else {
        Hooked ops;
        ops.at_commit = [&] { put(file, c.first); };
        c.then(ops, root);
        auto applied = update_working_copy(*held, update_of(s), notice, ops);
        ASSERT_TRUE(applied) << c.name << ": " << applied.error().full();
      }
    }
    if (c.killed) {
      ASSERT_EQ(read(file), "A\nb\nc\n") << c.name << ": the update's text is in place";
      save_renamed(file, later);
      auto settled = open_working_copy(root, LockMode::shared, LockWait{.notice = notice});
      ASSERT_TRUE(settled && *settled) << c.name;
    }
    EXPECT_EQ(read(file), c.working) << c.name;
    const auto recovered = recovered_of(root);
    ASSERT_EQ(recovered.size(), 1u) << c.name;
    EXPECT_EQ(recovered.begin()->second, c.first) << c.name;
    expect_recovered_named(root, notices, c.name);
    std::vector<std::string> naming;
    for (const auto& line : notices)
      if (line.find(c.path) != std::string::npos && !line.starts_with("finished")) naming.push_back(line);
    ASSERT_EQ(naming.size(), c.fates.size()) << c.name << ": " << ::testing::PrintToString(notices);
    for (std::size_t i = 0; i < naming.size(); ++i) EXPECT_TRUE(naming[i].starts_with(c.fates[i])) << naming[i];
    EXPECT_TRUE(notices.front().ends_with(fmt::format("compare it with {}, then remove it", c.path))) << notices.front();
    expect_settled(root, c.name);
  }
}

// What an exchange displaced cannot be read: a socket (or a file this user
// may not read) is no file a digest stands for, so it goes back and is kept
// as it is; a read that fails (an I/O error) fails the pull, whose undo puts
// the displaced file back first.
TEST(UpdateInvariant, ADisplacedFileThatCannotBeReadGoesBack) {
  const Scenario s = with_lines(kScenarios[2]);
  const std::string edit = "a\nb\nc\n# mine\n";
  {
    TempDir dir;
    const fs::path root = dir.path() / "wc";
    prepare(root, s);
    std::vector<std::string> notices;
    auto held = lock(root);
    ChangedAtCommit ops(
        [&] {
          fs::remove(root / "a.toml");
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          const std::string name = (root / "a.toml").string();
          ASSERT_LT(name.size(), sizeof address.sun_path);
          std::copy(name.begin(), name.end(), address.sun_path);
          const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
          ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
          ::close(sock);
        },
        /*exchange_refused=*/false);
    auto fates = update_working_copy(*held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
    ASSERT_TRUE(fates) << fates.error().full();
    EXPECT_EQ(*fates, (FileFates{{"a.toml", FileFate::kept}}));
    EXPECT_EQ(notices, notice_of("a.toml", "kept", "while the update ran"));
    EXPECT_EQ(fs::status(root / "a.toml").type(), fs::file_type::socket);
    EXPECT_EQ(read(root / "z/k.toml"), "K\n");
    expect_settled(root, "socket");
  }
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  prepare(root, s);
  const State old_state = state_of(root);
  auto held = lock(root);
  Hooked ops;
  ops.read_fails = root / ".corvane/update/files/a.toml";
  ops.at_commit = [&] { put(root / "a.toml", edit); };
  auto failed = update_working_copy(*held, update_of(s), {}, ops);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full(),
            fmt::format("reading {}: injected failure", (root / ".corvane/update/files/a.toml").string()));
  State want = old_state;
  want.working["a.toml"] = edit;
  EXPECT_EQ(state_of(root), want);
  EXPECT_TRUE(recovered_of(root).empty());
  expect_settled(root, "failed read");
}

// A program that keeps a working file open writes into it again after the
// update merged it at write time, while later files are still placed; a
// slow save truncates it before the merge's exchange and writes after. Its
// bytes are merged again, or kept in place, never lost.
TEST(UpdateRace, AWriteThroughAHeldFileAfterItsMergeIsNeverLost) {
  Scenario s = with_lines(kScenarios[2]);
  const std::string first = "a\nb\nc\n# first\n", second = "a\nb\nc\n# first\n# second\n";
  struct Case {
    const char* name;
    bool truncate_before_merge;  // else the second write lands once a later file is placed
    std::string working;
    const char* fate;
  };
  const Case cases[] = {
      {"written again once a later file is placed", false, "A\nb\nc\n# first\n# second\n", "merged"},
      {"truncated before the merge's exchange, written after it", true, second, "kept"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path root = dir.path() / "wc", file = root / "a.toml";
    prepare(root, s);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto write_through = [&](const std::string& text) {
      ASSERT_EQ(::ftruncate(fd, 0), 0);
      ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    };
    Hooked ops;
    ops.at_commit = [&] { write_through(first); };
    bool written = false;
    if (c.truncate_before_merge) {
      ops.before_rename = [&](const Below& from, const Below&, core::RenameMode mode) {
        if (mode == core::RenameMode::exchange && from.path() == root / ".corvane/update/merged/a.toml" && !written) {
          ASSERT_EQ(::ftruncate(fd, 0), 0);
          ops.on_placed = [&](const fs::path& p) {
            if (p == file && !std::exchange(written, true)) write_through(second);
          };
        }
      };
    } else {
      ops.on_placed = [&](const fs::path& p) {
        if (p == root / "z/new.toml" && !std::exchange(written, true)) write_through(second);
      };
    }
    std::vector<std::string> notices;
    {
      auto held = lock(root);
      auto fates = update_working_copy(*held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
      ASSERT_TRUE(fates) << c.name << ": " << fates.error().full();
      EXPECT_EQ(*fates, (FileFates{{"a.toml", fate_named(c.fate)}})) << c.name;
    }
    ::close(fd);
    EXPECT_TRUE(written) << c.name;
    EXPECT_EQ(read(file), c.working) << c.name;
    EXPECT_EQ(notices, notice_of("a.toml", c.fate, "while the update ran")) << c.name;
    EXPECT_TRUE(recovered_of(root).empty()) << c.name;
    expect_settled(root, c.name);
  }
}

// A kill anywhere inside an update that merges a file at write time never
// leaves that file on its old text under the new base: the next command,
// even `status`, finishes the merge and names it "merged". A failure
// anywhere leaves the pull undone, the merged file holding the user's edit
// on the old base again.
TEST(UpdateKill, AKillOrAFailureInsideAWriteTimeMergeNeverRevertsTheFile) {
  const Scenario s = with_lines(kScenarios[2]);
  const std::string edit = "a\nb\nc\n# mine\n", merged = "A\nb\nc\n# mine\n";
  for (Strike strike : {Strike::kill, Strike::fail}) {
    int replays = 0;
    for (int k = 0;; ++k) {
      const std::string where = fmt::format("{} at call {}", strike == Strike::kill ? "killed" : "failing", k);
      TempDir dir;
      const fs::path root = dir.path() / "wc";
      prepare(root, s);
      const State old_state = state_of(root);
      bool committed = false;
      core::Result<FileFates> result = FileFates();
      bool struck = false;
      {
        auto held = lock(root);
        Faulty ops(k, strike, {}, [&] {
          committed = true;
          put(root / "a.toml", edit);
        });
        result = update_working_copy(*held, update_of(s), {}, ops);
        struck = ops.struck();
      }
      if (!struck) {
        ASSERT_TRUE(result) << where;
        EXPECT_EQ(read(root / "a.toml"), merged) << where;
        break;
      }
      if (strike == Strike::kill && has_interrupted_update(root)) {
        ++replays;
        std::vector<std::string> notices;
        auto settled = open_working_copy(root, LockMode::shared,
                                         LockWait{.notice = [&](std::string_view line) { notices.emplace_back(line); }});
        ASSERT_TRUE(settled && *settled) << where;
        EXPECT_EQ(read(root / "a.toml"), merged) << where;
        EXPECT_EQ((*settled)->wc.base.revision, 2) << where;
        EXPECT_EQ(notices.front(), notice_of("a.toml", "merged", "after an interrupted update was recorded").front())
            << where;
      } else if (strike == Strike::fail && !result && committed) {
        // Undone, unless only the clean-up after base.json failed.
        State want = old_state;
        want.working["a.toml"] = edit;
        if (state_of(root).base_json == old_state.base_json) {
          EXPECT_EQ(state_of(root), want) << where;
        } else {
          EXPECT_EQ(read(root / "a.toml"), merged) << where;
        }
      }
      if (strike == Strike::kill) {
        ASSERT_TRUE(open_working_copy(root, LockMode::exclusive, {}));  // a leftover scratch
      }
      EXPECT_TRUE(recovered_of(root).empty()) << where;
      expect_settled(root, where);
    }
    if (strike == Strike::kill) {
      EXPECT_GT(replays, 10);
    }
  }
}

// A directory of the way swapped for a link to one outside the working
// copy, at any call of an update that writes, adds, removes and merges
// files there: nothing outside changes, the files the update could not
// reach are named, and what a step had displaced goes to the recovery
// place.
TEST(UpdateBasis, ADirectorySwappedForALinkAtAnyCallIsNeverFollowed) {
  const Scenario s = with_lines(kScenarios[2]);
  auto tree_of = [](const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      tree[e.path().lexically_relative(dir).string()] = e.is_regular_file() ? read(e.path()) : "/";
    return tree;
  };
  for (int k = 0;; ++k) {
    const std::string where = fmt::format("swapped at call {}", k);
    TempDir dir, outside, moved;
    const fs::path root = dir.path() / "wc";
    prepare(root, s);
    put(root / "z/k.toml", "k\n# mine\n");  // an edit the update merges
    for (const char* victim : {"z/k.toml", "z/new.toml", "x/y/gone.toml"}) put(outside.path() / victim, "outside\n");
    const auto outside_before = tree_of(outside.path());
    // The user moves the directories away and puts links to the outside ones
    // in their place.
    auto swap = [&] {
      for (const char* name : {"z", "x"}) {
        if (!fs::exists(root / name) || fs::is_symlink(root / name)) continue;
        fs::rename(root / name, moved.path() / name);
        fs::create_directory_symlink(outside.path() / name, root / name);
      }
    };
    std::vector<std::string> notices;
    bool struck = false;
    {
      auto held = lock(root);
      Faulty ops(k, Strike::none, swap);
      auto fates = update_working_copy(*held, update_of(s), [&](std::string_view line) { notices.emplace_back(line); }, ops);
      ASSERT_TRUE(fates) << where << ": " << fates.error().full();
      struck = ops.struck();
    }
    if (!struck) break;
    EXPECT_EQ(tree_of(outside.path()), outside_before) << where;
    expect_recovered_named(root, notices, where);
    EXPECT_EQ(read(root / "a.toml"), "A\nb\nc\n") << where;
    expect_settled(root, where);
  }
}

// Pull and rebase of thousands of files under the common limit of 1,024
// open files: into a new directory, then again over them (each file
// exchanged with its old text).
TEST(UpdateLimits, AnUpdateOfThousandsOfFilesFitsUnderTheOpenFileLimit) {
  SpecTree first, second;
  for (int i = 0; i < 3000; ++i) {
    const std::string path = fmt::format("layers/d{}/h{:05}.toml", i % 7, i);
    first.emplace(path, fmt::format("v = {}\n", i));
    second.emplace(path, fmt::format("v = {}\n", i + 1));
  }
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  cv::testing::OpenFileLimit limit(1024);
  for (const SpecTree* tree : {&first, &second}) {
    auto held = lock(root);
    ASSERT_TRUE(held);
    Unflushed ops;
    auto written = cv::testing::write_working_copy(*held, BaseInfo{1, std::nullopt}, *tree, {}, ops);
    ASSERT_TRUE(written) << written.error().full();
  }
  EXPECT_EQ(*read_spec_tree(root), second);
}

// Records the store's calls, by kind and path.
class Recorded final : public Unflushed {
 public:
  std::vector<std::string> calls;
  bool fail_base_json = true;
  core::Status replace_flushed(const Below& at, std::string_view bytes) override {
    calls.push_back("write " + at.path().filename().string());
    if (fail_base_json && at.path().filename() == "base.json") return core::failf("writing {}: injected", at.path().string());
    return Unflushed::replace_flushed(at, bytes);
  }
  core::Result<core::RenameResult> rename(const Below& a, const Below& b, core::RenameMode mode) override {
    calls.push_back("rename " + b.path().filename().string());
    return Unflushed::rename(a, b, mode);
  }
  core::Status remove(const Below& at) override {
    calls.push_back("remove " + at.path().filename().string());
    return Unflushed::remove(at);
  }
  core::Status sync(const core::Dir& dir) override {
    calls.push_back("sync");
    return Unflushed::sync(dir);
  }
};

// A pull that fails once its files are placed puts their old texts back,
// and flushes that to disk before its record goes: a crash then leaves the
// old working copy, never the record gone and the files still half undone.
TEST(UpdateError, AFailedPullIsFlushedBeforeItsRecordGoes) {
  const Scenario& s = kScenarios[2];
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  prepare(root, s);
  const State old_state = state_of(root);
  Recorded ops;
  {
    auto held = lock(root);
    ASSERT_FALSE(update_working_copy(*held, update_of(s), {}, ops));
  }
  EXPECT_EQ(state_of(root), old_state);
  const auto first = [&](const std::string& call) { return std::find(ops.calls.begin(), ops.calls.end(), call); };
  const auto failed = first("write base.json"), record_gone = first("remove update.json");
  ASSERT_NE(failed, ops.calls.end());
  ASSERT_NE(record_gone, ops.calls.end());
  // The undo's renames, then one flush, then the record.
  const auto last_rename = std::find_if(std::make_reverse_iterator(record_gone), ops.calls.rend(), [](const std::string& c) {
    return c.starts_with("rename ");
  });
  const auto last_sync = std::find(std::make_reverse_iterator(record_gone), ops.calls.rend(), std::string("sync"));
  ASSERT_NE(last_sync, ops.calls.rend());
  EXPECT_LT(last_sync, last_rename) << "a flush after the last rename of the undo";
  EXPECT_GT(last_rename.base(), failed) << "the undo renames files back";
}

// --- the lock ----------------------------------------------------------------------

// A clock that moves only when the command pauses.
struct FakeClock {
  std::chrono::steady_clock::time_point at{};
  std::vector<std::string> notices;
  std::function<void()> on_pause;
  LockWait wait() {
    return LockWait{.notice = [this](std::string_view line) { notices.emplace_back(line); },
                    .sleep =
                        [this](std::chrono::milliseconds pause) {
                          at += pause;
                          if (on_pause) on_pause();
                        },
                    .now = [this] { return at; },
                    .pause = std::chrono::milliseconds(100),
                    .limit = std::chrono::seconds(60)};
  }
};

TEST(WorkingCopyLock, SharedLocksMeetAnExclusiveOneWaitsAndGivesUp) {
  TempDir dir;
  fs::path root = dir.path() / "wc";
  auto first = lock_working_copy(root, LockMode::shared, {});
  ASSERT_FALSE(first);  // no ".corvane" yet: a shared lock is asked only of a working copy
  auto writer = lock_working_copy(root, LockMode::exclusive, {});
  ASSERT_TRUE(writer) << writer.error().full();
  EXPECT_TRUE(fs::exists(root / ".corvane/lock"));
  writer = std::unexpected(core::Error("released"));

  auto reader = lock_working_copy(root, LockMode::shared, {});
  auto another = lock_working_copy(root, LockMode::shared, {});
  ASSERT_TRUE(reader && another);

  FakeClock clock;
  auto waited = lock_working_copy(root, LockMode::exclusive, clock.wait());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().full(),
            fmt::format("the working copy {} is busy: another corvctl command has held {} for 60 seconds; try again "
                        "once it has finished",
                        root.string(), (root / ".corvane/lock").string()));
  EXPECT_EQ(clock.notices,
            (std::vector<std::string>{
                fmt::format("waiting for another corvctl command to finish with the working copy {}", root.string())}));
  EXPECT_EQ(clock.at.time_since_epoch(), std::chrono::seconds(60));

  // Once the others let go, the waiting command goes on.
  FakeClock released;
  released.on_pause = [&] {
    reader = std::unexpected(core::Error("released"));
    another = std::unexpected(core::Error("released"));
  };
  auto taken = lock_working_copy(root, LockMode::exclusive, released.wait());
  ASSERT_TRUE(taken) << taken.error().full();
  EXPECT_EQ(released.at.time_since_epoch(), std::chrono::milliseconds(100));
  EXPECT_EQ(released.notices.size(), 1u);
}

}  // namespace workcopy_update_test
}  // namespace cv::commands
