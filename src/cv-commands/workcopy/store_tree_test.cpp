#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cv-commands/workcopy/store.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace store_tree_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(SpecTreeRead, SkipsHiddenLinksOtherNamesAndMissingDirectories) {
  TempDir dir;
  put(dir.path() / "a.toml", "a");
  put(dir.path() / "layers/x/b.toml", "b");
  put(dir.path() / ".hidden/x.toml", "h");
  put(dir.path() / "dir/.x.toml", "h");
  put(dir.path() / "x.TOML", "u");
  put(dir.path() / "x.txt", "t");
  put(dir.path() / ".corvane/base/a.toml", "snapshot");
  put(dir.path() / "bad\xff.toml", "not a UTF-8 name");
  fs::create_symlink(dir.path() / "a.toml", dir.path() / "link.toml");
  fs::create_directory_symlink(dir.path() / "layers", dir.path() / "linked");
  auto tree = read_spec_tree(dir.path());
  ASSERT_TRUE(tree) << tree.error().full();
  EXPECT_EQ(*tree, (SpecTree{{"a.toml", "a"}, {"layers/x/b.toml", "b"}}));
  EXPECT_EQ(read_spec_tree(dir.path() / "missing")->size(), 0u);
  put(dir.path() / "latin1.toml", "caf\xe9");
  EXPECT_EQ(read_spec_tree(dir.path()).error().full(),
            fmt::format("reading {}: stream did not contain valid UTF-8", (dir.path() / "latin1.toml").string()));
}

TEST(SpecPaths, RelativeToTheWorkingCopy) {
  WorkingCopy wc{"/w/root", {}};
  struct Case {
    const char* cwd;
    const char* user;
    const char* want;  // nullptr: outside
  };
  const Case cases[] = {
      {"/w/root", ".", ""},
      {"/w/root", "..", nullptr},
      {"/w/root/layers", "a.toml", "layers/a.toml"},
      {"/w/root/layers", "../b/./c.toml", "b/c.toml"},
      {"/elsewhere", "/w/root/x/y.toml", "x/y.toml"},
      {"/w/root", "../rootx/a.toml", nullptr},
  };
  for (const auto& c : cases) {
    auto rel = relative_path_in_working_copy(wc, c.cwd, c.user);
    if (c.want) {
      ASSERT_TRUE(rel) << c.user;
      EXPECT_EQ(*rel, c.want) << c.user;
    } else {
      ASSERT_FALSE(rel) << c.user;
      EXPECT_EQ(rel.error().full(), fmt::format("{} is outside the working copy /w/root", c.user));
    }
  }
  EXPECT_EQ(relative_spec_path("/a/b", "/a/b/c/./d.toml"), "c/d.toml");
  EXPECT_EQ(relative_spec_path("/x", "/a/b.toml"), "a/b.toml");
  EXPECT_EQ(normalize_relative_path("/a/../../b/./c"), fs::path("/b/c"));
  EXPECT_EQ(normalize_relative_path("../a"), fs::path("a"));
}

