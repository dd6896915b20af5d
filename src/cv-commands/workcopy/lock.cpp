/*
 * Opens the store directory below a root without following links, then opens or creates a lock
 * file in it with openat. It takes a flock on that file through `acquire`, which retries
 * non-blocking attempts until the lock is free or the wait's limit passes. `lock_working_copy` and
 * `lock_submissions` each return a `WorkingCopyLock` that owns the descriptor; closing it releases
 * the lock. `change_mode` runs `acquire` again on the same descriptor. `LockWait`'s hooks can
 * replace the notice, the sleep and the clock, as the tests do.
 */
#include "cv-commands/workcopy/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/layout.hpp"
#include "cv-core/below.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/io.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAnyCommand = "another corvctl command";
constexpr std::string_view kSubmit = "another `corvctl changeset submit`";

// The store below `root`, reached following no link (made when `create`),
// so that no lock file is ever made outside the working copy.
core::Result<core::Dir> open_store(const fs::path& root, bool create) {
  // Only an exclusive working-copy lock passes `create`, so a shared lock or a submit lock needs
  // ".corvane" to exist already.
  if (create) {
    // The root is the directory the caller chose (a pull makes it).
    auto made = core::make_dirs_default_mode(root);
    if (!made) return core::fail(std::move(made).error().context(fmt::format("creating {}", root.string())));
  }
  const core::Dir top = CV_TRY(open_root(root));
  const std::string_view store = StoreLayout::Rel::store;
  auto way = core::open_dir_below(top, store, create);
  if (!way)
    return core::fail(
        std::move(way).error().context(fmt::format("{} {}", create ? "creating" : "reading", (root / store).string())));
  // Any way other than `open` becomes an error here; the tests show a ".corvane" that is a
  // symbolic link reported as "is a symbolic link", with no lock file made at its target.
  if (way->way != core::Way::open)
    return core::fail(way_error(top, *way).context(fmt::format("locking {}", (root / store).string())));
  return std::move(way->dir);
}

core::Error lock_error(const fs::path& path, int err) {
  return core::Error(core::os_error(err)).context(fmt::format("locking {}", path.string()));
}

// Tries without blocking until the lock is free or the wait runs out; the
// first failed try says what the command waits for.
core::Status acquire(int fd, LockMode mode, const fs::path& root, const fs::path& path, std::string_view holder,
                     const LockWait& wait) {
  // A negative descriptor is the read-only working copy that has no lock file. There is nothing to
  // lock, so this counts as success.
  if (fd < 0) return {};
  // LOCK_NB makes each try return at once with EWOULDBLOCK while another process holds the lock,
  // so this loop alone decides how long to wait.
  const int operation = (mode == LockMode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  auto now = [&] { return wait.now ? wait.now() : std::chrono::steady_clock::now(); };
  std::optional<std::chrono::steady_clock::time_point> start;
  for (;;) {
    if (::flock(fd, operation) == 0) return {};
    // A try interrupted by a signal is repeated at once and does not count as a failed try.
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return core::fail(lock_error(path, errno));
    // `start` is set only on the first busy try, so the notice is printed once and the limit is
    // measured from that try. With a zero limit, as in the test's no_wait, the second busy try
    // fails.
    if (!start) {
      start = now();
      if (wait.notice)
        wait.notice(fmt::format("waiting for {} to finish with the working copy {}", holder,
                                core::shown_text(root.string())));
    } else if (now() - *start >= wait.limit) {
      return core::failf("the working copy {} is busy: {} has held {} for {} seconds; try again once it has finished",
                         root.string(), holder, path.string(),
                         std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count());
    }
    if (wait.sleep)
      wait.sleep(wait.pause);
    else
      std::this_thread::sleep_for(wait.pause);
  }
}

}  // namespace

// `holder_` is a string_view; the callers here pass only the namespace-scope constants kAnyCommand
// and kSubmit.
WorkingCopyLock::WorkingCopyLock(int fd, fs::path root, fs::path path, std::string_view holder, LockMode mode)
    : fd_(fd), root_(std::move(root)), path_(std::move(path)), holder_(holder), mode_(mode) {}

// The moved-from lock is left with fd -1, so its destructor closes nothing and the lock stays held
// by the new owner.
WorkingCopyLock::WorkingCopyLock(WorkingCopyLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      root_(std::move(other.root_)),
      path_(std::move(other.path_)),
      holder_(other.holder_),
      mode_(other.mode_) {}

WorkingCopyLock& WorkingCopyLock::operator=(WorkingCopyLock&& other) noexcept {
  if (this != &other) {
    // Closing our own descriptor first releases whatever lock it held before the other's
    // descriptor is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    root_ = std::move(other.root_);
    path_ = std::move(other.path_);
    holder_ = other.holder_;
    mode_ = other.mode_;
  }
  return *this;
}

WorkingCopyLock::~WorkingCopyLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

// `mode_` changes only after `acquire` succeeds. On a descriptor of -1, the change succeeds
// without locking anything.
core::Status WorkingCopyLock::change_mode(LockMode mode, const LockWait& wait) {
  if (mode == mode_) return {};
  CV_TRY(acquire(fd_, mode, root_, path_, holder_, wait));
  mode_ = mode;
  return {};
}

core::Result<WorkingCopyLock> lock_working_copy(const fs::path& root, LockMode mode, const LockWait& wait) {
  // The full path serves only for messages and for its file name; the file is opened relative to
  // the store's descriptor.
  const fs::path path = StoreLayout(root).lock;
  const core::Dir store = CV_TRY(open_store(root, mode == LockMode::exclusive));
  const std::string name = path.filename().string();
  // O_NOFOLLOW makes a lock file that is a symbolic link fail to open, instead of creating or
  // locking its target.
  int fd = ::openat(store.fd(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Only a shared lock falls back to read-only, and only on permission or read-only file system
  // errors; an exclusive lock reports them.
  if (fd < 0 && mode == LockMode::shared && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A working copy this user may only read: its lock file if there is
    // one, else nothing, since nobody can change it either.
    fd = ::openat(store.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No lock file, or one this user cannot open at all: the lock is held on nothing (fd -1).
    if (fd < 0 && (errno == ENOENT || errno == EACCES)) return WorkingCopyLock(-1, root, path, kAnyCommand, mode);
  }
  if (fd < 0) return core::fail(lock_error(path, errno));
  // The lock owns the descriptor before `acquire` runs, so a failed or timed-out wait closes it on
  // return.
  WorkingCopyLock lock(fd, root, path, kAnyCommand, mode);
  CV_TRY(acquire(fd, mode, root, path, kAnyCommand, wait));
  return lock;
}

core::Result<WorkingCopyLock> lock_submissions(const fs::path& root, const LockWait& wait) {
  const fs::path path = StoreLayout(root).submit_lock;
  // A submit never creates ".corvane": it fails when the working copy has none.
  const core::Dir store = CV_TRY(open_store(root, false));
  const int fd = ::openat(store.fd(), path.filename().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return core::fail(lock_error(path, errno));
  WorkingCopyLock lock(fd, root, path, kSubmit, LockMode::exclusive);
  CV_TRY(acquire(fd, LockMode::exclusive, root, path, kSubmit, wait));
  return lock;
}

}  // namespace cv::commands
