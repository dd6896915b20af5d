#include "cv-core/file_write.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace file_write_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;
using cv::testing::temporaries_in;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

using cv::testing::UmaskGuard;

TEST(ReplaceFile, CreatesParentsAndGivesTheCallersModeWhateverTheUmask) {
  TempDir dir;
  for (auto [umask_bits, mode] : {std::pair<mode_t, unsigned>{0, 0600}, {0077, 0640}, {0022, 0600}}) {
    UmaskGuard guard(umask_bits);
    fs::path target = dir.path() / "a" / "b" / fmt::format("f{:o}-{:o}", umask_bits, mode);
    ASSERT_TRUE(replace_file_flushed(target, "secret", ReplaceOptions{.mode = mode}));
    EXPECT_EQ(dir.read(fs::relative(target, dir.path()).string()), "secret");
    EXPECT_EQ(mode_of(target), mode);
  }
  EXPECT_EQ(temporaries_in(dir.path()), 0);
}

TEST(ReplaceFile, ReplacesWhole) {
  TempDir dir;
  fs::path target = dir.write("config.toml", "a much longer old content");
  ASSERT_TRUE(replace_file_flushed(target, "new", ReplaceOptions{.mode = 0600}));
  EXPECT_EQ(dir.read("config.toml"), "new");
  EXPECT_EQ(temporaries_in(dir.path()), 0);

  ASSERT_TRUE(replace_file_flushed(target, "", ReplaceOptions{.mode = 0600}));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(mode_of(target), 0600u);
}

// The number of the next temporary this process names.
std::uint64_t next_temp_number() {
  const std::string name = process_temp_names().next();
  return std::stoull(name.substr(name.rfind('-') + 1)) + 1;
}

// What is at the name a temporary would take is never followed nor taken
// over: the next name is taken. A link there has no lock to ask, so the id
// in its name (this live process's) keeps it.
TEST(ReplaceFile, WhatIsAtTheTemporaryNameIsLeftAlone) {
  TempDir dir;
  fs::path outside = dir.write("outside.txt", "keep me");
  const fs::path link = dir.path() / fmt::format(".corvctl-{}-{}.tmp", ::getpid(), next_temp_number());
  fs::create_symlink(outside, link);
  auto held = write_temp_file(dir.path(), "", FileAttributes{}, Flush::later);
  ASSERT_TRUE(held);
  ASSERT_TRUE(replace_file_flushed(dir.path() / "token.env", "TOKEN=x", ReplaceOptions{.mode = 0640}));
  EXPECT_EQ(dir.read("outside.txt"), "keep me");
  EXPECT_EQ(dir.read("token.env"), "TOKEN=x");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "token.env"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(held->path()));
}

TEST(ReplaceFile, FailedRenameLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // A non-empty directory at the target cannot be replaced by a file.
  dir.write("target/inner", "x");
  auto result = replace_file_flushed(dir.path() / "target", "credential", ReplaceOptions{.mode = 0600});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("os error"), std::string::npos);
  EXPECT_EQ(temporaries_in(dir.path()), 0);
  EXPECT_EQ(dir.read("target/inner"), "x");
}

TEST(ReplaceFile, EmptyPathIsRefusedAndWritesNothing) {
  TempDir dir;
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  auto result = replace_file_flushed("", "token", ReplaceOptions{.mode = 0600});
  fs::current_path(cwd);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReplaceFile, BareFileNameGoesToTheCurrentDirectory) {
  TempDir dir;
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  auto result = replace_file_flushed("plain.txt", "x", ReplaceOptions{.mode = 0600});
  fs::current_path(cwd);
  ASSERT_TRUE(result);
  EXPECT_EQ(dir.read("plain.txt"), "x");
}

TEST(ReplaceFile, MissingParentThatCannotBeCreatedIsTheError) {
  TempDir dir;
  dir.write("file", "x");
  auto result = replace_file_flushed(dir.path() / "file" / "sub" / "c.toml", "x", ReplaceOptions{.mode = 0600});
  ASSERT_FALSE(result);
  EXPECT_EQ(dir.read("file"), "x");
}

unsigned gid_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_gid;
}