TEST(WorkingFiles, WriteCreatesRemovePrunesLinksAreRefused) {
  TempDir dir;
  ASSERT_TRUE(write_file_creating_dirs(dir.path(), "layers/x/y.toml", "t"));
  EXPECT_EQ(dir.read("layers/x/y.toml"), "t");
  ASSERT_TRUE(remove_file_pruning_dirs(dir.path(), "layers/x/y.toml"));
  EXPECT_FALSE(fs::exists(dir.path() / "layers"));
  EXPECT_TRUE(fs::exists(dir.path()));
  ASSERT_TRUE(remove_file_pruning_dirs(dir.path(), "gone/z.toml"));  // nothing there is no error

  // A planted directory link never sends a write or removal outside.
  TempDir outside;
  put(outside.path() / "victim.toml", "safe");
  fs::create_directory_symlink(outside.path(), dir.path() / "layers");
  auto written = write_file_creating_dirs(dir.path(), "layers/victim.toml", "evil");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full(), fmt::format("writing {}: {} is a symbolic link",
                                                (dir.path() / "layers/victim.toml").string(),
                                                (dir.path() / "layers").string()));
  EXPECT_FALSE(remove_file_pruning_dirs(dir.path(), "layers/victim.toml"));
  EXPECT_EQ(outside.read("victim.toml"), "safe");
  // A link at the file itself is replaced, its target untouched.
  fs::create_symlink(outside.path() / "victim.toml", dir.path() / "f.toml");
  ASSERT_TRUE(write_file_creating_dirs(dir.path(), "f.toml", "new"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "f.toml"));
  EXPECT_EQ(outside.read("victim.toml"), "safe");
  // The mode of a replaced file is kept.
  put(dir.path() / "m.toml", "old");
  fs::permissions(dir.path() / "m.toml", fs::perms(0600));
  ASSERT_TRUE(write_file_creating_dirs(dir.path(), "m.toml", "new"));
  EXPECT_EQ(fs::status(dir.path() / "m.toml").permissions() & fs::perms::all, fs::perms(0600));
}

TEST(Compare, KindsAndCanonicalForms) {
  SpecTree base{{"same.toml", "a = 1\n"}, {"fmt.toml", "a = 1\n"}, {"edit.toml", "a = 1\n"}, {"gone.toml", "x"}};
  SpecTree working{{"same.toml", "a = 1\n"}, {"fmt.toml", "a=1\n"}, {"edit.toml", "a = 2\n"}, {"new.toml", "n"}};
  CanonicalText canonical = [](std::string_view, std::string_view text) -> std::optional<std::string> {
    if (text == "a=1\n") return std::string("a = 1\n");
    return std::nullopt;
  };
  TreeChanges want{{"edit.toml", "a = 2\n"}, {"gone.toml", std::nullopt}, {"new.toml", "n"}};
  EXPECT_EQ(compare_spec_trees(base, working, canonical), want);
  want.emplace("fmt.toml", "a=1\n");
  EXPECT_EQ(compare_spec_trees(base, working, {}), want);  // bytes alone
  EXPECT_EQ(change_kind_label(base, "gone.toml", std::nullopt), "deleted");
  EXPECT_EQ(change_kind_label(base, "edit.toml", "x"), "modified");
  EXPECT_EQ(change_kind_label(base, "new.toml", "n"), "added");
}

// --- crash safety ---------------------------------------------------------------

// Every operation from the k-th on fails: the process "dies" there.
class StopAfter final : public FileOps {
 public:
  explicit StopAfter(int k) : left_(k) {}
  core::Status create_directories(const fs::path& p) override { return step() ? FileOps::create_directories(p) : dead(); }
  core::Status replace(const fs::path& p, std::string_view b) override { return step() ? FileOps::replace(p, b) : dead(); }
  core::Status remove(const fs::path& p) override { return step() ? FileOps::remove(p) : dead(); }
  core::Status remove_all(const fs::path& p) override { return step() ? FileOps::remove_all(p) : dead(); }
  core::Status rename(const fs::path& a, const fs::path& b) override { return step() ? FileOps::rename(a, b) : dead(); }
  bool remove_empty_directory(const fs::path& p) override { return step() && FileOps::remove_empty_directory(p); }
  bool stopped() const { return left_ < 0; }

 private:
  bool step() { return left_-- > 0; }
  static core::Status dead() { return core::fail("killed"); }
  int left_;
};

// What a user sees of a working copy: base.json, snapshot, working tree,
// and the other files of the directory.
struct State {
  std::optional<std::string> base_json;
  SpecTree snapshot, working;
  std::vector<std::string> others;
  bool operator==(const State&) const = default;
};

