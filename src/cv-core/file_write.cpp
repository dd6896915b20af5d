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
#include <cstdio>  // renameat2
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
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

// Creates a file at a name of the caller's own, exclusively: a leftover at
// that name (a link too) is removed, never followed.
Result<int> create_replacing_leftover(const std::filesystem::path& path, std::optional<std::uint32_t> mode) {
  int fd = ::open(path.c_str(), kNewFileFlags, creation_mode(mode));
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), kNewFileFlags, creation_mode(mode));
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

// Makes the rename itself durable; a failure here changes nothing for the
// caller, the file is in place.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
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

// Whether the entry open as `fd` is the one at `path` now.
bool is_entry_at(int fd, const std::filesystem::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Locks a temporary this process has just made at `path` (open as `fd`).
// False when a remover took its lock first, or removed it meanwhile: the
// name is given up, the remover removes it.
bool hold_new_temp(int fd, const std::filesystem::path& path) {
  return try_lock(fd) != std::optional<bool>(false) && is_entry_at(fd, path);
}

bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary `path` of the one form, made by process `pid`, when
// its maker has ended: nobody holds its lock (taken here while it goes, so
// that no one else takes it meanwhile). Where there is no lock to ask (a
// link, a file system without locks, a file this process may not open),
// the process id decides: a process that has ended, and been reaped, is no
// longer there to be signalled; one of another user is (EPERM), and its
// files stay.
void remove_if_stale(const std::filesystem::path& path, pid_t pid) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool stale = false;
  if (fd < 0) {
    stale = errno != ENOENT && process_has_ended(pid);
  } else if (std::optional<bool> locked = try_lock(fd)) {
    stale = *locked && is_entry_at(fd, path);
  } else {
    stale = process_has_ended(pid);
  }
  if (stale) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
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
Result<HeldTemp> create_temp_file(const std::filesystem::path& dir, const FileAttributes& attributes,
                                  ReplaceReport& report, bool group_is_required, TempNames& names,
                                  std::filesystem::path* tried) {
  for (int i = 0; i < kTempNameTries; ++i) {
    std::filesystem::path path = dir / names.next();
    if (tried) *tried = path;
    int fd = ::open(path.c_str(), kNewFileFlags, creation_mode(attributes.mode));
    if (fd < 0) {
      if (errno == EEXIST) continue;  // in use, or a leftover: never taken over
      return fail(os_error(errno));
    }
    if (!hold_new_temp(fd, path)) {
      ::close(fd);
      continue;
    }
    if (auto given = give_attributes(fd, attributes.mode, attributes.owner, attributes.group, report,
                                     group_is_required);
        !given) {
      ::close(fd);
      (void)::unlink(path.c_str());
      return std::unexpected(std::move(given).error());
    }
    return HeldTemp(std::move(path), fd);
  }
  return fail(os_error(EEXIST));
}

}  // namespace

Result<HeldTemp> write_temp_file(const std::filesystem::path& dir, std::string_view bytes,
                                 const FileAttributes& attributes, Flush flush, TempNames& names,
                                 std::filesystem::path* tried) {
  ReplaceReport report;
  HeldTemp temp = CV_TRY(create_temp_file(dir, attributes, report, attributes.group.has_value(), names, tried));
  Status written = write_all(temp.fd(), bytes);
  if (written && flush == Flush::now && ::fsync(temp.fd()) != 0) written = fail(os_error(errno));
  if (!written) {
    (void)::unlink(temp.path().c_str());
    return std::unexpected(std::move(written).error());
  }
  return temp;
}

Result<HeldTemp> create_temp_directory(const std::filesystem::path& dir, TempNames& names) {
  for (int i = 0; i < kTempNameTries; ++i) {
    std::filesystem::path path = dir / names.next();
    if (::mkdir(path.c_str(), kUsualDirMode) != 0) {
      if (errno == EEXIST) continue;
      return fail(os_error(errno));
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;  // removed or replaced meanwhile
      return fail(os_error(errno));
    }
    if (!hold_new_temp(fd, path)) {
      ::close(fd);
      continue;
    }
    return HeldTemp(std::move(path), fd);
  }
  return fail(os_error(EEXIST));
}

