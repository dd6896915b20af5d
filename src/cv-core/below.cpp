/*
 * Opens directories below a base directory descriptor without following any link or leaving the
 * base, and acts on entries relative to such descriptors: stat, rename, remove, remove a whole
 * tree, read a link. A Dir owns one descriptor and the path it was reached by, and closes the
 * descriptor when destroyed. open_dir_below first tries one openat2 confined to the base. When the
 * kernel refuses openat2, or the failure needs explaining, a walk opens one segment at a time. The
 * walk reports whether the way is open, missing, or blocked by a named entry.
 */
#include "cv-core/below.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <utility>
#include <vector>

#include "cv-core/io.hpp"

namespace cv::core {

namespace {

constexpr mode_t kWalkDirMode = 0755;

// Copies the view so the system calls receive a null-terminated name.
std::string name_of(std::string_view name) { return std::string(name); }

// openat2 with the resolution that follows no link and never leaves the
// directory; nothing when the kernel has no openat2 (or a filter refuses
// it), so that the caller walks instead.
std::optional<int> open_beneath(int dir_fd, const std::string& rel) {
#ifdef SYS_openat2
  // Shared by all calls: once openat2 proves unavailable, later calls skip it and walk.
  static std::atomic<bool> unavailable = false;
  if (!unavailable.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // Yields a descriptor, or -1 with errno left for the caller; after ENOSYS, EPERM or E2BIG it
    // yields nothing. Interrupted and EAGAIN attempts are retried.
    for (;;) {
      const long fd = ::syscall(SYS_openat2, dir_fd, rel.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ENOSYS || errno == EPERM || errno == E2BIG) break;
      return -1;
    }
    unavailable.store(true, std::memory_order_relaxed);
  }
#endif
  return std::nullopt;
}

// One step of a walk: the directory `name` of `dir_fd`, never a link.
int open_step(int dir_fd, const std::string& name) {
  // O_NOFOLLOW makes a link at this segment fail rather than be entered.
  return ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empty segments are dropped: "a//b/" gives "a" and "b".
std::vector<std::string> segments_of(std::string_view rel) {
  std::vector<std::string> out;
  while (!rel.empty()) {
    const auto slash = rel.find('/');
    std::string_view segment = rel.substr(0, slash);
    if (!segment.empty()) out.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return out;
}

// The walk, creating missing directories when asked: where it stops tells
// what is in the way.
Result<DirBelow> walk_below(const Dir& base, std::string_view rel, bool create) {
  DirBelow out;
  // Works on a duplicate, so closing `at` at each step never closes the base's descriptor.
  int at = ::fcntl(base.fd(), F_DUPFD_CLOEXEC, 0);
  if (at < 0) return fail(os_error(errno));
  std::string walked;
  for (const std::string& segment : segments_of(rel)) {
    if (!walked.empty()) walked += '/';
    walked += segment;
    int next = open_step(at, segment);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST is accepted because the directory may appear between the failed open and mkdirat;
      // the reopen then checks what is there.
      if (::mkdirat(at, segment.c_str(), kWalkDirMode) != 0 && errno != EEXIST) {
        const int err = errno;
        ::close(at);
        return fail(os_error(err));
      }
      next = open_step(at, segment);
    }
    if (next < 0) {
      const int err = errno;
      struct stat st {};
      // Looks at the entry itself, unfollowed, to tell a missing entry from one present but not a
      // directory.
      const bool present = ::fstatat(at, segment.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      ::close(at);
      if (err == ENOENT && !present) {
        out.way = Way::missing;
        return out;
      }
      // Example: walking "a/b/c" where b is a link stops with blocker "a/b" and blocker_is_link
      // true; if b is a plain file, blocker_is_link is false.
      if (err == ELOOP || err == ENOTDIR || (present && !S_ISDIR(st.st_mode))) {
        out.way = Way::blocked;
        out.blocker = walked;
        out.blocker_is_link = present && S_ISLNK(st.st_mode);
        return out;
      }
      return fail(os_error(err));
    }
    ::close(at);
    at = next;
  }
  out.way = Way::open;
  out.dir = Dir(at, rel.empty() ? base.path() : base.path() / std::string(rel));
  return out;
}

}  // namespace

// The moved-from Dir keeps -1, so its destructor closes nothing; assignment first closes any
// descriptor this one held.
Dir::Dir(Dir&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Dir> Dir::dup() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(os_error(errno));
  return Dir(fd, path_);
}

Result<Dir> open_directory(const std::filesystem::path& path) {
  // An empty path opens the current directory, while the Dir keeps the empty path.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  return Dir(fd, path);
}

Result<DirBelow> open_dir_below(const Dir& base, std::string_view rel, bool create) {
  // "." and ".." segments are refused before any open, so rel cannot climb out of the base.
  for (const std::string& segment : segments_of(rel))
    if (segment == "." || segment == "..") return failf("{} is not a path below {}", rel, base.path().string());
  // An empty rel means the base itself, returned as a duplicate with its own lifetime.
  if (rel.empty()) {
    DirBelow out;
    out.way = Way::open;
    out.dir = CV_TRY(base.dup());
    return out;
  }
  const std::string path(rel);
  if (std::optional<int> fd = open_beneath(base.fd(), path)) {
    if (*fd >= 0) {
      DirBelow out;
      out.way = Way::open;
      out.dir = Dir(*fd, base.path() / path);
      return out;
    }
    // Without create, a missing entry on the way is answered at once; with create, the walk makes
    // it.
    if (errno == ENOENT && !create) {
      DirBelow out;
      out.way = Way::missing;
      return out;
    }
    // The walk names what is in the way, and makes what is missing.
    if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR && errno != EXDEV) return fail(os_error(errno));
  }
  // Reached when openat2 is unavailable or failed with ENOENT, ELOOP, ENOTDIR or EXDEV.
  return walk_below(base, rel, create);
}

// Example: "a/b/c" gives "a/b" and "c"; "c" gives an empty directory part and "c".
std::pair<std::string_view, std::string_view> split_last(std::string_view rel) {
  const auto slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

Result<RenameResult> rename_at(const Dir& from_dir, std::string_view from, const Dir& to_dir, std::string_view to,
                               RenameMode mode) {
  const unsigned flags = mode == RenameMode::no_replace ? RENAME_NOREPLACE
                         : mode == RenameMode::exchange ? RENAME_EXCHANGE
                                                        : 0u;
  const std::string a = name_of(from), b = name_of(to);
  if (::renameat2(from_dir.fd(), a.c_str(), to_dir.fd(), b.c_str(), flags) == 0) return RenameResult::done;
  const int err = errno;
  // A flag the kernel or file system lacks is reported as unsupported rather than as an error, so
  // the caller can take another way.
  if (flags != 0 && (err == EINVAL || err == ENOSYS)) return RenameResult::unsupported;
  if (mode == RenameMode::no_replace && err == EEXIST) return RenameResult::target_exists;
  if (mode == RenameMode::exchange && err == ENOENT) {
    // Which of the two is missing: only a missing target is an answer.
    struct stat st {};
    if (::fstatat(from_dir.fd(), a.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return RenameResult::target_missing;
  }
  // Any other failure, a missing source of an exchange included, is an error.
  return fail(os_error(err));
}

// Describes the entry itself, a link unfollowed; a missing entry is an empty optional, not an
// error.
Result<std::optional<struct stat>> status_at(const Dir& dir, std::string_view name) {
  struct stat st {};
  if (::fstatat(dir.fd(), name_of(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return std::optional<struct stat>(st);
  if (errno == ENOENT) return std::optional<struct stat>();
  return fail(os_error(errno));
}

Status remove_at(const Dir& dir, std::string_view name) {
  // A missing entry counts as removed; without AT_REMOVEDIR, a directory is refused.
  if (::unlinkat(dir.fd(), name_of(name).c_str(), 0) != 0 && errno != ENOENT) return fail(os_error(errno));
  return {};
}

// Returns false for a directory still holding entries, a missing entry or a non-directory, without
// telling which.
bool remove_empty_dir_at(const Dir& dir, std::string_view name) {
  return ::unlinkat(dir.fd(), name_of(name).c_str(), AT_REMOVEDIR) == 0;
}

namespace {

// Removes everything below the directory open as `fd` (which it closes),
// never following a link: a link is removed as an entry of its own.
Status empty_directory(int fd) {
  // On success the listing owns fd and closedir at the end closes it; on failure fd is closed
  // here.
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  // All names are gathered before any removal, so the listing is not read while its directory
  // changes.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int dir_fd = ::dirfd(listing);
  Status status;
  // Only the first error is kept; the loop goes on removing what it can.
  auto failed = [&](int err) {
    if (status) status = fail(os_error(err));
  };
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    // Linux answers EISDIR and POSIX allows EPERM when unlink meets a directory; either one leads
    // to emptying and removing it.
    if (errno != EISDIR && errno != EPERM) {
      failed(errno);
      continue;
    }
    // Opened unfollowed, so a link put in its place after the listing fails here instead of being
    // entered.
    const int sub = open_step(dir_fd, name);
    if (sub < 0) {
      if (errno != ENOENT) failed(errno);
      continue;
    }
    if (auto emptied = empty_directory(sub); !emptied && status) status = std::move(emptied);
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) failed(errno);
  }
  ::closedir(listing);
  return status;
}

}  // namespace

// Tries the entry as a file first; only a directory is opened, emptied and then removed. A missing
// entry at either step is success.
Status remove_tree_at(const Dir& dir, std::string_view name) {
  const std::string entry = name_of(name);
  if (::unlinkat(dir.fd(), entry.c_str(), 0) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return fail(os_error(errno));
  const int fd = open_step(dir.fd(), entry);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return fail(os_error(errno));
  }
  CV_TRY(empty_directory(fd));
  if (::unlinkat(dir.fd(), entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(os_error(errno));
  return {};
}

// The result of fsync is ignored.
void sync_directory(const Dir& dir) { (void)::fsync(dir.fd()); }

// Estimates how many more descriptors may be opened: the soft RLIMIT_NOFILE less the entries of
// /proc/self/fd.
std::size_t descriptors_left() {
  rlimit limit{};
  // A failed query or an unlimited limit gives the fixed answer 4096.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  std::size_t open = 0;
  // The count includes ".", ".." and the listing's own descriptor, so it runs three above the
  // other open descriptors. An unreadable /proc subtracts nothing. Example: a soft limit of 1024
  // with 13 entries listed gives 1011.
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    while (::readdir(listing)) ++open;
    ::closedir(listing);
  }
  // A count at or above the limit gives 0 instead of wrapping.
  return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur) - open : 0;
}

Result<std::string> read_link_at(const Dir& dir, std::string_view name) {
  const std::string entry = name_of(name);
  std::string target(256, '\0');
  for (;;) {
    // readlinkat adds no terminator and truncates silently, so a result that fills the buffer may
    // be cut; the buffer is then doubled and the read repeated.
    const ssize_t n = ::readlinkat(dir.fd(), entry.c_str(), target.data(), target.size());
    if (n < 0) return fail(os_error(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace cv::core