TEST(ReplaceFile, ModeOfANewFileAndTheLongestName) {
  TempDir dir;
  UmaskGuard guard(0077);
  fs::path target = dir.path() / "layers" / "a.toml";
  auto report = replace_file_flushed(target, "x = 1\n", ReplaceOptions{.mode = 0644});
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->group_refused);
  EXPECT_EQ(dir.read("layers/a.toml"), "x = 1\n");
  EXPECT_EQ(mode_of(target), 0644u);
  // The temporary's name does not grow with the target's.
  const std::string longest = std::string(250, 'n') + ".toml";
  ASSERT_TRUE(replace_file_flushed(dir.path() / "layers" / longest, "y = 2\n", ReplaceOptions{}));
  ASSERT_TRUE(replace_file_flushed(dir.path() / "layers" / longest, "y = 3\n", ReplaceOptions{}));
  EXPECT_EQ(dir.read("layers/" + longest), "y = 3\n");
  EXPECT_EQ(temporaries_in(dir.path()), 0);
  const std::string temp = process_temp_names().next();
  EXPECT_TRUE(temp.starts_with(fmt::format(".corvctl-{}-", ::getpid())) && temp.ends_with(".tmp")) << temp;
}

// What a killed writer left is removed by the next writer into that
// directory: nobody holds its lock, whatever process now has the id in its
// name (a fresh process namespace gives every run the same ids). A held
// temporary and names that merely look alike stay.
TEST(ReplaceFile, TheNextWriterRemovesTheTemporariesNobodyHolds) {
  TempDir dir;
  const fs::path layers = dir.path() / "layers";
  fs::create_directories(layers);
  // A process that makes temporaries, files and a directory, and dies.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 3; ++i)
      if (!write_temp_file(layers, "half", FileAttributes{}, Flush::now)) ::_exit(1);
    auto staging = create_temp_directory(layers);
    if (!staging || ::mkdir((staging->path() / "base").c_str(), 0755) != 0 ||
        !write_new_file_unflushed(staging->path() / "base" / "a.toml", "x", std::nullopt))
      ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(temporaries_in(layers), 4);
  // Left by an earlier process that had this one's id, and by one that
  // had pid 1 (alive in every namespace): nobody holds them.
  dir.write(fmt::format("layers/.corvctl-{}-999999.tmp", ::getpid()), "left");
  dir.write("layers/.corvctl-1-7.tmp", "left");
  auto held = write_temp_file(layers, "in use", FileAttributes{}, Flush::later);
  ASSERT_TRUE(held);
  for (const char* name : {".corvctl-x-1.tmp", ".corvctl-1-2.toml", "corvctl-1-2.tmp", ".corvctl-0-1.tmp"})
    dir.write(fmt::format("layers/{}", name), "not ours");
  ASSERT_TRUE(replace_file_flushed(layers / "a.toml", "a\n", ReplaceOptions{}));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(layers)) left.push_back(entry.path().filename().string());
  std::vector<std::string> want{".corvctl-0-1.tmp", held->path().filename().string(), ".corvctl-1-2.toml",
                                ".corvctl-x-1.tmp", "a.toml", "corvctl-1-2.tmp"};
  std::sort(left.begin(), left.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

// The pid of a process that has ended (and been reaped).
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A temporary is locked on a descriptor open for writing (file systems that
// emulate flock with POSIX locks, NFS, give an exclusive lock on no other),
// a directory on a lock file inside it, and a remover asks that lock
// through a descriptor open for writing too: a live staging whose maker's
// id names no process here (another process namespace) stays; one nobody
// holds goes, and so does one a maker killed before it made its lock file.
TEST(ReplaceFile, TemporariesAreLockedOnDescriptorsOpenForWriting) {
  TempDir dir;
  auto staging = create_temp_directory(dir.path());
  ASSERT_TRUE(staging);
  auto file = write_temp_file(dir.path(), "x", FileAttributes{}, Flush::later);
  ASSERT_TRUE(file);
  for (const HeldTemp* held : {&*staging, &*file})
    EXPECT_NE(::fcntl(held->fd(), F_GETFL) & O_ACCMODE, O_RDONLY) << held->path();
  EXPECT_TRUE(fs::is_regular_file(staging->path() / ".lock"));

  const pid_t gone = ended_process();
  for (const char* name : {"held", "free", "unlocked"}) {
    const fs::path in = dir.path() / name;
    fs::create_directories(in / fmt::format(".corvctl-{}-0.tmp", gone) / "files");
    if (std::string_view(name) != "unlocked") dir.write(fmt::format("{}/.corvctl-{}-0.tmp/.lock", name, gone), "");
  }
  // Held by another open file of a live maker: its lock, not its name, counts.
  const int holder = ::open((dir.path() / fmt::format("held/.corvctl-{}-0.tmp/.lock", gone)).c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  for (const char* name : {"held", "free", "unlocked"}) remove_stale_temps(dir.path() / name);
  EXPECT_TRUE(fs::exists(dir.path() / fmt::format("held/.corvctl-{}-0.tmp/files", gone)));
  EXPECT_TRUE(fs::is_empty(dir.path() / "free"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "unlocked"));
  ::close(holder);
}

// A temporary is made only at a name nobody uses, and the namer can be a
// fresh process of a given id: it counts from 0.
TEST(TempNames, AFixedIdCountsFromZeroAndANameInUseIsPassedOver) {
  TempDir dir;
  TempNames names(4);
  EXPECT_EQ(names.next(), ".corvctl-4-0.tmp");
  TempNames again(4);
  fs::create_directory(dir.path() / ".corvctl-4-0.tmp");
  auto made = create_temp_directory(dir.path(), again);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path(), dir.path() / ".corvctl-4-1.tmp");
  auto file = write_temp_file(dir.path(), "x", FileAttributes{}, Flush::later, again);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path(), dir.path() / ".corvctl-4-2.tmp");
  EXPECT_TRUE(fs::is_empty(dir.path() / ".corvctl-4-0.tmp"));
}

TEST(ReplaceFile, KeptAttributesOfAnExistingFileWinOverTheGivenMode) {
  TempDir dir;
  fs::path target = dir.write("logstash.yml", "old: 1\n");
  ::chmod(target.c_str(), 0640);
  ReplaceOptions keep{.mode = 0600, .keep_attributes = true};
  ASSERT_TRUE(replace_file_flushed(target, "new: 2\n", keep));
  EXPECT_EQ(dir.read("logstash.yml"), "new: 2\n");
  EXPECT_EQ(mode_of(target), 0640u);
  // A missing file takes the given mode.
  ASSERT_TRUE(replace_file_flushed(dir.path() / "fresh.yml", "a: 1\n", keep));
  EXPECT_EQ(mode_of(dir.path() / "fresh.yml"), 0600u);
}

TEST(ReplaceFile, FollowedLinkReplacesTheFileItNamesAndKeepsTheLink) {
  TempDir dir;
  fs::path real = dir.write("etc/real.yml", "old\n");
  fs::create_directories(dir.path() / "conf");
  fs::create_symlink("../etc/real.yml", dir.path() / "conf" / "link.yml");
  ASSERT_TRUE(replace_file_flushed(dir.path() / "conf" / "link.yml", "new\n", ReplaceOptions{.follow_link = true}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "conf" / "link.yml"));
  EXPECT_EQ(dir.read("etc/real.yml"), "new\n");
  // Without following, the link itself is replaced and its file left alone.
  ASSERT_TRUE(replace_file_flushed(dir.path() / "conf" / "link.yml", "mine\n", ReplaceOptions{}));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "conf" / "link.yml"));
  EXPECT_EQ(dir.read("etc/real.yml"), "new\n");
  EXPECT_EQ(dir.read("conf/link.yml"), "mine\n");
}

