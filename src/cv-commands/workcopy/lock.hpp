// The lock of a working copy: an advisory lock (flock) on ".corvane/lock".
// Commands that write working files or base.json hold it exclusively while
// they run; commands that only read hold it shared, so that none of them
// sees, or finishes, an update that another live process is making.
//
// `changeset submit` also holds ".corvane/submit.lock" exclusively for its
// whole run, taken before the working copy's lock: a submit lets readers in
// while it waits for the server, and the change from that shared lock back
// to the exclusive one is not atomic, so without it a second submit could
// slip in there, read base.json before the first one's change set is
// recorded in it, and create a second change set. Only submits take it, so
// no other command ever waits for a submit's requests on its account.
//
// Lock files are created once and never removed: a process that waits on
// a file another one has just removed would get a lock nobody else sees.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::commands {

enum class LockMode : std::uint8_t { shared, exclusive };

/// How a command waits while another one holds the lock: it says once what
/// it waits for, tries again after each pause, and gives up after `limit`.
struct LockWait {
  /// Receives one line for standard error.
  std::function<void(std::string_view line)> notice;
  std::function<void(std::chrono::milliseconds pause)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::chrono::milliseconds pause{100};
  std::chrono::milliseconds limit{std::chrono::seconds(60)};
};

/// A held lock, released when the value is destroyed (or the process ends).
class WorkingCopyLock {
 public:
  WorkingCopyLock(WorkingCopyLock&& other) noexcept;
  WorkingCopyLock& operator=(WorkingCopyLock&& other) noexcept;
  WorkingCopyLock(const WorkingCopyLock&) = delete;
  WorkingCopyLock& operator=(const WorkingCopyLock&) = delete;
  ~WorkingCopyLock();

  /// The working copy's root, as the lock was asked for it.
  const std::filesystem::path& root() const { return root_; }
  /// The file the lock is taken on.
  const std::filesystem::path& path() const { return path_; }
  LockMode mode() const { return mode_; }
  /// Takes the other mode on the same lock file, waiting as `wait` says.
  /// The change is not atomic: another command may hold the lock between.
  core::Status change_mode(LockMode mode, const LockWait& wait);

 private:
  friend core::Result<WorkingCopyLock> lock_working_copy(const std::filesystem::path&, LockMode, const LockWait&);
  friend core::Result<WorkingCopyLock> lock_submissions(const std::filesystem::path&, const LockWait&);
  WorkingCopyLock(int fd, std::filesystem::path root, std::filesystem::path path, std::string_view holder,
                  LockMode mode);
  int fd_ = -1;
  std::filesystem::path root_;
  std::filesystem::path path_;
  std::string_view holder_;  // who holds it, in the waiting messages
  LockMode mode_ = LockMode::shared;
};

/// Locks the working copy at `root` in `mode`. An exclusive lock creates
/// ".corvane" when it is missing (the first pull into a directory). A shared
/// lock on a lock file that cannot be created (a read-only working copy) is
/// taken on nothing: no command can write there either.
core::Result<WorkingCopyLock> lock_working_copy(const std::filesystem::path& root, LockMode mode,
                                                const LockWait& wait);

/// Takes ".corvane/submit.lock" of the working copy at `root` exclusively,
/// waiting as `wait` says: one `changeset submit` at a time. Take it before
/// the working copy's lock and keep it for the whole command.
core::Result<WorkingCopyLock> lock_submissions(const std::filesystem::path& root, const LockWait& wait);

}  // namespace cv::commands
