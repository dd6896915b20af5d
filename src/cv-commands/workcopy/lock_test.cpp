#include "cv-commands/workcopy/lock.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace workcopy_lock_test {

namespace fs = std::filesystem;
using cv::testing::TempDir;

// One submit at a time: a second one waits, says for what, and gives up;
// the working copy's lock stays free for every other command meanwhile.
TEST(SubmitLock, KeepsOutSubmitsOnly) {
  const LockWait no_wait{.sleep = [](std::chrono::milliseconds) {}, .limit = {}};
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  ASSERT_TRUE(lock_working_copy(root, LockMode::exclusive, {}));  // makes ".corvane"
  auto first = lock_submissions(root, {});
  ASSERT_TRUE(first) << first.error().full();
  EXPECT_EQ(first->path(), root / ".corvane/submit.lock");

  for (LockMode mode : {LockMode::shared, LockMode::exclusive}) {
    auto other = lock_working_copy(root, mode, no_wait);
    EXPECT_TRUE(other) << other.error().full();
  }

  std::chrono::steady_clock::time_point at{};
  std::vector<std::string> notices;
  auto second = lock_submissions(root, LockWait{.notice = [&](std::string_view line) { notices.emplace_back(line); },
                                                .sleep = [&](std::chrono::milliseconds pause) { at += pause; },
                                                .now = [&] { return at; }});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().full(),
            fmt::format("the working copy {} is busy: another `corvctl changeset submit` has held {} for 60 seconds; "
                        "try again once it has finished",
                        root.string(), (root / ".corvane/submit.lock").string()));
  EXPECT_EQ(notices, (std::vector<std::string>{fmt::format(
                         "waiting for another `corvctl changeset submit` to finish with the working copy {}",
                         root.string())}));

  first = std::unexpected(core::Error("released"));
  EXPECT_TRUE(lock_submissions(root, no_wait));
}

// The store is reached following no link: a ".corvane" that is a link to
// another directory gets no lock file there, for any lock.
TEST(WorkingCopyLock, NoLockFileIsMadeThroughALinkedStore) {
  TempDir dir;
  const fs::path root = dir.path() / "wc";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(root);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root / ".corvane");
  const std::string blocked = fmt::format("{} is a symbolic link", (root / ".corvane").string());
  for (LockMode mode : {LockMode::shared, LockMode::exclusive}) {
    auto lock = lock_working_copy(root, mode, {});
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().full().find(blocked), std::string::npos) << lock.error().full();
  }
  auto submit = lock_submissions(root, {});
  ASSERT_FALSE(submit);
  EXPECT_NE(submit.error().full().find(blocked), std::string::npos) << submit.error().full();
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace workcopy_lock_test
}  // namespace cv::commands