void remove_stale_temps(const std::filesystem::path& dir) {
  static std::mutex mutex;
  static std::unordered_set<std::string> looked_at;
  {
    std::lock_guard lock(mutex);
    if (looked_at.contains(dir.native())) return;
  }
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;  // looked at again once it exists
  std::vector<std::pair<std::string, pid_t>> temps;
  while (const dirent* entry = ::readdir(listing))
    if (const auto owner = temp_owner(entry->d_name)) temps.emplace_back(entry->d_name, *owner);
  ::closedir(listing);
  for (const auto& [name, owner] : temps) remove_if_stale(dir / name, owner);
  std::lock_guard lock(mutex);
  looked_at.insert(dir.native());
}

namespace {

// renameat2 with `flags`; EINVAL (and ENOSYS, a kernel without the call):
// the file system does not do that.
Result<RenameResult> rename_with(const std::filesystem::path& from, const std::filesystem::path& to,
                                 unsigned flags) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return RenameResult::done;
  const int err = errno;
  if (err == EINVAL || err == ENOSYS) return RenameResult::unsupported;
  if (flags == RENAME_NOREPLACE && err == EEXIST) return RenameResult::target_exists;
  if (flags == RENAME_EXCHANGE && err == ENOENT) return RenameResult::target_missing;
  return fail(os_error(err));
}

}  // namespace

Result<RenameResult> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_with(from, to, RENAME_NOREPLACE);
}

Result<RenameResult> exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b) {
  return rename_with(a, b, RENAME_EXCHANGE);
}

namespace {

// A temporary sibling written in full, not yet renamed; held (locked) until
// it is.
struct StagedFile {
  std::filesystem::path path;  // the target (a followed link resolved)
  HeldTemp temp;
};

// Everything of replace_file_flushed up to the flush: parents, attributes, the
// temporary sibling and its bytes. On failure nothing is left behind.
Result<StagedFile> stage_file(const std::filesystem::path& given, std::string_view bytes,
                              const ReplaceOptions& options, ReplaceReport& report) {
  if (given.empty()) return fail("cannot write a file at an empty path");
  StagedFile staged;
  staged.path = given;
  if (options.follow_link) staged.path = CV_TRY(resolve_link_target(given));
  std::filesystem::path parent = staged.path.parent_path();
  if (options.create_parents && !parent.empty()) {
    if (options.parents_mode)
      CV_TRY(make_dirs_fixed_mode(parent, *options.parents_mode, std::nullopt, *options.parents_mode));
    else
      CV_TRY(make_dirs_default_mode(parent));
  }

  FileAttributes attributes{options.mode, std::nullopt, options.group};
  bool group_is_required = false;
  if (options.keep_attributes) {
    if (auto kept = CV_TRY(kept_attributes(staged.path))) {
      attributes = *kept;
      group_is_required = true;  // an operator's file never silently changes group
    }
  }

  remove_stale_temps(parent);
  staged.temp = CV_TRY(create_temp_file(parent.empty() ? std::filesystem::path(".") : parent, attributes, report,
                                        group_is_required, process_temp_names(), nullptr));
  if (auto written = write_all(staged.temp.fd(), bytes); !written) {
    (void)::unlink(staged.temp.path().c_str());
    return std::unexpected(std::move(written.error()));
  }
  return staged;
}

// Renames the staged file over its target (or, keeping an existing one,
// only where there is none), then gives up its lock. On failure the
// temporary is removed.
Status rename_staged(StagedFile& staged, bool keep_existing = false) {
  int renamed = keep_existing ? ::renameat2(AT_FDCWD, staged.temp.path().c_str(), AT_FDCWD, staged.path.c_str(),
                                            RENAME_NOREPLACE)
                              : ::rename(staged.temp.path().c_str(), staged.path.c_str());
  if (renamed != 0) {
    int err = errno;
    (void)::unlink(staged.temp.path().c_str());
    return fail(os_error(err));
  }
  // Flushed before: closing has nothing left to report.
  (void)staged.temp.release();
  return {};
}

}  // namespace

