#include "cv-core/file_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-core/io.hpp"

namespace cv::core {
namespace {

// The usual modes of a file and a directory that hold no credential, given
// at creation so that the umask narrows them.
constexpr mode_t kUsualFileMode = 0644;
constexpr mode_t kUsualDirMode = 0755;

// The mode a new file is created with: the one asked, or the usual one.
mode_t creation_mode(std::optional<std::uint32_t> mode) {
  return mode ? static_cast<mode_t>(*mode & 0777) : kUsualFileMode;
}

// Gives a file just created, still empty, its owner and group and then, when
// one is asked, its exact mode (fchmod, so that the umask cannot widen or
// narrow it); without one it keeps the usual mode the umask narrowed.
Status give_attributes(int fd, std::optional<std::uint32_t> mode, std::optional<uid_t> owner,
                       std::optional<gid_t> group, ReplaceReport& report, bool group_is_required) {
  if (owner || group) {
    uid_t uid = owner ? *owner : static_cast<uid_t>(-1);
    gid_t gid = group ? *group : static_cast<gid_t>(-1);
    if (::fchown(fd, uid, gid) != 0) {
      int err = errno;
      if (err != EPERM || group_is_required || owner) return fail(os_error(err));
      report.group_refused = true;
    }
  }
  // After fchown: changing the owner may clear set-id bits.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return fail(os_error(errno));
  return {};
}

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Creates a file at a name of the caller's own in `dir_fd`, exclusively: a
// leftover at that name (a link too) is removed, never followed.
Result<int> create_replacing_leftover(int dir_fd, const char* name, std::optional<std::uint32_t> mode) {
  int fd = ::openat(dir_fd, name, kNewFileFlags, creation_mode(mode));
  if (fd < 0 && errno == EEXIST && ::unlinkat(dir_fd, name, 0) == 0)
    fd = ::openat(dir_fd, name, kNewFileFlags, creation_mode(mode));
  if (fd < 0) return fail(os_error(errno));
  return fd;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The file a followed link names; relative links are read from the link's
// directory. Chains are followed to their end.
Result<std::filesystem::path> resolve_link_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
    std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return fail(os_error(ec.value()));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return fail(os_error(ELOOP));
}

// Makes one directory owner-only, then gives it its group and mode through
// a descriptor (a link put in its place is not followed). EEXIST: someone
// else made it meanwhile, and it is left as it is.
Status make_dir(const std::filesystem::path& dir, std::uint32_t mode, std::optional<gid_t> group,
                ReplaceReport& report) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return fail(os_error(errno));
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  int err = 0;
  if (group && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) {
    if (errno == EPERM) report.group_refused = true;
    else err = errno;
  }
  if (!err && ::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) err = errno;
  ::close(fd);
  if (err) return fail(os_error(err));
  return {};
}

// The directories of `dir`'s chain that do not exist yet, from `dir` up to
// the first that exists. "a/b/" and "a/b/." name "a/b": without the
// normalising, "a/b" would count as a parent of the directory asked for.
Result<std::vector<std::filesystem::path>> missing_directories(const std::filesystem::path& dir) {
  std::filesystem::path target = dir.lexically_normal();
  if (!target.has_filename() && target.has_parent_path() && target != target.root_path())
    target = target.parent_path();
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = target; !p.empty();) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(os_error(errno));
    missing.push_back(p);
    std::filesystem::path parent = p.parent_path();
    if (parent == p) break;
    p = std::move(parent);
  }
  return missing;
}

}  // namespace

Result<ReplaceReport> make_dirs_fixed_mode(const std::filesystem::path& dir, std::uint32_t mode,
                                           std::optional<gid_t> group, std::uint32_t parents_mode) {
  const std::vector<std::filesystem::path> missing = CV_TRY(missing_directories(dir));
  ReplaceReport report;
  for (std::size_t k = missing.size(); k-- > 0;) {
    if (k == 0) CV_TRY(make_dir(missing[k], mode, group, report));
    else CV_TRY(make_dir(missing[k], parents_mode, std::nullopt, report));
  }
  return report;
}