State state_of(const fs::path& root) {
  State s;
  if (fs::exists(root / ".corvane/base.json")) {
    std::ifstream in(root / ".corvane/base.json");
    s.base_json = std::string(std::istreambuf_iterator<char>(in), {});
  }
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

struct Scenario {
  const char* name;
  SpecTree old_snapshot, old_working;  // no old working copy when both are empty
  TreeUpdate update;
};

void prepare(const fs::path& root, const Scenario& s) {
  if (s.old_snapshot.empty() && s.old_working.empty()) return;
  ASSERT_TRUE(write_working_copy(root, BaseInfo{1, ChangeSetRef{"cs", 4, "open"}}, s.old_snapshot));
  for (const auto& [path, text] : s.old_snapshot)
    if (!s.old_working.contains(path)) ASSERT_TRUE(remove_file_pruning_dirs(root, path));
  for (const auto& [path, text] : s.old_working) ASSERT_TRUE(write_file_creating_dirs(root, path, text));
  put(root / "README", "kept");
}

TEST(UpdateCrash, EveryStopLeavesTheOldOrTheNewState) {
  const Scenario scenarios[] = {
      {"first pull into a new directory", {}, {},
       {{{"a.toml", "a\n"}, {"l/b.toml", "b\n"}}, {{"a.toml", "a\n"}, {"l/b.toml", "b\n"}}, BaseInfo{5, std::nullopt}}},
      {"pull of the same revision", {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}},
       {{{"a.toml", "a\n"}}, {{"a.toml", "a\n"}}, BaseInfo{1, ChangeSetRef{"cs", 4, "open"}}}},
      {"pull of another revision", {{"a.toml", "a\n"}, {"x/y/gone.toml", "g\n"}}, {{"a.toml", "a\n"}, {"x/y/gone.toml", "g\n"}},
       {{{"a.toml", "A\n"}, {"x/y/gone.toml", std::nullopt}, {"n.toml", "n\n"}},
        {{"a.toml", "A\n"}, {"n.toml", "n\n"}},
        BaseInfo{2, std::nullopt}}},
      {"rebase with a conflict and a deletion", {{"a.toml", "a\n"}, {"d.toml", "d\n"}, {"k.toml", "k\n"}},
       {{"a.toml", "mine\n"}, {"d.toml", "d\n"}, {"k.toml", "k\n"}, {"local.toml", "l\n"}},
       {{{"a.toml", "<<<<<<< working copy\nmine\n=======\ntheirs\n>>>>>>> r3\n"}, {"d.toml", std::nullopt}},
        {{"a.toml", "theirs\n"}, {"k.toml", "k\n"}},
        BaseInfo{3, ChangeSetRef{"cs", 4, "open"}}}},
  };
  for (const auto& s : scenarios) {
    for (int k = 0;; ++k) {
      TempDir dir;
      fs::path root = dir.path() / "wc";
      prepare(root, s);
      State old_state = state_of(root);
      StopAfter ops(k);
      auto result = update_working_copy(root, s.update, ops);
      bool finished = !ops.stopped();
      if (finished) ASSERT_TRUE(result) << s.name << ": " << result.error().full();
      // The next command finds the working copy and so finishes the update.
      auto found = find_working_copy(root);
      ASSERT_TRUE(found) << s.name << " k=" << k << ": " << found.error().full();
      State after = state_of(root);
      State new_state = old_state;
      new_state.base_json = base_info_text(s.update.base);
      new_state.snapshot = s.update.snapshot;
      for (const auto& [path, text] : s.update.files) {
        if (text) new_state.working[path] = *text;
        else new_state.working.erase(path);
      }
      EXPECT_TRUE(after == old_state || after == new_state) << s.name << " stopped at operation " << k;
      if (finished) {
        EXPECT_EQ(after, new_state) << s.name;
        EXPECT_FALSE(fs::exists(root / ".corvane/update.json"));
        EXPECT_FALSE(fs::exists(root / ".corvane/staged"));
        EXPECT_FALSE(fs::exists(root / "x")) << "emptied directories are pruned";
        break;
      }
    }
  }
}

}  // namespace store_tree_test
}  // namespace cv::commands