Result<ReplaceReport> replace_file_flushed(const std::filesystem::path& given, std::string_view bytes,
                                           const ReplaceOptions& options) {
  ReplaceReport report;
  StagedFile staged = CV_TRY(stage_file(given, bytes, options, report));
  if (::fsync(staged.temp.fd()) != 0) {
    const int err = errno;
    (void)::unlink(staged.temp.path().c_str());
    return fail(os_error(err));
  }
  CV_TRY(rename_staged(staged, options.keep_existing));
  sync_directory(staged.path.parent_path());
  return report;
}

Result<std::optional<FileAttributes>> kept_attributes(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileAttributes>();
    return fail(os_error(errno));
  }
  if (!S_ISREG(st.st_mode)) return std::optional<FileAttributes>();
  FileAttributes kept{st.st_mode & 07777, std::nullopt, st.st_gid};
  if (st.st_uid != ::geteuid()) kept.owner = st.st_uid;
  return std::optional<FileAttributes>(kept);
}

Status write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                const std::optional<FileAttributes>& attributes) {
  // Most names are fresh, so a leftover is removed only when one is in the
  // way. Without attributes, a new file as any tool makes one: the umask
  // applies.
  int fd = CV_TRY(create_replacing_leftover(path, attributes ? attributes->mode : std::nullopt));
  Status written;
  if (attributes) {
    ReplaceReport report;
    written = give_attributes(fd, attributes->mode, attributes->owner, attributes->group, report,
                              attributes->group.has_value());
  }
  if (written) written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) (void)::unlink(path.c_str());
  return written;
}

Status sync_file_system(const std::filesystem::path& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  int rc = ::syncfs(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(os_error(err));
  return {};
}

Status replace_files_batched(std::span<const FileReplacement> files, const ReplaceOptions& options) {
  auto writing = [](const std::filesystem::path& path, Error error) {
    return std::unexpected(std::move(error).context("writing " + path.string()));
  };
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  auto drop_staged = [&](std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i) (void)::unlink(staged[i].temp.path().c_str());
  };
  // A path given twice gets its last bytes, as writing the files in turn
  // would leave it (and shares one temporary name).
  std::vector<std::string> keys;
  keys.reserve(files.size());
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < files.size(); ++i) last[keys.emplace_back(files[i].path.lexically_normal().native())] = i;
  ReplaceReport report;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    if (last[keys[i]] != i) continue;
    auto one = stage_file(file.path, file.bytes, options, report);
    if (!one) {
      drop_staged(0);
      return writing(file.path, std::move(one.error()));
    }
    staged.push_back(std::move(*one));
  }
  if (staged.empty()) return {};
  // One flush per file system makes every temporary durable: one journal
  // commit for the batch, where a flush per file costs one each. A batch
  // can cross a mount point, so each file system the files are on is
  // flushed.
  Status flushed;
  std::size_t failed = 0;
  std::unordered_set<dev_t> devices;
  for (std::size_t i = 0; i < staged.size() && flushed; ++i) {
    struct stat st {};
    if (::fstat(staged[i].temp.fd(), &st) != 0 ||
        (devices.insert(st.st_dev).second && ::syncfs(staged[i].temp.fd()) != 0)) {
      flushed = fail(os_error(errno));
      failed = i;
    }
  }
  if (!flushed) {
    drop_staged(0);
    return writing(staged[failed].path, std::move(flushed.error()));
  }
  std::unordered_set<std::string> dirs;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (auto renamed = rename_staged(staged[i]); !renamed) {
      drop_staged(i + 1);
      for (const auto& dir : dirs) sync_directory(dir);
      return writing(staged[i].path, std::move(renamed.error()));
    }
    dirs.insert(staged[i].path.parent_path().native());
  }
  for (const auto& dir : dirs) sync_directory(dir);
  return {};
}

}  // namespace cv::core