TEST(ReplaceFile, GroupIsSetBeforeTheContentOrReportedAsRefused) {
  TempDir dir;
  fs::path target = dir.path() / "vector.env";
  auto report = replace_file_flushed(target, "TOKEN=x\n", ReplaceOptions{.mode = 0640, .group = ::getegid()});
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->group_refused);
  EXPECT_EQ(gid_of(target), ::getegid());
  EXPECT_EQ(mode_of(target), 0640u);
  if (::geteuid() == 0) GTEST_SKIP() << "root may give a file any group";
  // A group this user does not belong to: the default group is kept.
  auto refused = replace_file_flushed(target, "TOKEN=y\n", ReplaceOptions{.mode = 0640, .group = 0});
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->group_refused);
  EXPECT_EQ(dir.read("vector.env"), "TOKEN=y\n");
}

// Files and directories that hold no credential: 0644 and 0755 narrowed by
// the umask, whichever writer makes them; an exact mode asked for stays
// exact.
TEST(UsualModes, FilesAndDirectoriesWithoutACredentialTakeTheUmask) {
  TempDir dir;
  for (mode_t umask_bits : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{027}}) {
    UmaskGuard guard(umask_bits);
    const unsigned file = 0644 & ~umask_bits, directory = 0755 & ~umask_bits;
    const fs::path base = dir.path() / fmt::format("u{:o}", umask_bits);
    ASSERT_TRUE(make_dirs_default_mode(base / "made" / "deep"));
    ASSERT_TRUE(replace_file_flushed(base / "one" / "a.txt", "a", ReplaceOptions{}));
    ASSERT_TRUE(write_new_file_unflushed(base / "made" / "e.txt", "e", std::nullopt));
    auto made_dir = open_directory(base);
    ASSERT_TRUE(made_dir);
    auto below = open_dir_below(*made_dir, "many/c", /*create=*/true);
    ASSERT_TRUE(below && below->way == Way::open);
    auto temp = write_temp_file(below->dir, "d", FileAttributes{}, Flush::later);
    ASSERT_TRUE(temp);
    for (const char* made : {"", "made", "made/deep", "one", "many", "many/c"})
      EXPECT_EQ(mode_of(base / made), directory) << made << " under umask " << umask_bits;
    for (const fs::path& made : {fs::path("one/a.txt"), fs::path("made/e.txt"), temp->path().lexically_relative(base)})
      EXPECT_EQ(mode_of(base / made), file) << made << " under umask " << umask_bits;
    ASSERT_TRUE(replace_file_flushed(base / "one" / "token", "t", ReplaceOptions{.mode = 0600}));
    EXPECT_EQ(mode_of(base / "one" / "token"), 0600u);
  }
  // A file in the way of a directory fails; one that exists is no error.
  dir.write("file", "x");
  auto blocked = make_dirs_default_mode(dir.path() / "file" / "sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().full(), "Not a directory (os error 20)");
  EXPECT_TRUE(make_dirs_default_mode(dir.path() / "u22" / "made/"));
}