Status make_dirs_default_mode(const std::filesystem::path& dir) {
  // From the first missing one down, each with the usual mode; one made
  // meanwhile by someone else (EEXIST) is taken as it is.
  const std::vector<std::filesystem::path> missing = CV_TRY(missing_directories(dir));
  for (std::size_t k = missing.size(); k-- > 0;)
    if (::mkdir(missing[k].c_str(), kUsualDirMode) != 0 && errno != EEXIST) return fail(os_error(errno));
  return {};
}

namespace {

constexpr std::string_view kTempPrefix = ".corvctl-";
constexpr std::string_view kTempSuffix = ".tmp";
// Names tried before giving up: more temporaries of one id in one
// directory than any run makes.
constexpr int kTempNameTries = 10000;

// The process that made a temporary of the one form; nothing for any other
// name.
std::optional<pid_t> temp_owner(std::string_view name) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
      !name.ends_with(kTempSuffix))
    return std::nullopt;
  name = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

// flock without waiting; false when another open file holds a lock on it.
// Nothing when the file system has no such locks.
std::optional<bool> try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return std::nullopt;
  }
}

// Whether the entry open as `fd` is the one at `rel` of the directory
// `dir_fd` now.
bool is_entry_at(int fd, int dir_fd, const char* rel) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir_fd, rel, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Locks a temporary this process has just made at `rel` of `dir_fd` (open
// as `fd`). False when a remover took its lock first, or removed it
// meanwhile: the name is given up, the remover removes it.
bool hold_new_temp(int fd, int dir_fd, const char* rel) {
  return try_lock(fd) != std::optional<bool>(false) && is_entry_at(fd, dir_fd, rel);
}

bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The file inside a temporary directory that its maker locks: a directory
// cannot be opened for writing, and file systems that emulate flock with
// POSIX locks (NFS) give an exclusive lock only on a descriptor that is.
constexpr const char* kDirLock = ".lock";

// Opens what a remover asks the lock of, for the temporary `name` of
// `dir_fd`: a file for writing (as its maker holds it), a directory's lock
// file; for reading only where this process may not write. `rel` receives
// the path of what was opened, relative to `dir_fd`.
int open_lock_of(int dir_fd, const std::string& name, std::string& rel) {
  auto open_file = [](int at, const char* file) {
    int fd = ::openat(at, file, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::openat(at, file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
  };
  rel = name;
  int fd = open_file(dir_fd, name.c_str());
  if (fd >= 0 || errno != EISDIR) return fd;
  const int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return -1;
  fd = open_file(sub, kDirLock);
  if (fd >= 0) {
    rel = name + "/" + kDirLock;
    ::close(sub);
    return fd;
  }
  // No lock file (its maker died before making it): the directory's own.
  return sub;
}

// Removes the temporary `name` of `dir`, of the one form, made by process
// `pid`, when its maker has ended: nobody holds its lock (taken here while
// it goes, so that no one else takes it meanwhile). Where there is no lock
// to ask (a link, a file system without locks, a file this process may not
// open), the process id decides: a process that has ended, and been
// reaped, is no longer there to be signalled; one of another user is
// (EPERM), and its files stay.
void remove_if_stale(const Dir& dir, const std::string& name, pid_t pid) {
  std::string rel;
  const int fd = open_lock_of(dir.fd(), name, rel);
  bool stale = false;
  if (fd < 0) {
    stale = errno != ENOENT && process_has_ended(pid);
  } else if (std::optional<bool> locked = try_lock(fd)) {
    stale = *locked && is_entry_at(fd, dir.fd(), rel.c_str());
  } else {
    stale = process_has_ended(pid);
  }
  if (stale) (void)remove_tree_at(dir, name);
  if (fd >= 0) ::close(fd);
}

}  // namespace

std::string TempNames::next() {
  return fmt::format("{}{}-{}{}", kTempPrefix, pid_ ? pid_ : ::getpid(), count_++, kTempSuffix);
}

TempNames& process_temp_names() {
  static TempNames names;
  return names;
}

HeldTemp::HeldTemp(HeldTemp&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

HeldTemp& HeldTemp::operator=(HeldTemp&& other) noexcept {
  if (this != &other) {
    (void)release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldTemp::~HeldTemp() { (void)release(); }

Status HeldTemp::release() {
  if (fd_ < 0) return {};
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0) return fail(os_error(errno));
  return {};
}

namespace {

// A new temporary file in `dir`, held, with its attributes and no bytes.
Result<HeldTemp> create_temp_file(const Dir& dir, const FileAttributes& attributes, ReplaceReport& report,
                                  bool group_is_required, TempNames& names, std::filesystem::path* tried) {
  for (int i = 0; i < kTempNameTries; ++i) {
    const std::string name = names.next();
    std::filesystem::path path = dir.path() / name;
    if (tried) *tried = path;
    int fd = ::openat(dir.fd(), name.c_str(), kNewFileFlags, creation_mode(attributes.mode));
    if (fd < 0) {
      if (errno == EEXIST) continue;  // in use, or a leftover: never taken over
      return fail(os_error(errno));
    }
    if (!hold_new_temp(fd, dir.fd(), name.c_str())) {
      ::close(fd);
      continue;
    }
    if (auto given = give_attributes(fd, attributes.mode, attributes.owner, attributes.group, report,
                                     group_is_required);
        !given) {
      ::close(fd);
      (void)::unlinkat(dir.fd(), name.c_str(), 0);
      return std::unexpected(std::move(given).error());
    }
    return HeldTemp(std::move(path), fd);
  }
  return fail(os_error(EEXIST));
}

}  // namespace

Result<HeldTemp> write_temp_file(const Dir& dir, std::string_view bytes, const FileAttributes& attributes, Flush flush,
                                 TempNames& names, std::filesystem::path* tried) {
  ReplaceReport report;
  HeldTemp temp = CV_TRY(create_temp_file(dir, attributes, report, attributes.group.has_value(), names, tried));
  Status written = write_all(temp.fd(), bytes);
  if (written && flush == Flush::now && ::fsync(temp.fd()) != 0) written = fail(os_error(errno));
  if (!written) {
    (void)::unlinkat(dir.fd(), temp.path().filename().c_str(), 0);
    return std::unexpected(std::move(written).error());
  }
  return temp;
}

Result<HeldTemp> write_temp_file(const std::filesystem::path& dir, std::string_view bytes,
                                 const FileAttributes& attributes, Flush flush, TempNames& names,
                                 std::filesystem::path* tried) {
  auto opened = open_directory(dir);
  if (!opened) {
    if (tried) *tried = dir / names.next();  // the name it would have taken
    return std::unexpected(std::move(opened).error());
  }
  return write_temp_file(*opened, bytes, attributes, flush, names, tried);
}

Result<HeldTemp> create_temp_directory(const std::filesystem::path& dir, TempNames& names) {
  const Dir in = CV_TRY(open_directory(dir));
  return create_temp_directory(in, names);
}

Result<HeldTemp> create_temp_directory(const Dir& in, TempNames& names) {
  for (int i = 0; i < kTempNameTries; ++i) {
    const std::string name = names.next();
    if (::mkdirat(in.fd(), name.c_str(), kUsualDirMode) != 0) {
      if (errno == EEXIST) continue;
      return fail(os_error(errno));
    }
    const int dir_fd = ::openat(in.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;  // removed or replaced meanwhile
      return fail(os_error(errno));
    }
    // The directory's own lock keeps removers that find no lock file yet
    // away while it is made; the lock file's is the one that counts.
    if (try_lock(dir_fd) == std::optional<bool>(false)) {
      ::close(dir_fd);
      continue;  // a remover took it first
    }
    const int fd = ::openat(dir_fd, kDirLock, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      ::close(dir_fd);
      if (err == ENOENT) continue;  // removed meanwhile
      return fail(os_error(err));
    }
    const bool held = hold_new_temp(fd, dir_fd, kDirLock) && is_entry_at(dir_fd, in.fd(), name.c_str());
    ::close(dir_fd);
    if (!held) {
      ::close(fd);
      continue;
    }
    return HeldTemp(in.path() / name, fd);
  }
  return fail(os_error(EEXIST));
}

void remove_stale_temps(const Dir& dir) {
  static std::mutex mutex;
  static std::unordered_set<std::string> looked_at;
  {
    std::lock_guard lock(mutex);
    if (looked_at.contains(dir.path().native())) return;
  }
  const int fd = ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::vector<std::pair<std::string, pid_t>> temps;
  while (const dirent* entry = ::readdir(listing))
    if (const auto owner = temp_owner(entry->d_name)) temps.emplace_back(entry->d_name, *owner);
  ::closedir(listing);
  for (const auto& [name, owner] : temps) remove_if_stale(dir, name, owner);
  std::lock_guard lock(mutex);
  looked_at.insert(dir.path().native());
}

void remove_stale_temps(const std::filesystem::path& dir) {
  auto opened = open_directory(dir);
  if (opened) remove_stale_temps(*opened);  // looked at again once it exists
}

Result<ReplaceReport> replace_file_at(const Dir& dir, std::string_view name, std::string_view bytes,
                                     const ReplaceOptions& options) {
  ReplaceReport report;
  FileAttributes attributes{options.mode, std::nullopt, options.group};
  bool group_is_required = false;
  if (options.keep_attributes) {
    if (auto st = CV_TRY(status_at(dir, name))) {
      if (auto kept = attributes_to_keep(*st)) {
        attributes = *kept;
        group_is_required = true;  // an operator's file never silently changes group
      }
    }
  }
  remove_stale_temps(dir);
  HeldTemp temp = CV_TRY(create_temp_file(dir, attributes, report, group_is_required, process_temp_names(), nullptr));
  const std::string temp_name = temp.path().filename().string();
  Status written = write_all(temp.fd(), bytes);
  if (written && ::fsync(temp.fd()) != 0) written = fail(os_error(errno));
  if (written) {
    auto renamed = rename_at(dir, temp_name, dir, name,
                             options.keep_existing ? RenameMode::no_replace : RenameMode::replace);
    if (!renamed)
      written = std::unexpected(std::move(renamed).error());
    else if (*renamed == RenameResult::target_exists)
      written = fail(os_error(EEXIST));
    else if (*renamed != RenameResult::done)
      written = fail(os_error(EINVAL));
  }
  if (!written) {
    (void)::unlinkat(dir.fd(), temp_name.c_str(), 0);
    return std::unexpected(std::move(written).error());
  }
  // Flushed before: closing has nothing left to report.
  (void)temp.release();
  sync_directory(dir);
  return report;
}

Result<ReplaceReport> replace_file_flushed(const std::filesystem::path& given, std::string_view bytes,
                                           const ReplaceOptions& options) {
  if (given.empty()) return fail("cannot write a file at an empty path");
  std::filesystem::path path = given;
  if (options.follow_link) path = CV_TRY(resolve_link_target(given));
  const std::filesystem::path parent = path.parent_path();
  if (options.create_parents && !parent.empty()) {
    if (options.parents_mode)
      CV_TRY(make_dirs_fixed_mode(parent, *options.parents_mode, std::nullopt, *options.parents_mode));
    else
      CV_TRY(make_dirs_default_mode(parent));
  }
  const Dir dir = CV_TRY(open_directory(parent.empty() ? std::filesystem::path(".") : parent));
  return replace_file_at(dir, path.filename().native(), bytes, options);
}

std::optional<FileAttributes> attributes_to_keep(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  FileAttributes kept{st.st_mode & 07777, std::nullopt, st.st_gid};
  if (st.st_uid != ::geteuid()) kept.owner = st.st_uid;
  return kept;
}

Status write_new_file_at(const Dir& dir, std::string_view name, std::string_view bytes,
                         const std::optional<FileAttributes>& attributes) {
  // Most names are fresh, so a leftover is removed only when one is in the
  // way. Without attributes, a new file as any tool makes one: the umask
  // applies.
  const std::string file(name);
  int fd = CV_TRY(create_replacing_leftover(dir.fd(), file.c_str(), attributes ? attributes->mode : std::nullopt));
  Status written;
  if (attributes) {
    ReplaceReport report;
    written = give_attributes(fd, attributes->mode, attributes->owner, attributes->group, report,
                              attributes->group.has_value());
  }
  if (written) written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) (void)::unlinkat(dir.fd(), file.c_str(), 0);
  return written;
}

Status write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                const std::optional<FileAttributes>& attributes) {
  const std::filesystem::path parent = path.parent_path();
  const Dir dir = CV_TRY(open_directory(parent.empty() ? std::filesystem::path(".") : parent));
  return write_new_file_at(dir, path.filename().native(), bytes, attributes);
}

Status sync_file_system(const Dir& dir) {
  if (::syncfs(dir.fd()) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace cv::core