// Directories made for credentials: exact modes under any umask, the group
// on the last one only, and nothing changed on directories that exist.
TEST(MakeDirsFixedMode, ModesWhateverTheUmaskAndGroupOnTheLastOnly) {
  TempDir dir;
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  for (mode_t umask_bits : {mode_t{0}, mode_t{0077}, mode_t{0027}}) {
    UmaskGuard guard(umask_bits);
    const fs::path base = dir.path() / fmt::format("u{:o}", umask_bits);
    const fs::path creds = base / "etc" / "vector" / "corvane";
    auto made = make_dirs_fixed_mode(creds, 0750, group);
    ASSERT_TRUE(made) << made.error().full();
    EXPECT_FALSE(made->group_refused);
    for (const fs::path& p : {base, base / "etc", base / "etc" / "vector"}) {
      EXPECT_EQ(mode_of(p), 0755u) << p;
      if (group != ::getegid()) {
        EXPECT_NE(gid_of(p), group) << p;
      }
    }
    EXPECT_EQ(mode_of(creds), 0750u);
    EXPECT_EQ(gid_of(creds), group);
    // Files below them through replace_file_flushed's parents keep the same rule.
    const fs::path env = base / "etc" / "default" / "vector";
    ASSERT_TRUE(replace_file_flushed(env, "A=1\n", ReplaceOptions{.mode = 0640, .parents_mode = 0755}));
    EXPECT_EQ(mode_of(env.parent_path()), 0755u);
  }
  // A trailing "/" or "/." names the same directory: it is the one made
  // with the mode and group asked for.
  for (const char* tail : {"slash/", "dot/."}) {
    const fs::path given = dir.path() / "tails" / tail;
    ASSERT_TRUE(make_dirs_fixed_mode(given, 0750, group)) << tail;
    const fs::path named = dir.path() / "tails" / std::string_view(tail).substr(0, std::string_view(tail).find('/'));
    EXPECT_EQ(mode_of(named), 0750u) << tail;
    EXPECT_EQ(gid_of(named), group) << tail;
  }
  // Existing directories keep their mode and group; a file in the way fails.
  const fs::path kept = dir.path() / "kept";
  fs::create_directories(kept);
  ::chmod(kept.c_str(), 0700);
  ASSERT_TRUE(make_dirs_fixed_mode(kept, 0755, std::nullopt));
  EXPECT_EQ(mode_of(kept), 0700u);
  dir.write("file", "x");
  auto blocked = make_dirs_fixed_mode(dir.path() / "file" / "sub", 0755, std::nullopt);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().full(), "Not a directory (os error 20)");
}

}  // namespace file_write_test
}  // namespace cv::core
